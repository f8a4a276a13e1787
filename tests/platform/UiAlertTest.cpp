/*
 * Checks how alerts and action sheets appear, queue, take taps and close, and what their delegates
 * hear on the way. The fixture puts a plain button in the window behind them, so a refused tap on
 * that button shows that the screen is covered. Recording delegates turn callbacks into strings,
 * and whole lists are compared, so a missing, extra or misplaced call fails. Alerts and sheets are
 * made with a bare new and are not deleted here; guarded pointers check that they go after
 * closing.
 */
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/support/AppTest.h"

#include <QPointer>

#include <memory>

using plat::ActionSheet;
using plat::AlertView;

namespace {

// One object serves both protocols, since the overloads differ in the type of their first
// parameter. Entries begin with the title, so two alerts that share the delegate stay
// distinguishable, as in "first clicked 0" and "second clicked 1".
class RecordingAlertDelegate : public plat::AlertViewDelegate, public plat::ActionSheetDelegate {
public:
    QStringList calls;
    void clickedButtonAtIndex(AlertView* alert, int index) override
    {
        calls << QStringLiteral("%1 clicked %2").arg(alert->title()).arg(index);
    }
    void didDismissWithButtonIndex(AlertView* alert, int index) override
    {
        calls << QStringLiteral("%1 dismissed %2").arg(alert->title()).arg(index);
    }
    void clickedButtonAtIndex(ActionSheet* sheet, int index) override
    {
        calls << QStringLiteral("%1 clicked %2").arg(sheet->title()).arg(index);
    }
    void didDismissWithButtonIndex(ActionSheet* sheet, int index) override
    {
        calls << QStringLiteral("%1 dismissed %2").arg(sheet->title()).arg(index);
    }
};

} // namespace

class AlertViewTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        window = std::make_unique<plat::Window>();
        behind = new plat::Button(QRect(100, 300, 120, 44), window.get());
        behind->setTitle(QStringLiteral("下面的按钮"));
        window->makeKeyAndVisible();
    }

    // Declared before the window, so it is destroyed after it.
    RecordingAlertDelegate delegate;
    std::unique_ptr<plat::Window> window;
    plat::Button* behind = nullptr;
};

TEST_F(AlertViewTest, ButtonIndexesReachTheDelegateAndTheAlertGoes)
{
    QPointer<AlertView> alert = new AlertView(QStringLiteral("删除账号"), QStringLiteral("您确定要删除当前账号吗?"),
                                              &delegate, QStringLiteral("取消"), {QStringLiteral("确定")});
    // The cancel title takes index 0 and the other titles follow, which makes 确定 index 1.
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(1), QStringLiteral("确定"));
    alert->show();
    EXPECT_EQ(AlertView::current(), alert);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_FALSE(behind->tap()); // the alert covers the screen

    // A tap on the alert's own button goes the same way as the test hook.
    auto* ok = alert->findChildren<plat::Button*>().value(1);
    // value(1) gives null when fewer than two buttons are found, so the test has to stop here
    // before ok is used.
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->tap());
    // Both calls are already recorded when tap() returns; nothing is waited for.
    EXPECT_EQ(delegate.calls,
              (QStringList{QStringLiteral("删除账号 clicked 1"), QStringLiteral("删除账号 dismissed 1")}));
    EXPECT_EQ(AlertView::current(), nullptr);
    // Closing and deletion are separate: current() is cleared at once, but the object may go
    // later, so its guarded pointer is polled.
    EXPECT_TRUE(testsupport::waitUntil([&] { return alert.isNull(); }));
    EXPECT_TRUE(behind->tap());
}

