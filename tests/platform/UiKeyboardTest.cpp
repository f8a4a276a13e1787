/*
 * Text inputs take and give up first responder in a shown window, and the tests follow the
 * keyboard's frame, its visible view and the notifications sent on the way. The log registers for
 * the four notifications and keeps a line for each, so that the order of hiding and showing can be
 * compared. Frames are in the coordinates of a window 320 wide and 568 high. The system keyboard's
 * height is set before any input is edited, because the expected frames are worked out from it.
 */
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "tests/support/AppTest.h"

#include <QObject>

#include <memory>

#include <gtest/gtest.h>

using plat::Keyboard;

namespace {

// Every keyboard notification, as "name frame duration".
class KeyboardLog {
public:
    // The callbacks hold a pointer to this log, so it has to stay in place while it listens; its
    // QObject member also rules out copying. Only what is sent after its construction is recorded.
    KeyboardLog()
    {
        for (const QString& name : {Keyboard::WillShowNotification, Keyboard::DidShowNotification,
                                    Keyboard::WillHideNotification, Keyboard::DidHideNotification})
            plat::NotificationCenter::defaultCenter().addObserver(&owner_, name, [this](const plat::Notification& n) {
                const QRect r = n.userInfo.value(Keyboard::FrameEndUserInfoKey).toRect();
                // The name loses its first 10 characters and the 12 of "Notification" at its end,
                // which leaves "WillShow" and the like.
                lines << QStringLiteral("%1 %2,%3 %4x%5 %6")
                             .arg(n.name.mid(10).chopped(12), QString::number(r.x()), QString::number(r.y()),
                                  QString::number(r.width()), QString::number(r.height()))
                             .arg(n.userInfo.value(Keyboard::AnimationDurationUserInfoKey).toDouble());
            });
    }
    QStringList lines;

private:
    QObject owner_;
};

} // namespace

class UiKeyboardTest : public testsupport::AppTest {};

TEST_F(UiKeyboardTest, FirstResponderBringsTheKeyboardOrItsInputView)
{
    // A phone's keyboard, which the desktop's is not.
    plat::Keyboard::setSystemKeyboardHeight(plat::Keyboard::kSystemKeyboardHeight);
    plat::Window window;
    window.makeKeyAndVisible();
    auto* textView = new plat::TextView(QRect(10, 100, 200, 30), &window);
    auto* field = new plat::TextField(QRect(10, 200, 200, 30), &window);
    // The panel has no parent yet; setting it as the input view of an edited input puts it into
    // that input's window.
    auto* panel = new plat::View(QRect(0, 0, 320, 180));
    KeyboardLog log;

    ASSERT_TRUE(textView->becomeFirstResponder());
    EXPECT_TRUE(Keyboard::isSystemKeyboardShown());
    // The keyboard stands on the window's bottom edge: 568 - 216 = 352. The panel of 180 used
    // later starts at 568 - 180 = 388.
    EXPECT_EQ(Keyboard::frame(), QRect(0, 352, 320, 216));

    // Swapping the input view while editing shows it where the keyboard is.
    textView->setInputView(panel);
    EXPECT_EQ(Keyboard::currentView(), panel);
    EXPECT_EQ(panel->parentWidget(), &window);
    EXPECT_EQ(plat::View::frameOf(panel), QRect(0, 388, 320, 180));
    EXPECT_FALSE(plat::isViewHidden(panel));

    // Another input takes the keyboard: the panel goes, the system keyboard comes.
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(plat::isViewHidden(panel));
    EXPECT_TRUE(Keyboard::isSystemKeyboardShown());

    ASSERT_TRUE(field->resignFirstResponder());
    EXPECT_FALSE(Keyboard::isVisible());
    // Swapping the input view sends a second show pair with no hide between. A change of input
    // hides the panel first, then shows the keyboard. Hide frames start at 568, just below the
    // window, and keep the height of what was up, 180 or 216.
    EXPECT_EQ(log.lines,
              (QStringList{"WillShow 0,352 320x216 0.25", "DidShow 0,352 320x216 0.25", "WillShow 0,388 320x180 0.25",
                           "DidShow 0,388 320x180 0.25", "WillHide 0,568 320x180 0.25", "DidHide 0,568 320x180 0.25",
                           "WillShow 0,352 320x216 0.25", "DidShow 0,352 320x216 0.25", "WillHide 0,568 320x216 0.25",
                           "DidHide 0,568 320x216 0.25"}));
}

