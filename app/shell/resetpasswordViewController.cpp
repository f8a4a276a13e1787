/*
 * Collects the old password and the new one twice, checks them locally and sends them through the
 * shared service client. viewDidLoad builds the widgets and then makes this controller the fields'
 * delegate, so Return walks through the fields in order. The button runs resetpassword, and only
 * input that passes its checks goes out; the reply comes back to changeEnded. On result 1 that
 * raises an alert with its own tag, and dismissing it marks the user signed out and puts a fresh
 * login page at the root of the window. Validation alerts reach the same delegate method, so the
 * tag decides whether a dismissal ends the session.
 */
#include "app/shell/resetpasswordViewController.h"

#include "app/base/LoginUserUtil.h"
#include "app/screens/GlowboxHelper.h"
#include "app/screens/ViewUtil.h"
#include "app/shell/LoginPageViewController.h"
#include "services/ZuruVidaru.h"

#include "platform/foundation/Values.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <QPointer>

resetpasswordViewController::resetpasswordViewController() = default;

void resetpasswordViewController::viewDidLoad()
{
    setTitle(QStringLiteral("修改密码"));
    // Has to run before the loop below: the three field pointers are null until it has set them.
    buildInterface();
    for (plat::TextField* field : {oldpassword, newpassword, renewpassword})
        field->setDelegate(this);
    navigationItem()->setLeftBarButtonItem(ViewUtil::backButtonItemWithTarget([this] { onBack(); }));
}

void resetpasswordViewController::buildInterface()
{
    plat::View* page = view();
    page->setBackgroundColor(plat::Color::groupTableViewBackground());
    page->addTapHandler([this] { backup(); });
    const int w = page->width();

    // Three rows of 45 less the last row's separator, so 134 high. Rows start at 0, 45 and 90 with
    // 44 of content each; the separators lie at top - 1, that is at 44 and 89.
    auto* card = new plat::View(QRect(10, 20, w - 20, 3 * 45 - 1), page);
    card->setBackgroundColor(plat::Color::white());
    card->setCornerRadius(6);
    card->setBorder(1, plat::Color::rgb(220, 226, 232));
    const QStringList captions{QStringLiteral("旧密码"), QStringLiteral("新密码"), QStringLiteral("确认密码")};
    const QStringList hints{QStringLiteral("请输入旧密码"), QStringLiteral("请输入新密码"),
                            QStringLiteral("请再次输入新密码")};
    QList<plat::TextField*> fields;
    for (int row = 0; row < 3; ++row) {
        const int top = row * 45;
        auto* caption = new plat::Label(QRect(12, top, 80, 44), card);
        caption->setText(captions[row]);
        caption->setFont(plat::Font::systemFont(15));
        caption->setTextColor(plat::Color::rgb(70, 78, 86));
        // Starts where the caption ends (12 + 80 = 92) and leaves 10 free on the right, as 92 +
        // (width - 102) = width - 10.
        auto* field = new plat::TextField(QRect(92, top + 2, card->width() - 102, 40), card);
        field->setPlaceholder(hints[row]);
        field->setFont(plat::Font::systemFont(15));
        field->setSecureTextEntry(true);
        field->setReturnKeyType(row < 2 ? plat::ReturnKeyType::Next : plat::ReturnKeyType::Done);
        if (row > 0) {
            auto* line = new plat::View(QRect(12, top - 1, card->width() - 24, 1), card);
            line->setBackgroundColor(plat::Color::rgb(228, 232, 236));
        }
        fields << field;
    }
    // The indexes follow the order of captions and hints, so reordering those means changing these
    // three lines too.
    oldpassword = fields[0];
    newpassword = fields[1];
    renewpassword = fields[2];

    // QRect::bottom() is top + height - 1, hence the + 1: the card ends at 20 + 134 = 154, and the
    // button starts 30 below, at 184.
    confirmButton = new plat::Button(QRect(10, card->frame().bottom() + 1 + 30, w - 20, 44), page);
    confirmButton->setTitle(QStringLiteral("确 定"));
    confirmButton->setTitleColor(plat::Color::white());
    confirmButton->titleLabel()->setFont(plat::Font::boldSystemFont(18));
    confirmButton->setBackgroundColor(plat::Color::rgb(52, 182, 232));
    confirmButton->setCornerRadius(6);
    confirmButton->addTarget([this] { resetpassword(); });
}

