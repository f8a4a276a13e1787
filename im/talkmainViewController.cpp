/*
 * Builds the message tab: two fixed rows for news and service notices, then one row for each
 * stored conversation. The rows live in conversations_, which getDataList() replaces with a fresh
 * query, so notifications, incoming messages and deletions change the store first and then call
 * it. Choosing a row pushes a screen, a long press removes a chat's stored messages once
 * confirmed, and the title button opens a menu. A banner may sit above the table, and a
 * short-lived strip at the top of the window announces news. Server replies, alerts and timers
 * reach the controller through a QPointer because it may be gone when they run.
 */
#include "im/talkmainViewController.h"

#include "app/base/NotificationKeys.h"
#include "app/base/globinfo.h"
#include "app/screens/GlowboxHelper.h"
#include "app/screens/PushOrDelete.h"
#include "app/screens/ScreenEntries.h"
#include "app/screens/SpeRefreshAndLoadViewController.h"
#include "app/screens/TabRootItem.h"
#include "app/screens/TaskNoticeAlert.h"
#include "app/screens/basenavigationViewController.h"
#include "familyschool/FamilySchoolViewController.h"
#include "im/ChatGroupKeys.h"
#include "im/ContactListKeys.h"
#include "im/IMClient.h"
#include "im/ImLog.h"
#include "im/MessageCenterTableviewCell.h"
#include "im/MessageTableViewCell.h"
#include "news/TNewsViewController.h"
#include "news/TServiceViewController.h"
#include "news/inwebViewController.h"
#include "services/SqliteDataManager.h"
#include "services/sqliteADO.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Values.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <QPropertyAnimation>
#include <QTimer>

namespace {

// The news row asks for unread items and marks them read under this one key; both calls must use
// the same value.
constexpr int kNews = 1011;
constexpr int kStatusBarHeight = 20;
constexpr int kBannerHeight = 100;
// Reuse works only while dequeuing and creating a chat cell name the same kind.
const QString kChatRowKind = QStringLiteral("reuseIdentifier");

} // namespace

talkmainViewController::talkmainViewController()
{
    setTitle(QStringLiteral("我的Qorvi"));
    TabRootItem::apply(this, QStringLiteral("消息"), QStringLiteral("chat-index_chatting.png"),
                       QStringLiteral("chat-index_chatting-click.png"));
    plat::NotificationCenter& center = plat::NotificationCenter::defaultCenter();
    // The observers set here can fire before the view exists, which is why getDataList() tests
    // isViewLoaded() before it touches the table.
    center.addObserver(this, IMReloadMsgList, [this](const plat::Notification&) { getDataList(); });
    center.addObserver(this, UPDATE_CONTACTS_COMPLETE,
                       [this](const plat::Notification& note) { updateContacts(note.object.toStringList()); });
    // Changed notice counts are followed from the start, so a notice opened
    // from a push shows even before the tab has been looked at.
    center.addObserver(this, KEY_FORCE_UNREAD_NUM, [this](const plat::Notification&) { getDataList(); });
}

talkmainViewController::~talkmainViewController()
{
    // The manager is a shared instance that outlives this controller, so the registration made in
    // viewWillAppear() has to end here.
    IMServerManager::sharedInstance().releaseIMDelegate(this);
}

