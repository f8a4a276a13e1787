/*
 * Builds the forgotten-password form and drives its two requests. The first asks for a
 * verification code by user name and account kind; the second sends the code, name, kind and new
 * password once the local checks pass. Both put up the waiting text, go through ZuruVidaru and end
 * in requestEnded, which takes that text down and shows one message. A finished reset leaves the
 * screen open, and the user goes back with the back button.
 */
#include "app/shell/ResetPwdViewController.h"

#include "app/screens/GlowboxHelper.h"
#include "app/screens/ViewUtil.h"
#include "services/ZuruVidaru.h"

#include "platform/foundation/Values.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Switch.h"

namespace {

// No text, or the empty text: a field of blanks counts as filled.
bool isEmptyField(const plat::TextField* field)
{
    return field->text().isEmpty();
}

// Rows are 45 high: a 44-high caption plus one pixel for the separator. For row 2, top is 90, the
// caption covers 90 to 133, the field starts at 92 and the separator lies at 89, just below row 1.
plat::TextField* addField(plat::View* card, int row, const QString& label, const QString& placeholder, bool secure)
{
    const int top = row * 45;
    auto* caption = new plat::Label(QRect(12, top, 80, 44), card);
    caption->setText(label);
    caption->setFont(plat::Font::systemFont(15));
    caption->setTextColor(plat::Color::rgb(70, 78, 86));
    auto* field = new plat::TextField(QRect(92, top + 2, card->width() - 92 - 10, 40), card);
    field->setPlaceholder(placeholder);
    field->setFont(plat::Font::systemFont(15));
    field->setSecureTextEntry(secure);
    // Row 0 gets no separator, as it would fall at -1, outside the card.
    if (row > 0) {
        auto* line = new plat::View(QRect(12, top - 1, card->width() - 24, 1), card);
        line->setBackgroundColor(plat::Color::rgb(228, 232, 236));
    }
    return field;
}

} // namespace

ResetPwdViewController::ResetPwdViewController() = default;

void ResetPwdViewController::viewDidLoad()
{
    view()->setBackgroundColor(plat::Color::groupTableViewBackground());
    navigationItem()->setLeftBarButtonItem(ViewUtil::backButtonItemWithTarget([this] { onBack(); }));
    navigationItem()->setRightBarButtonItem(ViewUtil::rightBarButtonItemWithTitle(
        QStringLiteral("确定"), [this] { resetPwd(); }, QRect(0, 0, 52, 30)));
    // Creates the switch, the label and the four text fields, which are null until then, so it has
    // to run before the lines below use them.
    buildInterface();
    isTearch->setOn(true);
    // showKind is tied to the switch's change event, so the first text is set here by hand to
    // match the switch being on.
    kindLabel->setText(QStringLiteral("教师"));
    setTitle(QStringLiteral("重置密码"));
    for (plat::TextField* field : {userName, dentify, theNewPwd, reNewPwd})
        field->setDelegate(this);
}

void ResetPwdViewController::buildInterface()
{
    plat::View* page = view();
    page->addTapHandler([this] { keyTap(); });
    const int w = page->width();

    auto* kindCaption = new plat::Label(QRect(22, 16, 120, 31), page);
    kindCaption->setText(QStringLiteral("账号类型"));
    kindCaption->setFont(plat::Font::systemFont(15));
    kindCaption->setTextColor(plat::Color::rgb(70, 78, 86));
    isTearch = new plat::Switch(page);
    // On a page 375 wide the switch starts at 302 and ends 22 short of the edge; the label next to
    // it runs from 242 to 294, leaving a gap of 8.
    isTearch->setFrame(QRect(w - 22 - 51, 16, 51, 31));
    kindLabel = new plat::Label(QRect(w - 22 - 51 - 60, 16, 52, 31), page);
    kindLabel->setFont(plat::Font::systemFont(15));
    kindLabel->setTextAlignment(Qt::AlignRight);
    auto showKind = [this] { kindLabel->setText(isTearch->isOn() ? QStringLiteral("教师") : QStringLiteral("家长")); };
    isTearch->addTarget(showKind, plat::ControlEvent::ValueChanged);

    // The height of 179 is four rows less the last separator pixel: the last caption starts at 135
    // and is 44 high.
    auto* card = new plat::View(QRect(10, 60, w - 20, 4 * 45 - 1), page);
    card->setBackgroundColor(plat::Color::white());
    card->setCornerRadius(6);
    card->setBorder(1, plat::Color::rgb(220, 226, 232));
    userName = addField(card, 0, QStringLiteral("用户名"), QStringLiteral("请输入用户名"), false);
    dentify = addField(card, 1, QStringLiteral("验证码"), QStringLiteral("请输入验证码"), false);
    // On screen reNewPwd is captioned as the new password and theNewPwd as its confirmation. Which
    // of them is sent makes no difference, because resetPwd goes on only when both texts are
    // equal.
    reNewPwd = addField(card, 2, QStringLiteral("新密码"), QStringLiteral("请输入新密码"), true);
    theNewPwd = addField(card, 3, QStringLiteral("确认密码"), QStringLiteral("请再次输入新密码"), true);
    userName->setReturnKeyType(plat::ReturnKeyType::Next);
    dentify->setReturnKeyType(plat::ReturnKeyType::Next);
    // The return key walks to the confirmation before the new password, so
    // the new password's key is the one that ends the typing.
    theNewPwd->setReturnKeyType(plat::ReturnKeyType::Next);
    reNewPwd->setReturnKeyType(plat::ReturnKeyType::Done);
    // Replaces the full width from addField to make room for the button. With a card 355 wide the
    // field is 159 wide and ends at 251, and the button runs from 255 to 345.
    dentify->setFrame(QRect(92, 45 + 2, card->width() - 92 - 104, 40));

    dentifyButton = new plat::Button(QRect(card->width() - 100, 45 + 7, 90, 30), card);
    dentifyButton->setTitle(QStringLiteral("获取验证码"));
    dentifyButton->setTitleColor(plat::Color::white());
    dentifyButton->titleLabel()->setFont(plat::Font::systemFont(14));
    dentifyButton->setBackgroundColor(plat::Color::rgb(52, 182, 232));
    dentifyButton->setCornerRadius(4);
    dentifyButton->addTarget([this] { getDentify(); });
}