TEST_F(UiKeyboardTest, AnAccessoryBarStandsAboveTheKeyboardWhileItsInputEdits)
{
    plat::Keyboard::setSystemKeyboardHeight(plat::Keyboard::kSystemKeyboardHeight);
    plat::Window window;
    window.makeKeyAndVisible();
    auto* field = new plat::TextField(QRect(10, 200, 200, 30), &window);
    auto* other = new plat::TextField(QRect(10, 250, 200, 30), &window);
    auto* bar = new plat::View(QRect(0, 0, 320, 30));
    field->setInputAccessoryView(bar);
    // Created before the first input is edited, so that its first line is the first showing.
    KeyboardLog log;

    ASSERT_TRUE(field->becomeFirstResponder());
    // The keyboard's frame takes the bar in; the bar sits on top of it.
    EXPECT_EQ(Keyboard::frame(), QRect(0, 322, 320, 246));
    EXPECT_EQ(bar->parentWidget(), &window);
    // Bar and keyboard together are 30 + 216 = 246 high and so start at 568 - 246 = 322, where the
    // bar takes the top 30.
    EXPECT_EQ(plat::View::frameOf(bar), QRect(0, 322, 320, 30));
    EXPECT_FALSE(plat::isViewHidden(bar));

    // An input without a bar takes the keyboard: the bar goes with it.
    ASSERT_TRUE(other->becomeFirstResponder());
    EXPECT_TRUE(plat::isViewHidden(bar));
    EXPECT_EQ(Keyboard::frame(), QRect(0, 352, 320, 216));

    // The field still holds its bar after losing the keyboard, so editing it again brings the bar
    // back without setting it anew.
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_FALSE(plat::isViewHidden(bar));
    ASSERT_TRUE(field->resignFirstResponder());
    EXPECT_TRUE(plat::isViewHidden(bar));
    EXPECT_EQ(log.lines.first(), "WillShow 0,322 320x246 0.25");
    EXPECT_EQ(log.lines.last(), "DidHide 0,568 320x246 0.25");
}

// A window closed while one of its fields is being edited takes the
// keyboard along: the next screen does not find it up.
TEST_F(UiKeyboardTest, TheKeyboardGoesWithAnInputThatGoesWhileEditing)
{
    plat::Keyboard::setSystemKeyboardHeight(plat::Keyboard::kSystemKeyboardHeight);
    auto window = std::make_unique<plat::Window>();
    window->makeKeyAndVisible();
    auto* field = new plat::TextField(QRect(10, 200, 200, 30), window.get());
    auto* panel = new plat::View(QRect(0, 0, 320, 180));
    ASSERT_TRUE(field->becomeFirstResponder());
    // From here the panel is a child of the window as well, so closing the window destroys both
    // the edited field and the view being shown.
    field->setInputView(panel);
    ASSERT_EQ(Keyboard::currentView(), panel);

    // Nothing resigns first: the keyboard has to let go of the input and its panel through their
    // destruction alone, or it would keep pointers to deleted views.
    window.reset();
    EXPECT_FALSE(Keyboard::isVisible());
    EXPECT_EQ(Keyboard::currentView(), nullptr);
    EXPECT_EQ(Keyboard::frame(), QRect());

    plat::Window next;
    next.makeKeyAndVisible();
    auto* other = new plat::TextField(QRect(10, 200, 200, 30), &next);
    ASSERT_TRUE(other->becomeFirstResponder());
    // The new field has no input view of its own, so the system keyboard must come up with nothing
    // left over from the old panel.
    EXPECT_TRUE(Keyboard::isSystemKeyboardShown());
    ASSERT_TRUE(other->resignFirstResponder());
    EXPECT_FALSE(Keyboard::isVisible());
}