void talkmainViewController::viewDidLoad()
{
    plat::TableViewController::viewDidLoad();
    plat::NotificationCenter& center = plat::NotificationCenter::defaultCenter();
    center.addObserver(this, KEY_NEWS_LOCAL_NOTIFICATION, [this](const plat::Notification&) { showInfoOnStatusBar(); });
    center.addObserver(this, GROUP_DISSOLVE_IDENTIFIER,
                       [this](const plat::Notification& note) { deleteGroup(note.object.toMap()); });
    tableView()->setSeparatorStyle(plat::TableViewCellSeparatorStyle::None);
    tableView()->setBackgroundColor(plat::Color::white());
    // A notification may already have filled the rows before the view loaded; viewWillAppear()
    // queries them again.
    conversations_.clear();

    // The tab has no bar buttons; its menu opens from the title, marked
    // with a small arrow.
    titleButton_ = new plat::Button(QRect(0, 0, 180, 44), nullptr);
    titleButton_->setTitle(title() + QStringLiteral(" ▾"));
    titleButton_->setTitleColor(plat::Color::white());
    titleButton_->titleLabel()->setFont(plat::Font::boldSystemFont(18));
    titleButton_->addTarget([this] { showMenu(); });
    navigationItem()->setTitleView(titleButton_);

    QPointer<talkmainViewController> self(this);
    // A failed request arrives as an empty optional and simply leaves the tab without a banner.
    IMClient::sharedClient().getimagelist([self](const std::optional<Imagelist>& list, const auto&) {
        if (self && list)
            self->showBanner(*list);
    });
}

void talkmainViewController::viewWillAppear(bool animated)
{
    plat::TableViewController::viewWillAppear(animated);
    if (plat::NavigationController* nav = navigationController())
        nav->setNavigationBarHidden(false, animated);
    // Querying at each appearance picks up what changed while another screen was in front,
    // including the news badge.
    getDataList();
    // The matching release is in the destructor, not in a disappearance handler, so this class
    // does not give up its registration when another screen covers the tab.
    IMServerManager::sharedInstance().setIMDelegate(this);
}

void talkmainViewController::showMenu()
{
    // The order of the last three titles is a contract with clickedButtonAtIndex(), which tells
    // them apart by position alone.
    auto* menu =
        new plat::ActionSheet(QString(), this, QStringLiteral("取消"), QString(),
                              {QStringLiteral("家校互动"), QStringLiteral("动态发布"), QStringLiteral("上传图片")});
    menu->showInView(view());
}

void talkmainViewController::clickedButtonAtIndex(plat::ActionSheet* actionSheet, int buttonIndex)
{
    // Subtracting the first entry's index makes the result independent of where the sheet counts
    // its cancel button. If the entries start at 1, button 3 gives 2, the album upload. A result
    // outside 0 to 2 does nothing.
    const int entry = buttonIndex - actionSheet->firstOtherButtonIndex();
    if (entry == 0)
        openFamilySchool();
    else if (entry == 1)
        openPublish();
    else if (entry == 2)
        ScreenEntries::uploadToChosenAlbum(this);
}

void talkmainViewController::openPublish()
{
    if (plat::ViewController* publish = ScreenEntries::publishFeed())
        presentViewController(new basenavigationViewController(publish), true);
}

void talkmainViewController::openFamilySchool()
{
    auto* boxes = new basenavigationViewController(new FamilySchoolViewController());
    presentViewController(boxes, true);
}

void talkmainViewController::getDataList()
{
    // One statement for every row, so the list costs the same whatever the
    // number of chats. A store that cannot be read leaves the rows shown
    // and says so, rather than showing no chats.
    auto rows = SqliteDataManager::sharedInstance().queryConversationRows();
    if (!rows) {
        if (isViewLoaded())
            GlowboxHelper::showMsg(QStringLiteral("会话列表读取失败，请稍后再试。"), view());
    } else {
        // The whole list is replaced, so a row position remembered from before this point may now
        // stand for another chat.
        conversations_ = std::move(*rows);
    }
    // The reload also runs after a failed query, because the fixed rows take their badge from the
    // store while their cells are built.
    if (isViewLoaded())
        tableView()->reloadData();
    if (plat::UserDefaults::standard().stringForKey(KEY_LAUNCH_FROM_PUSH) == QLatin1String("1"))
        globinfo::launchFromPushInfo();
}

// ---- table ----

int talkmainViewController::numberOfRowsInSection(plat::TableView*, int)
{
    // With two fixed rows and 3 conversations the table has 5 rows, and row 4 shows
    // conversations_.at(2). Cell building and selection subtract the same offset.
    return kFixedRows + int(conversations_.size());
}

