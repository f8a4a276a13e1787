/*
 * Collects a group name and description, sends them to the server and closes the screen after a
 * success. Control runs from createnewgroup() through the reply in created() to
 * signInAgainAndClose() a second later. The flag closing_ is set at the success and from then on
 * blocks the back button, further creations and late replies. Apart from that, the text field
 * callbacks move the whole view up for the keyboard and put it back from oldframe.
 */
#include "im/creatgroupViewcontrollerViewController.h"

#include "im/ChatGroupKeys.h"
#include "im/GroupReplies.h"
#include "im/GroupRewrite.h"
#include "im/GroupScreenLooks.h"
#include "im/IMServerManager.h"
#include "im/ImLog.h"
#include "services/SpeHttpClicent.h"

#include "app/screens/GlowboxHelper.h"
#include "app/screens/ViewUtil.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"

#include <cmath>

namespace {

// The keyboard the view keeps a field clear of, and how far below a field's
// top the keyboard may begin.
constexpr int kKeyboardHeight = 216;
constexpr int kFieldClearance = 32;
// From the success text to the new sign-in and the closing.
constexpr int kCloseDelayMs = 1000;

// Builds one caption and field pair inside the card, which is their parent. The field starts at x
// 94 and ends 10 short of the card's right edge, since 94 + (width - 104) is width - 10.
plat::TextField* fieldRow(plat::View* card, int top, const QString& caption, const QString& placeholder)
{
    auto* label = new plat::Label(QRect(12, top, 76, 44), card);
    label->setText(caption);
    label->setFont(plat::Font::systemFont(15));
    label->setTextColor(plat::Color::rgb(70, 78, 86));
    auto* field = new plat::TextField(QRect(94, top + 2, card->width() - 104, 40), card);
    field->setPlaceholder(placeholder);
    field->setFont(plat::Font::systemFont(15));
    return field;
}

} // namespace

creatgroupViewcontrollerViewController::creatgroupViewcontrollerViewController() = default;

void creatgroupViewcontrollerViewController::viewDidLoad()
{
    setTitle(QStringLiteral("创建群组"));
    plat::View* page = view();
    page->setBackgroundColor(plat::Color::groupTableViewBackground());
    // Ending the editing also brings a lifted view back down, through textFieldDidEndEditing().
    page->addTapHandler([this] { backdown(); });
    const int w = page->width();

    auto* card = new plat::View(QRect(10, 20, w - 20, 89), page);
    card->setBackgroundColor(plat::Color::white());
    card->setCornerRadius(6);
    card->setBorder(1, plat::Color::rgb(220, 226, 232));
    nametext = fieldRow(card, 0, QStringLiteral("群组名称"), QStringLiteral("请输入群组名称"));
    nametext->setReturnKeyType(plat::ReturnKeyType::Next);
    nametext->setDelegate(this);
    auto* line = new plat::View(QRect(12, 44, card->width() - 12, 1), card);
    line->setBackgroundColor(plat::Color::rgb(220, 226, 232));
    shuomingtext = fieldRow(card, 45, QStringLiteral("群组说明"), QStringLiteral("选填"));
    shuomingtext->setReturnKeyType(plat::ReturnKeyType::Done);
    shuomingtext->setDelegate(this);

    // QRect::bottom() is one less than the true lower edge, hence the + 1: the card covers 20 to
    // 109 and the button starts at 139, a gap of 30.
    createButton = new plat::Button(QRect(10, card->frame().bottom() + 1 + 30, w - 20, 44), page);
    createButton->setTitle(QStringLiteral("创 建"));
    createButton->setTitleColor(plat::Color::white());
    createButton->titleLabel()->setFont(plat::Font::boldSystemFont(18));
    createButton->setBackgroundColor(GroupScreenLooks::accentColor());
    createButton->setCornerRadius(6);
    createButton->addTarget([this] { createnewgroup(); });

    navigationItem()->setLeftBarButtonItem(ViewUtil::backButtonItemWithTarget([this] { onBack(); }));
}

void creatgroupViewcontrollerViewController::onBack()
{
    // During the closing second the timer does the dismissing; leaving here as well would dismiss
    // twice.
    if (closing_)
        return;
    dismissViewControllerAnimated(true);
}

