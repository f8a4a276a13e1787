/*
 * Shows a contact's card: a header with name and pictures, three profile rows, and a footer of
 * buttons to chat, call or text. viewDidLoad builds the screen from contact_ alone and then
 * loadDataSource asks the server for the rest. profileArrived fills rows and pictures, while
 * profileRefused shows the reason and leaves the screen. The reply also sets resinfo_, which
 * unlocks the chat button, and telnumber_, which the phone actions need, so those buttons answer
 * with a notice until it has come.
 */
#include "im/TavoContactDetailTableViewController.h"

#include "app/base/LoginUserUtil.h"
#include "app/screens/ScreenEntries.h"
#include "app/screens/ViewUtil.h"
#include "im/ImLog.h"
#include "im/TavoContactCommunicationView.h"
#include "im/TavoContactPhotosTableViewCell.h"
#include "services/ZuruVidaru.h"

#include "platform/foundation/Values.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RemoteImageView.h"

#include <QUrl>

namespace {

// Compared with the screen's restorationIdentifier in onBack, so an opener that presents the card
// from a group marks it with this text.
const QString kFromGroup = QStringLiteral("IS_FROM_GROUP");
constexpr int kHeaderHeight = 110;

} // namespace

TavoContactDetailTableViewController::TavoContactDetailTableViewController(const TavoContact& contact)
    : plat::TableViewController(plat::TableViewStyle::Grouped)
    , contact_(contact)
{
}

void TavoContactDetailTableViewController::viewDidLoad()
{
    plat::TableViewController::viewDidLoad();
    setTitle(QStringLiteral("详细信息"));

    auto* header = new plat::View(QRect(0, 0, view()->width(), kHeaderHeight));
    header->setBackgroundColor(plat::Color::fromHexString(QStringLiteral("26b7ff")));
    header->setClipsToBounds(true);
    background_ = new plat::RemoteImageView(QRect(0, 0, header->width(), kHeaderHeight), header);
    background_->setContentMode(plat::ImageView::ContentMode::ScaleAspectFill);
    head_ = new plat::RemoteImageView(QRect(15, 25, 60, 60), header);
    head_->setPlaceholderImage(plat::Image::named(QStringLiteral("avatar_0.png")));
    // Shows the default picture right away; it stays if the profile brings no avatar address.
    head_->setPicture(plat::Image::named(QStringLiteral("avatar_0.png")));
    head_->setCornerRadius(30);
    head_->setClipsToBounds(true);
    auto* name = new plat::Label(QRect(90, 32, header->width() - 100, 24), header);
    name->setFont(plat::Font::boldSystemFont(17));
    name->setTextColor(plat::Color::white());
    name->setLineBreakMode(plat::Label::LineBreakMode::TruncatingTail);
    name->setText(contact_.contactName);
    auto* userId = new plat::Label(QRect(90, 58, header->width() - 100, 20), header);
    userId->setFont(plat::Font::systemFont(13));
    userId->setTextColor(plat::Color::white());
    userId->setText(contact_.contactUserId);
    header_ = header;
    tableView()->setTableHeaderView(header);
    tableView()->setTableFooterView(contactCommunicationView());

    navigationItem()->setLeftBarButtonItem(ViewUtil::backButtonItemWithTarget([this] { onBack(); }));
    loadDataSource();
}

TavoContactCommunicationView* TavoContactDetailTableViewController::contactCommunicationView()
{
    // The block is built once, so its buttons get their handlers a single time however often this
    // is called.
    if (communication_)
        return communication_;
    // The height fits two columns: the second row ends at 59 + 44 = 103. For users who are not
    // teachers resetsize raises it to 192 before the block becomes the table's footer.
    auto* block = new TavoContactCommunicationView(QRect(0, 0, view()->width(), 128));
    block->videoCommunicationButton()->addTarget([this] { videoCommunicationButtonClicked(); });
    block->messageCommunicationButton()->addTarget([this] { messageCommunicationButtonClicked(); });
    block->sendmesgCommunicationButton()->addTarget([this] { sendmsgCommunicationButtonClicked(); });
    if (LoginUserUtil::isTeacher())
        block->p2pCommunicationButton()->addTarget([this] { p2pmsgCommunicationButtonClicked(); });
    else
        block->resetsize();
    communication_ = block;
    return block;
}

