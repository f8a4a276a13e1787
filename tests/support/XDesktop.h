#pragma once

#include <QString>
#include <QStringList>

namespace testsupport {

// The main of the desktop tests (tests/<library>/desktop/): they run on an X
// server of their own (Xvfb on a free display) with a window manager
// (openbox), on Qt's xcb platform, so windows are raised, activated and
// given the keyboard by the window manager, and clicks and keys come from
// the X server as a user's do (xdotool). Both servers end with the process,
// also when it is killed; the peer processes a test starts use them too.
// Listing the tests starts neither.
int runTestsOnXDesktop(int argc, char** argv);

// Runs xdotool on the test's display with `arguments` while the event loop
// runs (so the app takes the events it sends as they come); answers whether
// it succeeded, with its standard output, trimmed, in `output`.
bool xdotool(const QStringList& arguments, QString* output = nullptr, int timeoutMs = 20000);

} // namespace testsupport
