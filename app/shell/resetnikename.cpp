/*
 * Shows one text field and a save button and sends the new nickname through ZuruVidaru. The button
 * runs resetpassword, whose answer goes to sendEnded; an accepted nickname is stored in globinfo
 * and the navigation stack returns to its root. As the field's delegate, the page also moves its
 * view up when the keyboard would cover the field and puts it back afterwards, with oldframe
 * holding the position between the two calls.
 */
#include "app/shell/resetnikename.h"

#include "app/base/globinfo.h"
#include "app/screens/GlowboxHelper.h"
#include "app/screens/ViewUtil.h"
#include "services/ZuruVidaru.h"

#include "platform/foundation/Values.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

#include <QPointer>

namespace {
// The height of the keyboard the view keeps the field clear of.
constexpr int kKeyboardHeight = 216;
} // namespace

resetnikename::resetnikename() = default;

void resetnikename::viewDidLoad()
{
    setTitle(QStringLiteral("修改昵称"));
    plat::View* page = view();
    page->setBackgroundColor(plat::Color::groupTableViewBackground());
    page->addTapHandler([this] { backup(); });
    const int w = page->width();

    auto* card = new plat::View(QRect(10, 20, w - 20, 44), page);
    card->setBackgroundColor(plat::Color::white());
    card->setCornerRadius(6);
    card->setBorder(1, plat::Color::rgb(220, 226, 232));
    auto* caption = new plat::Label(QRect(12, 0, 60, 44), card);
    caption->setText(QStringLiteral("昵称"));
    caption->setFont(plat::Font::systemFont(15));
    caption->setTextColor(plat::Color::rgb(70, 78, 86));
    // This field holds the new nickname, which resetpassword reads.
    oldpassword = new plat::TextField(QRect(72, 2, card->width() - 82, 40), card);
    oldpassword->setPlaceholder(QStringLiteral("请输入新的昵称"));
    oldpassword->setFont(plat::Font::systemFont(15));
    oldpassword->setReturnKeyType(plat::ReturnKeyType::Done);
    oldpassword->setDelegate(this);

    // The card's last row is 20 + 44 - 1 = 63, so 63 + 1 + 30 puts the button at 94, 30 below the
    // card.
    submitButton = new plat::Button(QRect(10, card->frame().bottom() + 1 + 30, w - 20, 44), page);
    submitButton->setTitle(QStringLiteral("保 存"));
    submitButton->setTitleColor(plat::Color::white());
    submitButton->titleLabel()->setFont(plat::Font::boldSystemFont(18));
    submitButton->setBackgroundColor(plat::Color::rgb(52, 182, 232));
    submitButton->setCornerRadius(6);
    submitButton->addTarget([this] { resetpassword(); });

    navigationItem()->setLeftBarButtonItem(ViewUtil::backButtonItemWithTarget([this] {
        if (plat::NavigationController* nav = navigationController())
            nav->popViewControllerAnimated(true);
    }));
}

// Moves the view up by the part of the field that the keyboard would hide. The field lies 22 below
// the top: in a view 568 high at y 0, d is 22 + 32 - 352 = -298 and nothing moves; at a height of
// 260, d is 54 - 44 = 10 and the view goes to y -10.
void resetnikename::textFieldDidBeginEditing(plat::TextField* textField)
{
    oldframe = view()->frame();
    const QPoint fieldTop = textField->mapTo(view(), QPoint());
    const int d = oldframe.y() + fieldTop.y() + 32 - (oldframe.height() - kKeyboardHeight);
    if (d >= 1)
        view()->setFrame(QRect(QPoint(0, -d), oldframe.size()));
}

void resetnikename::textFieldDidEndEditing(plat::TextField*)
{
    // A default QRect is invalid, so nothing is restored if no editing has begun.
    if (oldframe.isValid())
        view()->setFrame(oldframe);
}

bool resetnikename::textFieldShouldReturn(plat::TextField* textField)
{
    textField->resignFirstResponder();
    return false;
}

void resetnikename::backup()
{
    view()->endEditing(true);
}

void resetnikename::resetpassword()
{
    const QString nickname = oldpassword->text();
    // The page may be left before the answer comes; the guarded pointer is then null and the
    // answer is ignored.
    QPointer<resetnikename> self(this);
    ZuruVidaru::sharedClient().upname(
        nickname, [self, nickname](const QVariant& reply, const std::optional<plat::HttpError>& error) {
            if (self)
                self->sendEnded(nickname, reply, error);
        });
}

void resetnikename::sendEnded(const QString& sent, const QVariant& reply, const std::optional<plat::HttpError>& error)
{
    if (error) {
        GlowboxHelper::showMsg(QStringLiteral("通讯失败"), view());
        return;
    }
    // Code 0 means accepted, so a missing code has to be told apart from a zero before it is read
    // as a number.
    const QVariant code = plat::valueForKey(reply, QStringLiteral("code"));
    // A reply without a code is no acceptance.
    if (!plat::isNil(code) && !plat::isNull(code) && plat::intValue(code) == 0) {
        GlowboxHelper::showMsg(plat::stringValue(plat::valueForKey(reply, QStringLiteral("desc"))), view());
        // Stored before the pop, so a page that comes into view reads the new nickname. What is
        // stored is the text that was sent, not what the field holds now.
        globinfo::getInstance().setNickname(sent);
        if (plat::NavigationController* nav = navigationController())
            nav->popToRootViewControllerAnimated(true);
        return;
    }
    // A refusal carries its text under value, where an acceptance uses desc. The page stays open
    // for another try.
    GlowboxHelper::showMsg(plat::stringValue(plat::valueForKey(reply, QStringLiteral("value"))), view());
}
