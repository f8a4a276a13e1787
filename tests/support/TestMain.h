#pragma once

namespace testsupport {

// What the main of every test executable does: a QApplication on the Qt
// platform the environment names (offscreen when it names none), the pinned
// time zone, a temporary folder of the process's own (removed at its end),
// then GoogleTest.
int runTests(int argc, char** argv);

// Under CTest, makes the temporary folder (TMPDIR) the folder of this run:
// <VZ_TEST_RUNS>/<the process id of the ctest that started this process>,
// as cmake/TestLeftovers.cmake names it, so two runs of one build folder at
// once keep apart. The processes this one starts stay in its TMPDIR. Once
// a process; runTests() calls it.
void enterRunFolder();

} // namespace testsupport