void TavoContactDetailTableViewController::loadDataSource()
{
    // Three empty texts, one for each row, so the table can be drawn before the answer arrives.
    rowValues_ = {QString(), QString(), QString()};
    QPointer<TavoContactDetailTableViewController> self(this);
    ZuruVidaru::sharedClient().getIndividualInfo(
        contact_.contactUserId,
        [self](const std::optional<IMClientIndividualInfoModel>& model, const std::optional<plat::HttpError>&) {
            if (!self)
                return;
            // Number and model are kept whatever the result says; only the choice between filling
            // the card and leaving it depends on result being 1.
            if (model) {
                self->resinfo_ = model;
                self->telnumber_ = model->dn;
            }
            if (model && model->result == 1)
                self->profileArrived(*model);
            else
                self->profileRefused(model ? model->desc : QString());
        });
}

void TavoContactDetailTableViewController::profileArrived(const IMClientIndividualInfoModel& model)
{
    qCInfo(lcIm).noquote() << "profile of" << contact_.contactUserId << "result" << model.result;
    // The order is fixed by the row numbers: didSelectRowAtIndexPath opens the shared files for
    // row 1, diskinfo, and the feed for row 2, url.
    rowValues_ = {model.remark, model.diskinfo, model.url};
    // An empty address is skipped so that it does not replace the picture already shown.
    if (background_ && !model.userbg.isEmpty())
        background_->setImageURL(QUrl(model.userbg), plat::ImageDownloader::CacheOption::MemoryOnly);
    if (head_ && !model.useravatar.isEmpty())
        head_->setImageURL(QUrl(model.useravatar), plat::ImageDownloader::CacheOption::MemoryOnly);
    tableView()->reloadData();
}

void TavoContactDetailTableViewController::profileRefused(const QString& desc)
{
    showTip(desc, 0);
    // Back one screen, only while the card is the one on top.
    plat::NavigationController* nav = navigationController();
    // The answer may come after the user has gone on to another screen, and popping then would
    // close the wrong one. The size test keeps a card that is the first screen of its stack in
    // place.
    if (nav && nav->topViewController() == this && nav->viewControllers().size() > 1)
        nav->popViewControllerAnimated(true);
}

void TavoContactDetailTableViewController::showTip(const QString& text, int yOffset)
{
    plat::ProgressHUD* hud = plat::ProgressHUD::showHUDAddedTo(view(), true);
    hud->setMode(plat::ProgressHUD::Mode::Text);
    hud->setLabelText(text);
    hud->setMargin(10);
    hud->setYOffset(yOffset);
    hud->setRemoveFromSuperViewOnHide(true);
    // The tip hides itself after one second and is then removed from the view, so no pointer to it
    // is kept.
    hud->hide(true, 1.0);
}

// ---- rows ----

int TavoContactDetailTableViewController::numberOfRowsInSection(plat::TableView*, int)
{
    return 3;
}

qreal TavoContactDetailTableViewController::heightForRowAtIndexPath(plat::TableView*, const plat::IndexPath& indexPath)
{
    return indexPath.row == 2 ? 80 : 44;
}

plat::TableViewCell* TavoContactDetailTableViewController::cellForRowAtIndexPath(plat::TableView* tableView,
                                                                                 const plat::IndexPath& indexPath)
{
    auto* cell = qobject_cast<TavoContactPhotosTableViewCell*>(
        tableView->dequeueReusableCellWithIdentifier(QStringLiteral("cellIdentifier")));
    if (!cell)
        cell = new TavoContactPhotosTableViewCell();
    // value() returns an empty text for an index outside the list, where at() would not be
    // allowed.
    cell->configureCellWithContactInfo(rowValues_.value(indexPath.row), indexPath.row);
    return cell;
}

