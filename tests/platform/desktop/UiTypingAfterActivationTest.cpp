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
#include "tests/support/Screenshots.h"
#include "tests/support/Waits.h"
#include "tests/support/XDesktop.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtTest/QTest>

#include <cstdio>

using testsupport::ComingUp;
using testsupport::DesktopInput;

namespace {

class DesktopTypingTest : public testsupport::AppTest {};

// The inputs of the app's screens, each alone in the app's window, as the
// chat screen, the contacts' search and a form in a scroll view have them.
DesktopInput makeInput(const QString& kind, plat::View* screen)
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

// A single click on an input of the app's window, while another program's
// window is the active one, gives the input the keyboard, and every key typed
// next lands in it: whether the window manager activates the window before
// or after the click reaches the app, whether it activates it on the click
// or was asked to just before (a taskbar's click), when it passes the click
// on only after the keys typed behind it, and when the other program takes
// the click into it late and asks for its window then (a loaded machine).
// 20 tries each (5 where a held process makes the order certain). One test
// per input, so each has the time a loaded machine takes.
void typeAfterEachWayOfComingUp(const char* kind)
{
    testsupport::OtherProgram other;
    ASSERT_TRUE(other.isShown()) << other.failure().toStdString();
    QStringList summary;
    for (ComingUp how : testsupport::kEveryWayOfComingUp) {
        const QString caseName = QString(kind) + testsupport::comingUpName(how);
        SCOPED_TRACE(caseName.toStdString());
        plat::Window window(QRect(20, 40, 320, 568));
        auto* screen = new plat::View(QRect(0, 0, 320, 568), window.controllersLayer());
        screen->setBackgroundColor(Qt::white);
        const DesktopInput input = makeInput(kind, screen);
        window.makeKeyAndVisible();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        const int tries = testsupport::triesToShow(how);
        const QStringList lost = testsupport::typeAfterComingUp(other, &window, input, how, tries);
        summary << QStringLiteral("%1: lost %2 of %3").arg(caseName).arg(lost.size()).arg(tries);
        EXPECT_TRUE(lost.isEmpty()) << lost.join('\n').toStdString();
        if (QString(kind) == "chat input" && how == ComingUp::ByTheClick) {
            window.grab().save(testsupport::screenshotFolder() + "/platform_desktop_typed_after_click.png");
            QGuiApplication::primaryScreen()->grabWindow(0).save(testsupport::screenshotFolder()
                                                                 + "/platform_desktop_two_windows.png");
        }
    }
    std::printf("%s\n", qPrintable(summary.join('\n')));
}

} // namespace

TEST_F(DesktopTypingTest, EveryKeyTypedAfterTheClickThatBringsTheWindowUpArrivesInTheChatInput)
{
    typeAfterEachWayOfComingUp("chat input");
}

TEST_F(DesktopTypingTest, EveryKeyTypedAfterTheClickThatBringsTheWindowUpArrivesInTheSearchField)
{
    typeAfterEachWayOfComingUp("search field");
}

TEST_F(DesktopTypingTest, EveryKeyTypedAfterTheClickThatBringsTheWindowUpArrivesInAFieldInAScrollView)
{
    typeAfterEachWayOfComingUp("field in a scroll view");
}

// The window coming up by itself (the other window closed, a taskbar's
// click on it) gives the focus to its input but no keyboard: on the phone
// only a tap or the app raises it.
TEST_F(DesktopTypingTest, AWindowComingUpByItselfRaisesNoKeyboard)
{
    testsupport::OtherProgram other;
    ASSERT_TRUE(other.isShown()) << other.failure().toStdString();
    for (const char* kind : {"chat input", "search field", "field in a scroll view"}) {
        SCOPED_TRACE(kind);
        plat::Window window(QRect(20, 40, 320, 568));
        auto* screen = new plat::View(QRect(0, 0, 320, 568), window.controllersLayer());
        const DesktopInput input = makeInput(kind, screen);
        window.makeKeyAndVisible();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        for (int attempt = 1; attempt <= 5; ++attempt) {
            input.input->resignFirstResponder();
            ASSERT_TRUE(other.clickIntoIt());
            ASSERT_TRUE(testsupport::xdotool({"windowactivate", "--sync", QString::number(window.winId())}));
            ASSERT_TRUE(
                testsupport::waitUntil([&] { return QGuiApplication::focusWindow() == window.windowHandle(); }));
            ASSERT_TRUE(testsupport::drainMainQueue());
            EXPECT_FALSE(input.input->isFirstResponder()) << "try " << attempt;
            EXPECT_FALSE(plat::Keyboard::isVisible()) << "try " << attempt;
        }
    }
}