QString ResetPwdViewController::userType() const
{
    // Read anew for each request, so what counts is the position of the switch when that request
    // is sent.
    return isTearch->isOn() ? QStringLiteral("1") : QStringLiteral("3");
}

bool ResetPwdViewController::textFieldShouldReturn(plat::TextField* textField)
{
    if (textField == userName)
        dentify->becomeFirstResponder();
    else if (textField == dentify)
        theNewPwd->becomeFirstResponder();
    else if (textField == theNewPwd)
        reNewPwd->becomeFirstResponder();
    else
        textField->resignFirstResponder();
    // The key press has been dealt with above by moving the focus or closing the keyboard, so the
    // field's own handling is declined.
    return false;
}

void ResetPwdViewController::keyTap()
{
    view()->endEditing(true);
}

void ResetPwdViewController::onBack()
{
    dismissViewControllerAnimated(true);
}

void ResetPwdViewController::getDentify()
{
    userName->resignFirstResponder();
    if (isEmptyField(userName)) {
        showMsg(QStringLiteral("用户名不能为空！"));
        return;
    }
    showWaiting(QStringLiteral("正在获取..."));
    // The user may leave before the reply comes; the guarded pointer is null once the screen is
    // destroyed, and the reply is then ignored.
    QPointer<ResetPwdViewController> self(this);
    ZuruVidaru::sharedClient().getDentify(userName->text(), userType(),
                                          [self](const QVariant& reply, const std::optional<plat::HttpError>& error) {
                                              if (self)
                                                  self->requestEnded(reply, error);
                                          });
}

void ResetPwdViewController::resetPwd()
{
    // Listed in the order of the rows on screen, and the first empty field ends the call: with
    // both the code and the new password empty, only the message about the code appears.
    const struct {
        plat::TextField* field;
        QString message;
    } required[] = {
        {userName, QStringLiteral("用户名不能为空！")},
        {dentify, QStringLiteral("验证码不能为空！")},
        {reNewPwd, QStringLiteral("新密码不能为空！")},
        {theNewPwd, QStringLiteral("确认密码不能为空！")},
    };
    for (const auto& check : required) {
        if (isEmptyField(check.field)) {
            showMsg(check.message);
            return;
        }
    }
    // Comes after the empty checks because two empty fields would compare as equal.
    if (reNewPwd->text() != theNewPwd->text()) {
        showMsg(QStringLiteral("新密码和确认密码不相同！"));
        return;
    }
    // Shown only after every local check has passed, since the early returns above never reach
    // requestEnded, which takes it down.
    showWaiting(QStringLiteral("正在重置..."));
    QPointer<ResetPwdViewController> self(this);
    ZuruVidaru::sharedClient().send_pwd(dentify->text(), userName->text(), userType(), theNewPwd->text(),
                                        [self](const QVariant& reply, const std::optional<plat::HttpError>& error) {
                                            if (self)
                                                self->requestEnded(reply, error);
                                        });
}

void ResetPwdViewController::requestEnded(const QVariant& reply, const std::optional<plat::HttpError>& error)
{
    if (hud_)
        hud_->hide(true);
    // Makes isWaiting false at once, even if the animated hide is still running.
    hud_ = nullptr;
    // The server's own text whatever its code; without a reply there is none.
    showMsg(error ? QStringLiteral("通讯失败") : plat::stringValue(plat::valueForKey(reply, QStringLiteral("desc"))));
}

void ResetPwdViewController::showWaiting(const QString& text)
{
    hud_ = plat::ProgressHUD::showHUDAddedTo(view(), true);
    hud_->setMode(plat::ProgressHUD::Mode::Indeterminate);
    hud_->setLabelText(text);
    // Has the indicator leave the page by itself once hidden, as requestEnded drops the pointer
    // kept here.
    hud_->setRemoveFromSuperViewOnHide(true);
}

bool ResetPwdViewController::isWaiting() const
{
    return hud_ && hud_->isShowing();
}

void ResetPwdViewController::showMsg(const QString& text)
{
    GlowboxHelper::showMsg(text, view());
}