void TavoContactDetailTableViewController::didSelectRowAtIndexPath(plat::TableView* tableView,
                                                                   const plat::IndexPath& indexPath)
{
    // Done before the checks below, so a row that opens nothing, such as row 0, does not stay
    // highlighted either.
    tableView->deselectRowAtIndexPath(indexPath, false);
    plat::NavigationController* nav = navigationController();
    if (!nav)
        return;
    plat::ViewController* next = indexPath.row == 1   ? ScreenEntries::sharedFiles(contact_.contactUserId)
                                 : indexPath.row == 2 ? ScreenEntries::feed(contact_.contactUserId, QStringLiteral("1"))
                                                      : nullptr;
    if (!next)
        return;
    // The bottom bar is hidden for the feed but kept for the shared files.
    next->setHidesBottomBarWhenPushed(indexPath.row == 2);
    nav->pushViewController(next, true);
}

// ---- actions ----

void TavoContactDetailTableViewController::sendmsgCommunicationButtonClicked()
{
    // resinfo_ is empty until an answer with a model has arrived. It serves purely as the sign
    // that loading is done; the chat itself is opened from contact_.
    if (!resinfo_) {
        plat::AlertView::show(QStringLiteral("警告"), QStringLiteral("页面加载未完成.请稍后再试"),
                              QStringLiteral("确定"));
        return;
    }
    // This message is not sent here; it tells the chat screen whom to talk to. In a single chat
    // the conversation and the partner have the same id, so both fields get the contact's.
    ADTChatMessage msg;
    msg.m_chatType = ADTChatMessage::kChatSingle;
    msg.m_strOppositeSideName = contact_.contactName;
    msg.m_chatId = contact_.contactUserId;
    msg.m_oppositeChaterId = contact_.contactUserId;
    if (plat::ViewController* chat = ScreenEntries::chat(msg))
        presentViewController(chat, true);
}

bool TavoContactDetailTableViewController::openWithNumber(const QString& scheme)
{
    // Without a number there is nothing to call, text or dial.
    if (telnumber_.trimmed().isEmpty()) {
        showTip(QStringLiteral("没有电话号码"), 150);
        return false;
    }
    return plat::Application::sharedApplication()->openURL(QUrl(scheme + QStringLiteral("://") + telnumber_.trimmed()));
}

// The method names do not match the actions: this one starts a call and
// videoCommunicationButtonClicked opens a text message. Both agree with the titles on their
// buttons, "拨打电话" and "发短消息".
void TavoContactDetailTableViewController::messageCommunicationButtonClicked()
{
    openWithNumber(QStringLiteral("tel"));
}

void TavoContactDetailTableViewController::videoCommunicationButtonClicked()
{
    openWithNumber(QStringLiteral("sms"));
}

void TavoContactDetailTableViewController::p2pmsgCommunicationButtonClicked()
{
    // The number goes to the server here instead of into an address, so openWithNumber is not used
    // and its check for an empty number is repeated.
    if (telnumber_.trimmed().isEmpty()) {
        showTip(QStringLiteral("没有电话号码"), 150);
        return;
    }
    QPointer<TavoContactDetailTableViewController> self(this);
    ZuruVidaru::sharedClient().bohao(telnumber_, [self](const QVariant& reply, const std::optional<plat::HttpError>&) {
        if (!self)
            return;
        // A reply that is not a map becomes an empty one, so the lookups below find nothing rather
        // than fail.
        const QVariantMap answer = reply.toMap();
        self->showTip(plat::stringValue(answer.value(QStringLiteral("desc"))), 150);
        const bool answered = plat::isDictionary(reply);
        // The button stays usable only after a dictionary whose result is not 0. A result of 0, or
        // a reply of another kind, disables it.
        const bool keep = answered && plat::intValue(answer.value(QStringLiteral("result"))) != 0;
        // hasP2pButton() is asked first because p2pCommunicationButton() would create a missing
        // button, or return null in a stacked block.
        if (self->communication_ && self->communication_->hasP2pButton())
            self->communication_->p2pCommunicationButton()->setEnabled(keep);
    });
}

void TavoContactDetailTableViewController::onBack()
{
    // A card marked as coming from a group is closed by dismissing its navigation controller as a
    // whole; otherwise only this screen is popped from the stack.
    if (restorationIdentifier() == kFromGroup) {
        if (plat::NavigationController* nav = navigationController())
            nav->dismissViewControllerAnimated(true);
        return;
    }
    if (plat::NavigationController* nav = navigationController())
        nav->popViewControllerAnimated(true);
}