bool resetpasswordViewController::textFieldShouldReturn(plat::TextField* textField)
{
    if (textField == oldpassword)
        newpassword->becomeFirstResponder();
    else if (textField == newpassword)
        renewpassword->becomeFirstResponder();
    else
        textField->resignFirstResponder();
    // False for every field, as the focus has already been moved or given up above.
    return false;
}

void resetpasswordViewController::backup()
{
    view()->endEditing(true);
}

void resetpasswordViewController::onBack()
{
    if (plat::NavigationController* nav = navigationController())
        nav->popViewControllerAnimated(true);
}

void resetpasswordViewController::resetpassword()
{
    for (plat::TextField* field : {oldpassword, newpassword, renewpassword})
        field->resignFirstResponder();
    if (oldpassword->text().isEmpty()) {
        showAlert(QStringLiteral("提示"), QStringLiteral("旧密码不能为空。"));
        return;
    }
    // Compared before the test for an empty password: "abc" against an empty repeat reports a
    // mismatch, and the next check is reached only when both fields hold the same text.
    if (newpassword->text() != renewpassword->text()) {
        showAlert(QStringLiteral("提示"), QStringLiteral("两次密码不一致"));
        return;
    }
    if (newpassword->text().isEmpty()) {
        showAlert(QStringLiteral("提示"), QStringLiteral("新密码不能为空。"));
        return;
    }
    // The reply may arrive after this controller is deleted; the QPointer is null by then and the
    // reply is dropped.
    QPointer<resetpasswordViewController> self(this);
    ZuruVidaru::sharedClient().resetpassword(
        oldpassword->text(), newpassword->text(),
        [self](const QVariant& reply, const std::optional<plat::HttpError>& error) {
            if (self)
                self->changeEnded(reply, error);
        });
}

void resetpasswordViewController::changeEnded(const QVariant& reply, const std::optional<plat::HttpError>& error)
{
    if (error) {
        GlowboxHelper::showMsg(QStringLiteral("通讯失败"), view());
        return;
    }
    // The service's own text is shown whatever the result. Any result other than 1 leaves the form
    // as it is, ready for another try.
    GlowboxHelper::showMsg(plat::stringValue(plat::valueForKey(reply, QStringLiteral("desc"))), view());
    if (plat::intValue(plat::valueForKey(reply, QStringLiteral("result"))) == 1)
        showAlert(QStringLiteral("警告"), QStringLiteral("密码变更,请重新登录"), ChangedAlertTag);
}

// With the default tag 0 an alert only informs, since didDismissWithButtonIndex ignores it;
// ChangedAlertTag makes its dismissal lead to the login page.
void resetpasswordViewController::showAlert(const QString& title, const QString& message, int tag)
{
    auto* alert = new plat::AlertView(title, message, this, QStringLiteral("确定"));
    alert->setTag(tag);
    alert->show();
}

void resetpasswordViewController::didDismissWithButtonIndex(plat::AlertView* alertView, int buttonIndex)
{
    if (buttonIndex != 0 || alertView->tag() != ChangedAlertTag)
        return;
    // The old password is void: until the next login, coming back to the
    // foreground must not sign chat in or sync contacts with the old login.
    LoginUserUtil::setSignedOut(true);
    if (plat::Window* window = plat::Window::keyWindow())
        window->setRootViewController(new plat::NavigationController(new LoginPageViewController()));
}
