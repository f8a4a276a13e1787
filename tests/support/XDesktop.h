#pragma once

#include "tests/support/ToolRun.h"

#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

#include <sys/types.h>

class QWidget;

namespace plat {
class TextInput;
}

namespace testsupport {

// The main of the desktop tests (tests/<library>/desktop/): they run on an X
// server of their own (Xvfb on a free display) with a window manager
// (openbox) and a session bus (dbus-daemon), on Qt's xcb platform, so
// windows are raised, activated and given the keyboard by the window
// manager, and clicks and keys come from the X server as a user's do
// (xdotool). The servers end with the process, also when it is killed; the
// processes it starts use them too. Listing the tests starts none.
int runTestsOnXDesktop(int argc, char** argv);

// An X server (Xvfb) of its own on the first free display, as the desktop
// tests run on: its display (":N"), or empty when it did not start. `pid`
// is set to its process, which stopServer() ends, as does this process's
// end.
std::string startXServer(pid_t* pid);
void stopServer(pid_t pid);

// Runs xdotool on the test's display with `arguments` while the event loop
// runs (so the app takes the events it sends as they come); answers whether
// it succeeded.
bool xdotool(const QStringList& arguments, int timeoutMs = 20000);

// Another program's window on the desktop, right of the app's (at x 460): a
// line to type into, in a process of its own, ended with this object.
class OtherProgram {
public:
    OtherProgram();
    ~OtherProgram();
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    // Whether its window is up; why not when it is not.
    bool isShown() const { return !windowId_.isEmpty(); }
    QString failure() const { return failure_; }
    // The user clicks into it; true once it has taken the click, the window
    // manager has done all it was asked until then (so no late ask of this
    // program's takes the keyboard from the app's window after), it is the
    // active window and the app saw its own window lose the keyboard.
    bool clickIntoIt();
    // Keeps the program from running, as a loaded machine can, from before
    // the user's next click into it: it takes the click, and asks the
    // window manager what it asks on it, only once it runs again (the
    // harness lets it once it waits for the click to be taken).
    bool holdBack();
    // Lets a held program run; true once it has taken every click into it
    // and the window manager has done all it was asked until then.
    bool settle();
    // What its line shows, as it has told so far.
    QString text();

private:
    ChildProcess process_;
    int clicks_ = 0;
    int settledClicks_ = 0; // the clicks it took, and had its asks done on
    bool heldBack_ = false;
    QString windowId_;
    QPoint middle_;
    QString failure_;
};

// An input of a window of the app, as a user sees and uses it.
struct DesktopInput {
    QWidget* widget; // clicked in its middle
    plat::TextInput* input;
    std::function<QString()> text;
    std::function<void()> clear;
};

// How the app's window comes up from behind the other program's.
enum class ComingUp {
    ByTheClick,              // the click on the input activates it
    AskedJustBeforeTheClick, // a taskbar's activation, the click right after
    // The window activated, then the click on the input while the window
    // manager cannot run (a loaded machine): it holds the click in its grab
    // of the button, and the keys typed meanwhile reach the app before it.
    ClickHeldByTheWindowManager,
    // The other program held from running from the user's click into it
    // (a loaded machine), so what it asks on that click comes late; the
    // keys follow once it has run again and its asks were done.
    ByTheClickAfterASlowOtherProgram
};

inline constexpr ComingUp kEveryWayOfComingUp[] = {ComingUp::ByTheClick, ComingUp::AskedJustBeforeTheClick,
                                                   ComingUp::ClickHeldByTheWindowManager,
                                                   ComingUp::ByTheClickAfterASlowOtherProgram};

// " (activated, then clicked)" and the like, for a case's name.
QString comingUpName(ComingUp how);

// How many tries show that keys typed after the window came up `how` all
// arrive: many for a race, a few where the harness holds a program back,
// which makes the order certain.
int triesToShow(ComingUp how);

// `tries` times: the input gives up the keyboard and is emptied, the user
// clicks into the other program, then once on the input, and types a short
// line. Answers one line for each try after which the input did not have the
// keyboard up or did not show exactly what was typed; empty when every try
// went right. A step that never came to its end (a window never active, keys
// never delivered) ends the tries with a line saying so.
QStringList typeAfterComingUp(OtherProgram& other, QWidget* window, const DesktopInput& input, ComingUp how, int tries);

} // namespace testsupport