void creatgroupViewcontrollerViewController::backdown()
{
    view()->endEditing(true);
}

bool creatgroupViewcontrollerViewController::textFieldShouldReturn(plat::TextField* textField)
{
    if (textField == nametext)
        shuomingtext->becomeFirstResponder();
    else
        textField->resignFirstResponder();
    // The return key has been dealt with above: it moves from the name to the description, and
    // from there it puts the keyboard away.
    return false;
}

void creatgroupViewcontrollerViewController::textFieldDidBeginEditing(plat::TextField* textField)
{
    // This has to be read while the view is in its resting place. Saved from a lifted view, it
    // would make the end of editing restore the lifted position.
    oldframe = view()->frame();
    const QPoint fieldTop = textField->mapTo(view(), QPoint());
    // For a view at y 64 with height 300 and a field top at 67, this gives 64 + 67 + 32 - (300 -
    // 216) = 79, and the view's new y is -79. With height 504 the result is -125 and the view
    // stays where it is.
    const int lift = oldframe.y() + fieldTop.y() + kFieldClearance - (oldframe.height() - kKeyboardHeight);
    if (lift >= 1)
        view()->setFrame(QRect(QPoint(oldframe.x(), -lift), oldframe.size()));
}

void creatgroupViewcontrollerViewController::textFieldDidEndEditing(plat::TextField*)
{
    // A default QRect is invalid, so an end of editing without an earlier begin moves nothing.
    if (oldframe.isValid())
        view()->setFrame(oldframe);
}

void creatgroupViewcontrollerViewController::createnewgroup()
{
    if (closing_)
        return;
    const QString name = nametext->text();
    const QString description = shuomingtext->text();
    // Only an empty name is refused; blanks are the server's to judge.
    if (name.isEmpty()) {
        plat::AlertView::show(QStringLiteral("提示"), QStringLiteral("群组名不能为空"), QStringLiteral("确定"));
        return;
    }
    // The user can leave by the back button while the request is under way, so the reply must
    // check that the screen still exists.
    QPointer<creatgroupViewcontrollerViewController> self(this);
    SpeHttpClicent::sharedClient().createGroupWithName(
        name, description,
        [self](const QVariant& reply) {
            if (self)
                self->created(reply);
        },
        [](const QVariant&, const plat::HttpError& error) {
            qCInfo(lcIm, "group creation failed: %s", qPrintable(error.description));
        });
}

void creatgroupViewcontrollerViewController::created(const QVariant& reply)
{
    // More than one request can be under way; after the first success the remaining replies are
    // dropped, so the closing runs once.
    if (closing_)
        return;
    // A refusal shows the text from the reply and leaves the screen open with its input, ready for
    // another try.
    if (!GroupReplies::valueIsSuccess(reply)) {
        GlowboxHelper::showMsg(GroupReplies::valueText(reply), view());
        return;
    }
    closing_ = true;
    // The success text stays for the second before the screen closes, and
    // nothing on the screen takes a touch meanwhile.
    if (plat::ViewController* stack = navigationController())
        stack->view()->setUserInteractionEnabled(false);
    // The stack's view above covers the navigation bar with its back button; this one covers the
    // fields and the create button.
    view()->setUserInteractionEnabled(false);
    view()->endEditing(true);
    GlowboxHelper::showMsg(QStringLiteral("创建成功"), view());
    // The contacts tab observes this and loads its groups again without reporting a failure.
    plat::NotificationCenter::defaultCenter().postNotificationName(IMReloadGroupList);
    GroupRewrite::refresh({});
    plat::after(
        kCloseDelayMs, [this] { signInAgainAndClose(); }, this);
}

void creatgroupViewcontrollerViewController::signInAgainAndClose()
{
    // The new group's chat is reachable only after a new sign-in.
    IMServerManager::sharedInstance().loginIM();
    // The stack gets its touch handling back before it is dismissed, undoing what created()
    // switched off.
    if (plat::ViewController* stack = navigationController())
        stack->view()->setUserInteractionEnabled(true);
    dismissViewControllerAnimated(true);
}
