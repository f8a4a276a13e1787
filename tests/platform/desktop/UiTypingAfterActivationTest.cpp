// Typing right after the click that brings the app's window up from behind
// another program's window, on a real X desktop: the window manager
// activates the window and the X server delivers the click and the keys, in
// whatever order they happen to come.
#include "platform/ui/Keyboard.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "tests/support/AppTest.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/Screenshots.h"
#include "tests/support/Waits.h"
#include "tests/support/XDesktop.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QtTest/QTest>

#include <functional>

namespace {

// Counts the characters of the keys the display delivers to the app's
// windows, whichever widget (if any) then takes them.
class KeysArriving : public QObject {
public:
    KeysArriving() { qApp->installEventFilter(this); }
    ~KeysArriving() override { qApp->removeEventFilter(this); }
    qsizetype characters = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && watched->isWindowType())
            characters += static_cast<QKeyEvent*>(event)->text().size();
        return false;
    }
};

class DesktopTypingTest : public testsupport::AppTest {};

// The other program: a window with a line to type into, right of the app's.
PEER_TEST_F(DesktopTypingTest, OtherProgram)
{
    QLineEdit notes;
    notes.setWindowTitle(QStringLiteral("notes"));
    notes.setGeometry(460, 40, 300, 120);
    notes.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&notes));
    const QPoint middle = notes.mapToGlobal(notes.rect().center());
    testsupport::tellPeerParent(QStringLiteral("WINDOW %1 %2 %3").arg(notes.winId()).arg(middle.x()).arg(middle.y()));
    QApplication::exec(); // until the test ends it
}

struct Input {
    QWidget* widget;
    plat::TextInput* input;
    std::function<QString()> text;
    std::function<void()> reset;
};

// The inputs of the app's screens, each alone in the app's window, as the
// chat screen, the contacts' search and a form in a scroll view have them.
Input makeInput(const QString& kind, plat::View* screen)
{
    if (kind == "chat input") {
        auto* bar = new plat::View(QRect(0, 568 - 50, 320, 50), screen);
        auto* view = new plat::TextView(QRect(50, 7, 210, 36), bar);
        return {view, view, [view] { return view->text(); }, [view] { view->setText({}); }};
    }
    if (kind == "search field") {
        auto* bar = new plat::SearchBar(QRect(0, 64, 320, 44), screen);
        bar->setPlaceholder(QStringLiteral("搜索"));
        plat::TextField* field = bar->textField();
        return {field, field, [bar] { return bar->text(); }, [bar] { bar->setText({}); }};
    }
    auto* scroller = new plat::ScrollView(QRect(0, 64, 320, 504), screen);
    scroller->setContentSize(QSize(320, 1200));
    auto* field = new plat::TextField(QRect(20, 300, 280, 40), scroller);
    field->setPlaceholder(QStringLiteral("姓名"));
    return {field, field, [field] { return field->text(); }, [field] { field->setText({}); }};
}

QString windowId(const QWidget* window)
{
    return QString::number(window->winId());
}

} // namespace