qreal talkmainViewController::heightForRowAtIndexPath(plat::TableView*, const plat::IndexPath&)
{
    return kRowHeight;
}

plat::TableViewCell* talkmainViewController::cellForRowAtIndexPath(plat::TableView* tableView,
                                                                   const plat::IndexPath& indexPath)
{
    if (indexPath.row < kFixedRows) {
        // Fixed rows are made anew each time and carry no reuse kind, so they never mix with the
        // recycled chat cells.
        auto* cell = new MessageTableViewCell();
        cell->name->setText(QString());
        cell->message->setText(QString());
        cell->time->setText(QString());
        if (indexPath.row == 0) {
            cell->NewName->setText(QStringLiteral("新闻资讯"));
            cell->avatorImageView->setImage(plat::Image::named(QStringLiteral("iconNews")));
            // The badge is a marker, not a count: 1 stands for any number of unread news items.
            cell->setBadgeNumber(SqliteDataManager::sharedInstance().isHasNewNoti(kNews) ? 1 : 0);
        } else {
            cell->NewName->setText(QStringLiteral("服务通知"));
            cell->avatorImageView->setImage(plat::Image::named(QStringLiteral("iconlaba")));
            cell->setBadgeNumber(0);
            // Building this row has a side effect: both kinds of task notice are checked whenever
            // the table asks for the cell, so each reload that shows it checks them again.
            TaskNoticeAlert::raiseIfUnread(TaskNoticeAlert::kTaskFinished);
            TaskNoticeAlert::raiseIfUnread(TaskNoticeAlert::kNewTask);
        }
        return cell;
    }
    // The cast gives null both when no cell is free and when the cell is of another type; either
    // way a new one is made.
    auto* cell = qobject_cast<MessageCenterTableviewCell*>(tableView->dequeueReusableCellWithIdentifier(kChatRowKind));
    if (!cell) {
        cell = new MessageCenterTableviewCell(kChatRowKind);
        // The press names the chat the cell shows when it begins, not a
        // position that a rebuild may give to another chat.
        QPointer<MessageCenterTableviewCell> pressed(cell);
        // The handler is installed once, at creation. It reads the cell's current message when
        // pressed, so a recycled cell needs no new handler after setValueData().
        cell->setLongPressHandler(
            [this, pressed](const QPoint&) {
                if (pressed)
                    longPressedMessageCell(pressed->m_currentMsg.m_chatId);
            },
            250);
    }
    const int index = indexPath.row - kFixedRows;
    // A row beyond the end of the list leaves the cell's content as it is instead of reading
    // outside conversations_.
    if (index < conversations_.size())
        cell->setValueData(conversations_.at(index));
    cell->setTag(indexPath.row);
    return cell;
}

void talkmainViewController::didSelectRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, false);
    if (indexPath.row == 0) {
        // News is marked read before its screen opens; the badge follows when the tab reappears
        // and reloads.
        SqliteDataManager::sharedInstance().setNotiToMaxIdWith(kNews);
        push(SpeRefreshAndLoadViewController::create<TNewsViewController>(plat::TableViewStyle::Plain, true, true,
                                                                          false));
        return;
    }
    if (indexPath.row == 1) {
        push(new TServiceViewController());
        return;
    }
    const int index = indexPath.row - kFixedRows;
    if (index >= 0 && index < conversations_.size()) {
        // No chat screen may come back for a message, in which case the tap only clears the
        // selection.
        if (plat::ViewController* chat = ScreenEntries::chat(conversations_.at(index).message))
            push(chat);
    }
}

void talkmainViewController::push(plat::ViewController* screen)
{
    // The flag is set first because the screen is not touched again once pushOrDelete() has taken
    // it.
    screen->setHidesBottomBarWhenPushed(true);
    pushOrDelete(this, screen);
}

// ---- deleting ----