TEST_F(AlertViewTest, OnlyOneAlertIsUpAtATime)
{
    auto* first = new AlertView("first", QStringLiteral("用户名不能为空。"), &delegate, QStringLiteral("确定"));
    auto* second = new AlertView("second", QStringLiteral("密码不能为空。"), &delegate, QString(), {"OK", "Later"});
    first->show();
    second->show();
    // Showing a second alert neither replaces nor covers the first; it waits in the pending list.
    EXPECT_EQ(AlertView::visibleAlerts(), QList<AlertView*>{first});
    EXPECT_EQ(AlertView::pendingAlerts(), QList<AlertView*>{second});
    EXPECT_FALSE(second->clickButtonAtIndex(0)); // not on screen yet

    EXPECT_TRUE(first->clickButtonAtIndex(0));
    // Closing the first alert brings up the next one within the same call, so this holds without a
    // wait.
    EXPECT_EQ(AlertView::current(), second);
    EXPECT_TRUE(second->isVisible());
    EXPECT_TRUE(second->clickButtonAtIndex(1));
    // The first alert finishes both of its steps before the second has any, and the refused click
    // on the waiting alert left no entry.
    EXPECT_EQ(delegate.calls,
              (QStringList{"first clicked 0", "first dismissed 0", "second clicked 1", "second dismissed 1"}));
    EXPECT_EQ(AlertView::current(), nullptr);
}

TEST_F(AlertViewTest, DismissInCodeAndTextInputStyles)
{
    // -1 is no button index, so finding it unchanged later proves that the handler did not run.
    int clicked = -1;
    AlertView* alert = AlertView::show(QStringLiteral("提示"), QStringLiteral("请输入密码"), QStringLiteral("取消"),
                                       {QStringLiteral("确定")}, [&](int index) { clicked = index; });
    alert->dismissWithClickedButtonIndex(0, true);
    EXPECT_EQ(clicked, -1); // a dismissal in code is no tap
    EXPECT_EQ(AlertView::current(), nullptr);

    auto* login =
        new AlertView(QStringLiteral("登录"), QString(), &delegate, QStringLiteral("取消"), {QStringLiteral("登录")});
    // The style is chosen before show(), and the fields are looked up only once the alert is up.
    login->setAlertViewStyle(AlertView::Style::LoginAndPasswordInput);
    login->show();
    // This style has two fields, 0 for the name and 1 for the password; asking for index 2 gives
    // null.
    ASSERT_NE(login->textFieldAtIndex(1), nullptr);
    EXPECT_TRUE(login->textFieldAtIndex(1)->isSecureTextEntry());
    // The first field takes the focus on show() without being tapped.
    EXPECT_TRUE(login->textFieldAtIndex(0)->isFirstResponder());
    login->textFieldAtIndex(0)->typeText(QStringLiteral("张三"));
    EXPECT_EQ(login->textFieldAtIndex(0)->text(), QStringLiteral("张三"));
    EXPECT_EQ(login->textFieldAtIndex(2), nullptr);
    login->clickButtonAtIndex(1);
    // Closing gives up the focus. The field is read after the closing click, so the alert has to
    // outlive that call.
    EXPECT_FALSE(login->textFieldAtIndex(0)->isFirstResponder());
}

TEST_F(AlertViewTest, ActionSheetOrdersDestructiveOthersAndCancel)
{
    auto* sheet = new ActionSheet(QStringLiteral("图片"), &delegate, QStringLiteral("取消"), QStringLiteral("删除"),
                                  {QStringLiteral("拍照"), QStringLiteral("从相册选择")});
    // The constructor takes cancel before destructive, but the indexes run differently: 删除 is 0,
    // 拍照 1, 从相册选择 2 and 取消 3.
    EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
    EXPECT_EQ(sheet->firstOtherButtonIndex(), 1);
    EXPECT_EQ(sheet->cancelButtonIndex(), 3);
    EXPECT_FALSE(sheet->clickButtonAtIndex(2)); // not shown yet
    sheet->showInView(behind);
    EXPECT_EQ(ActionSheet::current(), sheet);
    EXPECT_FALSE(behind->tap());
    EXPECT_TRUE(sheet->clickButtonAtIndex(2));
    EXPECT_EQ(delegate.calls, (QStringList{QStringLiteral("图片 clicked 2"), QStringLiteral("图片 dismissed 2")}));
    EXPECT_EQ(ActionSheet::current(), nullptr);
}