// A single click on an input of the app's window, while another program's
// window is the active one, gives the input the keyboard, and every key typed
// next lands in it: whether the window manager activates the window before
// or after the click reaches the app, and whether it activates it on the
// click or was asked to just before (a taskbar's click). 20 tries each.
TEST_F(DesktopTypingTest, EveryKeyTypedAfterTheClickThatBringsTheWindowUpArrives)
{
    testsupport::PeerProcess other;
    ASSERT_TRUE(other.start(QStringLiteral("DesktopTypingTest.OtherProgram")));
    // Its id and the middle of it on the screen.
    const QStringList otherWindow = other.waitForReport("WINDOW ").split(' ');
    ASSERT_EQ(otherWindow.size(), 3) << other.errors().toStdString();

    KeysArriving keys;
    QStringList summary;
    struct Case {
        const char* input;
        bool activatedFirst; // the window is asked up just before the click
    };
    const Case cases[] = {
        {"chat input", false}, {"search field", false}, {"field in a scroll view", false},
        {"chat input", true},  {"search field", true},  {"field in a scroll view", true},
    };
    for (const Case& c : cases) {
        const QString caseName = QString(c.input) + (c.activatedFirst ? " (activated, then clicked)" : "");
        SCOPED_TRACE(caseName.toStdString());
        plat::Window window(QRect(20, 40, 320, 568));
        auto* screen = new plat::View(QRect(0, 0, 320, 568), window.controllersLayer());
        screen->setBackgroundColor(Qt::white);
        const Input input = makeInput(c.input, screen);
        window.makeKeyAndVisible();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        constexpr int kTries = 20;
        QStringList lost;
        for (int attempt = 1; attempt <= kTries; ++attempt) {
            input.input->resignFirstResponder();
            input.reset();
            // The user clicks into the other window first; it is active once
            // the window manager says so, and the app knows it.
            ASSERT_TRUE(testsupport::xdotool({"mousemove", "--sync", otherWindow[1], otherWindow[2], "click", "1"}));
            ASSERT_TRUE(testsupport::xdotool({"windowactivate", "--sync", otherWindow[0]}));
            ASSERT_TRUE(testsupport::waitUntil([] { return QGuiApplication::focusWindow() == nullptr; }))
                << "the app's window stays active";

            const QPoint at = input.widget->mapToGlobal(input.widget->rect().center());
            QStringList click{"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "1"};
            if (c.activatedFirst)
                click = QStringList{"windowactivate", windowId(&window)} + click;
            ASSERT_TRUE(testsupport::xdotool(click));
            ASSERT_TRUE(testsupport::waitUntil([&] { return QGuiApplication::focusWindow() == window.windowHandle(); }))
                << "the click did not bring the window up";
            ASSERT_TRUE(testsupport::drainMainQueue());
            const bool keyboardUp = input.input->isFirstResponder() && plat::Keyboard::isVisible();

            // Plain keys: xdotool types a character the keyboard map lacks by
            // remapping a key just before it, faster than Qt reads the new map.
            const QString typed = QStringLiteral("try %1 ok").arg(attempt);
            keys.characters = 0;
            ASSERT_TRUE(testsupport::xdotool({"type", "--delay", "15", typed}));
            ASSERT_TRUE(testsupport::waitUntil([&] { return keys.characters >= typed.size(); }))
                << "keys reached the app: " << keys.characters;
            ASSERT_TRUE(testsupport::drainMainQueue());
            if (!keyboardUp || input.text() != typed)
                lost << QStringLiteral("try %1: keyboard %2, text '%3'")
                            .arg(attempt)
                            .arg(keyboardUp ? "up" : "down", input.text());
        }
        summary << QStringLiteral("%1: lost %2 of %3").arg(caseName).arg(lost.size()).arg(kTries);
        EXPECT_TRUE(lost.isEmpty()) << lost.join('\n').toStdString();
        if (QString(c.input) == "chat input" && !c.activatedFirst) {
            window.grab().save(testsupport::screenshotFolder() + "/platform_desktop_typed_after_click.png");
            QGuiApplication::primaryScreen()->grabWindow(0).save(testsupport::screenshotFolder()
                                                                 + "/platform_desktop_two_windows.png");
        }
    }
    std::printf("%s\n", qPrintable(summary.join('\n')));
}

// The window coming up by itself (the other window closed, a taskbar's
// click on it) gives the focus to its input but no keyboard: on the phone
// only a tap or the app raises it.
TEST_F(DesktopTypingTest, AWindowComingUpByItselfRaisesNoKeyboard)
{
    testsupport::PeerProcess other;
    ASSERT_TRUE(other.start(QStringLiteral("DesktopTypingTest.OtherProgram")));
    const QStringList otherWindow = other.waitForReport("WINDOW ").split(' ');
    ASSERT_EQ(otherWindow.size(), 3) << other.errors().toStdString();
    for (const char* kind : {"chat input", "search field", "field in a scroll view"}) {
        SCOPED_TRACE(kind);
        plat::Window window(QRect(20, 40, 320, 568));
        auto* screen = new plat::View(QRect(0, 0, 320, 568), window.controllersLayer());
        const Input input = makeInput(kind, screen);
        window.makeKeyAndVisible();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        for (int attempt = 1; attempt <= 5; ++attempt) {
            input.input->resignFirstResponder();
            ASSERT_TRUE(testsupport::xdotool({"windowactivate", "--sync", otherWindow[0]}));
            ASSERT_TRUE(testsupport::waitUntil([] { return QGuiApplication::focusWindow() == nullptr; }));
            ASSERT_TRUE(testsupport::xdotool({"windowactivate", "--sync", windowId(&window)}));
            ASSERT_TRUE(
                testsupport::waitUntil([&] { return QGuiApplication::focusWindow() == window.windowHandle(); }));
            ASSERT_TRUE(testsupport::drainMainQueue());
            EXPECT_FALSE(input.input->isFirstResponder()) << "try " << attempt;
            EXPECT_FALSE(plat::Keyboard::isVisible()) << "try " << attempt;
        }
    }
}