void talkmainViewController::longPressedMessageCell(const QString& chatId)
{
    QPointer<talkmainViewController> self(this);
    // The confirming title comes first, so button 0 deletes and any other index leaves the chat
    // alone. The chat id is captured by value, so a refresh while the alert is open cannot change
    // which chat is removed.
    plat::AlertView::show(QStringLiteral("从消息列表删除"), QStringLiteral("从消息列表删除？"), QStringLiteral("确定"),
                          {QStringLiteral("取消")}, [self, chatId](int button) {
                              if (!self || button != 0)
                                  return;
                              sqliteADO::deleteAllMessagesWith(chatId);
                              self->getDataList();
                          });
}

void talkmainViewController::updateContacts(const QStringList& groupChatIds)
{
    // The store is queried directly because conversations_ may still be empty when the contacts
    // arrive. A failed query counts as no rows, so nothing is deleted.
    const auto rows = SqliteDataManager::sharedInstance().queryConversationRows();
    for (const ConversationRow& row : rows.value_or(QList<ConversationRow>{})) {
        const ADTChatMessage& msg = row.message;
        // The ids are taken as the complete set of current groups. With groups A and B and a
        // one-to-one chat C stored, a list holding only A removes B and keeps A and C. An empty
        // list removes every stored group chat.
        if (msg.m_chatType == ADTChatMessage::kChatGroup && !groupChatIds.contains(msg.m_chatId))
            sqliteADO::deleteAllMessagesWith(msg.m_chatId);
    }
    getDataList();
}

void talkmainViewController::deleteGroup(const QVariantMap& payload)
{
    const QString message =
        plat::stringValue(payload.value(QStringLiteral("aps")).toMap().value(QStringLiteral("alert")));
    const QString groupId = plat::stringValue(payload.value(QStringLiteral("id")));
    // This is decided before the alert opens, since the setting may change while it is up. The
    // empty test matters because an unset setting would otherwise equal an empty id.
    const bool onDisplay =
        !groupId.isEmpty() && plat::UserDefaults::standard().stringForKey(GROUP_DISSOLVE_ALERT_KEY) == groupId;
    QPointer<talkmainViewController> self(this);
    // Only closing the screens waits for the user; the stored messages are deleted and the list is
    // refreshed while the alert is still showing.
    plat::AlertView::show(QStringLiteral("提示"), message, QStringLiteral("确定"), {}, [self, onDisplay](int) {
        if (self && onDisplay)
            self->closeGroupScreens();
    });
    // Stored group chats are keyed by this prefix plus the group id, so id 57 becomes "102357". An
    // empty id is skipped because it would leave the bare prefix.
    if (!groupId.isEmpty())
        sqliteADO::deleteAllMessagesWith(QStringLiteral("1023") + groupId);
    getDataList();
}

void talkmainViewController::closeGroupScreens()
{
    plat::NavigationController* nav = navigationController();
    if (!nav || !nav->visibleViewController())
        return;
    // The group's information screen is presented over its chat, which is
    // presented over the tab or pushed on its stack: close what is there.
    plat::ViewController* top = nav->visibleViewController();
    if (plat::ViewController* presenter = top->presentingViewController()) {
        QPointer<plat::ViewController> under(presenter);
        // The second dismissal runs in the completion of the first, so the upper screen is gone
        // before the one beneath it is closed. The guarded pointer covers a presenter destroyed
        // during the animation.
        presenter->dismissViewControllerAnimated(true, [under] {
            if (under && under->presentingViewController())
                under->presentingViewController()->dismissViewControllerAnimated(true);
        });
    } else if (nav->viewControllers().size() > 1) {
        // Reached only when nothing is presented over the visible screen; a stack of one is
        // already the tab itself.
        nav->popToRootViewControllerAnimated(true);
    }
}

void talkmainViewController::onReceivedNewMessageCallback(const ADTChatMessage&)
{
    // The message itself is ignored and the list is read back from the store, so a new message
    // shows only once it has been saved there.
    getDataList();
}

// ---- news strip ----

