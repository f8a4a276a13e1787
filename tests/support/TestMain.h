#pragma once

namespace testsupport {

// What the main of every test executable does: a QApplication on the Qt
// platform the environment names (offscreen when it names none), the pinned
// time zone, a temporary folder of the process's own (removed at its end),
// then GoogleTest.
int runTests(int argc, char** argv);

} // namespace testsupport
