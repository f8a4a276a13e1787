#pragma once

namespace testsupport {

// What the main of every test executable does: a QApplication on the Qt
// platform the environment names (offscreen when it names none), the pinned
// time zone, then GoogleTest.
int runTests(int argc, char** argv);

} // namespace testsupport