void talkmainViewController::showInfoOnStatusBar()
{
    // The strip is attached to the window's root view, not to this tab, so it can appear while
    // another tab is showing.
    plat::Window* window = plat::Window::keyWindow();
    plat::ViewController* root = window ? window->rootViewController() : nullptr;
    if (!root)
        return;
    // A second announcement replaces the first instead of stacking on it; deleting a null pointer
    // does nothing.
    delete newsStrip_.data();
    auto* strip = new plat::Label();
    strip->setText(QStringLiteral("有新资讯"));
    strip->setTextColor(plat::Color::white());
    strip->setFont(plat::Font::systemFont(11));
    strip->setTextAlignment(Qt::AlignCenter);
    strip->setBackgroundColor(globinfo::stringTOColor(QStringLiteral("26b7ff")));
    root->view()->addSubview(strip);
    const QRect shown(0, 0, root->view()->width(), kStatusBarHeight);
    // It starts one bar height above the window, at y = -20, and slides down to y = 0.
    strip->setFrame(shown.translated(0, -kStatusBarHeight));
    strip->show();
    strip->raise();
    newsStrip_ = strip;
    auto* slide = new QPropertyAnimation(strip, "geometry", strip);
    slide->setDuration(250);
    slide->setEndValue(shown);
    QPointer<talkmainViewController> self(this);
    // The strip is the connection's context, so one that is replaced before its slide ends never
    // starts the two-second wait.
    connect(slide, &QPropertyAnimation::finished, strip, [self] {
        QTimer::singleShot(2000, self, [self] {
            if (self)
                self->closeNewsNoti();
        });
    });
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void talkmainViewController::closeNewsNoti()
{
    plat::Label* strip = newsStrip_;
    // The strip may already have gone, for instance with the root view that holds it.
    if (!strip)
        return;
    auto* slide = new QPropertyAnimation(strip, "geometry", strip);
    slide->setDuration(250);
    slide->setEndValue(strip->geometry().translated(0, -kStatusBarHeight));
    slide->start(QAbstractAnimation::DeleteWhenStopped);
    // The strip goes without waiting for its slide to end.
    QTimer::singleShot(0, strip, [strip] { strip->deleteLater(); });
}

// ---- banner ----

void talkmainViewController::showBanner(const Imagelist& list)
{
    // An empty list would leave the pager without a picture: no banner.
    if (bannerClosed_ || list.msglist.isEmpty())
        return;
    // The three lists run in parallel: position i in each belongs to the same item, so every item
    // must add to all three.
    QStringList images;
    QStringList titles;
    QStringList links;
    for (const ImageItem& item : list.msglist) {
        images << item.msg_image;
        titles << item.msg_title;
        links << item.msg_url;
    }
    auto* banner = new EScrollerView(QRect(0, 0, 320, kBannerHeight), images, titles, links);
    banner->setDelegate(this);
    // The button is a child of the banner and goes with it. At x = 290 and 20 wide, it ends 10
    // short of the banner's 320.
    auto* close = new plat::Button(QRect(290, 10, 20, 20), banner);
    close->setImage(plat::Image::named(QStringLiteral("chat-index_error")));
    close->addTarget([this] { closrheader(); });
    banner_ = banner;
    tableView()->setTableHeaderView(banner);
    tableView()->reloadData();
}

void talkmainViewController::closrheader()
{
    // The flag is never cleared here, so a banner reply arriving later cannot bring the strip of
    // pictures back.
    bannerClosed_ = true;
    tableView()->setTableHeaderView(nullptr);
    // The pointer is dropped after the table has let go of the header, so nothing here can reach
    // the old banner.
    banner_ = nullptr;
    tableView()->reloadData();
}

void talkmainViewController::EScrollerViewDidClicked(const QString& link)
{
    auto* page = new inwebViewController();
    page->url = link;
    // The page gets its own navigation controller because it is presented over the tab rather than
    // pushed on its stack.
    presentViewController(new basenavigationViewController(page), true);
}