namespace {
// Hears every step of a choice, from alerts and sheets alike.
class StepsDelegate : public plat::AlertViewDelegate, public plat::ActionSheetDelegate {
public:
    // Titles are left out here, so one expected list fits both an alert and a sheet.
    QStringList steps;
    void clickedButtonAtIndex(AlertView*, int index) override { steps << QStringLiteral("clicked %1").arg(index); }
    void willDismissWithButtonIndex(AlertView*, int index) override { steps << QStringLiteral("will %1").arg(index); }
    void didDismissWithButtonIndex(AlertView*, int index) override { steps << QStringLiteral("did %1").arg(index); }
    void clickedButtonAtIndex(ActionSheet*, int index) override { steps << QStringLiteral("clicked %1").arg(index); }
    void willDismissWithButtonIndex(ActionSheet*, int index) override { steps << QStringLiteral("will %1").arg(index); }
    void didDismissWithButtonIndex(ActionSheet*, int index) override { steps << QStringLiteral("did %1").arg(index); }
};
} // namespace

TEST_F(AlertViewTest, AlertsAndSheetsTellATapAndADismissalInTheSameOrder)
{
    // Alerts and sheets are used here only through method names they share, so a generic lambda
    // runs the same checks on either type.
    auto check = [](auto make) {
        // The delegate pointer and the handlers refer to this local object, so each alert or sheet
        // is waited out before the lambda ends.
        StepsDelegate steps;
        auto* tapped = make(&steps);
        QPointer<QObject> tappedAlive(tapped);
        tapped->setClickedHandler([&](int index) { steps.steps << QStringLiteral("handler %1").arg(index); });
        // make() has already shown it with only a cancel button at 0. A button added now goes
        // after cancel, in a sheet as well, and gets 1.
        EXPECT_EQ(tapped->addButtonWithTitle(QStringLiteral("好")), 1);
        EXPECT_EQ(tapped->numberOfButtons(), 2);
        EXPECT_TRUE(tapped->clickButtonAtIndex(1));
        EXPECT_FALSE(tapped->isShown());
        EXPECT_FALSE(tapped->clickButtonAtIndex(1)); // closed already
        // The handler runs after the delegate's click call and before either dismissal step. The
        // second click, on a closed object, added nothing.
        EXPECT_EQ(steps.steps, (QStringList{"clicked 1", "handler 1", "will 1", "did 1"}));
        EXPECT_TRUE(testsupport::waitUntil([&] { return tappedAlive.isNull(); }));

        steps.steps.clear();
        auto* dismissed = make(&steps);
        QPointer<QObject> dismissedAlive(dismissed);
        dismissed->setClickedHandler([&](int index) { steps.steps << QStringLiteral("handler %1").arg(index); });
        dismissed->dismissWithClickedButtonIndex(0, false);
        // A dismissal in code skips both the click call and the handler but still reports will and
        // did.
        EXPECT_EQ(steps.steps, (QStringList{"will 0", "did 0"})); // no tap
        EXPECT_TRUE(testsupport::waitUntil([&] { return dismissedAlive.isNull(); }));
    };
    {
        // Both variants fail on the same lines inside check, so the trace names the one that was
        // running.
        SCOPED_TRACE("alert");
        check([](StepsDelegate* d) {
            auto* alert = new AlertView("a", QString(), d, QStringLiteral("取消"));
            alert->show();
            return alert;
        });
    }
    {
        SCOPED_TRACE("sheet");
        check([this](StepsDelegate* d) {
            auto* sheet = new ActionSheet("s", d, QStringLiteral("取消"), QString(), {});
            sheet->showInView(behind);
            return sheet;
        });
    }
}
