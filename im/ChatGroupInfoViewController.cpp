/*
 * Shows one group's details in a two-section table and carries out the actions that end in leaving
 * its chat. The role in group_ decides which rows, footer button and actions are offered. Each
 * appearance starts a member fetch, whose reply fills members_ and redraws the table, or closes
 * the screen on failure. Deleting, dissolving and quitting first pass through confirm(), then
 * clean up local data through GroupRewrite and end in closeBothScreens(). Server callbacks hold
 * the screen only through a QPointer, so cleanup after a successful dissolve or quit runs even
 * when the screen is already gone.
 */
#include "im/ChatGroupInfoViewController.h"

#include "im/ChatGroupKeys.h"
#include "im/GroupMemberViewController.h"
#include "im/GroupReplies.h"
#include "im/GroupRewrite.h"
#include "im/GroupScreenLooks.h"
#include "im/IMServerManager.h"
#include "im/ImLog.h"
#include "im/IniviteMemberTableViewController.h"
#include "services/SpeHttpClicent.h"

#include "app/base/LoginUserUtil.h"
#include "app/screens/GlowboxHelper.h"
#include "app/screens/basenavigationViewController.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

namespace {

const QString kOwnerRole = QStringLiteral("1000");
const QString kMemberRole = QStringLiteral("1");

// Rows of section 1. The invitation comes last, so a row count of 2 drops it for anyone but the
// owner without shifting the other rows.
enum Row { MemberListRow = 0, DeleteMessagesRow = 1, InviteRow = 2 };

constexpr int kBadgeHeaderHeight = 150;
constexpr int kFooterHeight = 70;
constexpr qreal kNoHeight = 0.0001;

// Texts that outlive the screen go over the application's root.
QWidget* rootView()
{
    return plat::Window::keyWindow();
}

// Asks "确定" / "取消"; only "确定" runs `confirmed`.
void confirm(const QString& title, const QString& message, QObject* guard, std::function<void()> confirmed)
{
    // The alert can outlive the screen that asked. The callbacks passed in capture a raw `this`,
    // so they may run only while the guard object still exists.
    QPointer<QObject> alive(guard);
    plat::AlertView::show(title, message, QString(), {QStringLiteral("确定"), QStringLiteral("取消")},
                          [alive, confirmed = std::move(confirmed)](int index) {
                              // The index follows the button list above: 0 is "确定", 1 is "取消".
                              if (alive && index == 0)
                                  confirmed();
                          });
}

} // namespace

ChatGroupInfoViewController::ChatGroupInfoViewController(const ADTIMGroup& group) : group_(group) {}

// With a null `chat` the screen is created and returned but neither wrapped in a navigation stack
// nor presented.
ChatGroupInfoViewController* ChatGroupInfoViewController::presentFrom(plat::ViewController* chat,
                                                                      const ADTIMGroup& group)
{
    auto* screen = new ChatGroupInfoViewController(group);
    screen->opener_ = chat;
    if (chat)
        chat->presentViewController(new basenavigationViewController(screen), true);
    return screen;
}

// Exact text comparison on the role stored at construction. A role that is neither "1000" nor "1"
// makes both isOwner() and isMember() false: such a user sees two rows in section 1 and no footer
// button.
bool ChatGroupInfoViewController::isOwner() const
{
    return group_.m_strRole == kOwnerRole;
}

bool ChatGroupInfoViewController::isMember() const
{
    return group_.m_strRole == kMemberRole;
}

void ChatGroupInfoViewController::viewDidLoad()
{
    setTitle(group_.m_strGroupName);
    plat::View* page = view();
    page->setBackgroundColor(plat::Color::hex(0xefeff4));
    tableView_ = new plat::TableView(page->rect(), plat::TableViewStyle::Grouped, page);
    tableView_->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    navigationItem()->setLeftBarButtonItem(
        new plat::BarButtonItem(QStringLiteral("返回"), [this] { backBtnClicked(); }));
}

void ChatGroupInfoViewController::viewWillAppear(bool)
{
    // White text items on the app's blue bar, like its title.
    if (plat::NavigationController* stack = navigationController())
        stack->navigationBar()->setTintColor(plat::Color::white());
    // Runs on each appearance, so coming back from the member grid after a removal brings the
    // count up to date.
    reloadData();
    // Written again each time because both this screen and the member grid set the key to "NULL"
    // when they disappear.
    plat::UserDefaults::standard().setObject(group_.m_strId, GROUP_DISSOLVE_ALERT_KEY);
}

void ChatGroupInfoViewController::viewWillDisappear(bool)
{
    plat::UserDefaults::standard().setObject(QString::fromLatin1(kNoGroupOnDisplay), GROUP_DISSOLVE_ALERT_KEY);
}

void ChatGroupInfoViewController::backBtnClicked()
{
    // Dismissing the navigation stack takes down the screens in it together. Without a stack the
    // screen dismisses itself.
    plat::ViewController* stack = navigationController();
    (stack ? stack : this)->dismissViewControllerAnimated(true);
}

// Members ------------------------------------------------------------------

void ChatGroupInfoViewController::reloadData()
{
    // A fetch may still be running from an earlier call. Its spinner is hidden first, because
    // spinner_ can track only one.
    hideSpinner();
    spinner_ = plat::ProgressHUD::showHUDAddedTo(view(), true);
    spinner_->setRemoveFromSuperViewOnHide(true);
    // The number ties both callbacks to this request, so a slow reply to an older fetch can be
    // told apart from the newest one.
    const quint64 fetch = membersAsked_.ask();
    QPointer<ChatGroupInfoViewController> self(this);
    SpeHttpClicent::sharedClient().getGroupMemmberGroupId(
        group_.m_strId, isOwner(),
        [self, fetch](const QVariant& reply) {
            if (self)
                self->membersArrived(fetch, reply);
        },
        [self, fetch](const QVariant&, const plat::HttpError& error) {
            // Logged before the check on the screen, so the failure is recorded even if the screen
            // has been closed meanwhile.
            qCInfo(lcIm, "member fetch failed: %s", qPrintable(error.description));
            if (self)
                self->membersFailed(fetch);
        });
}

// Takes a reply only if its number is still the current one. A reply with a nonzero code is
// handled like a failed request, and members_ keeps its previous content in that case.
void ChatGroupInfoViewController::membersArrived(quint64 fetch, const QVariant& reply)
{
    if (!membersAsked_.answered(fetch))
        return;
    if (!GroupReplies::codeIsZero(reply)) {
        membersFailed(fetch);
        return;
    }
    members_ = GroupReplies::membersOf(reply);
    tableView_->reloadData();
    hideSpinner();
}

// A failed load closes the screen instead of leaving it open with an old or empty member list. An
// outdated failure is ignored, so it cannot close a screen that is waiting for a newer reply.
void ChatGroupInfoViewController::membersFailed(quint64 fetch)
{
    if (!membersAsked_.answered(fetch))
        return;
    hideSpinner();
    // The screen closes at once, so the text goes where it stays visible.
    GlowboxHelper::showMsg(QStringLiteral("加载失败"), rootView());
    backBtnClicked();
}

// Table --------------------------------------------------------------------

int ChatGroupInfoViewController::numberOfRowsInSection(plat::TableView*, int section)
{
    if (section == 0)
        return 1;
    // The owner gets member list, delete and invite; everyone else gets the first two.
    return isOwner() ? 3 : 2;
}

plat::TableViewCell* ChatGroupInfoViewController::cellForRowAtIndexPath(plat::TableView* table,
                                                                        const plat::IndexPath& indexPath)
{
    plat::TableViewCell* cell = table->dequeueReusableCellWithIdentifier(QStringLiteral("cell"));
    if (!cell) {
        cell = new plat::TableViewCell(plat::TableViewCellStyle::Value1, QStringLiteral("cell"));
        cell->detailTextLabel()->setFont(plat::Font::systemFont(13));
    }
    // Title, detail and accessory are worked out afresh and set on each call, since a reused cell
    // still carries what its former row showed. Rows without a detail therefore set an empty text.
    QString title;
    QString detail;
    bool opensScreen = true;
    if (indexPath.section == 0) {
        title = QStringLiteral("群组名称");
        detail = group_.m_strGroupName;
        opensScreen = false;
    } else if (indexPath.row == MemberListRow) {
        title = QStringLiteral("成员列表");
        // Counts the last list received: five members give "5人", and before the first reply it
        // reads "0人".
        detail = QStringLiteral("%1人").arg(members_.size());
    } else if (indexPath.row == DeleteMessagesRow) {
        title = QStringLiteral("删除消息");
        opensScreen = false;
    } else {
        title = QStringLiteral("邀请成员");
    }
    cell->textLabel()->setText(title);
    cell->detailTextLabel()->setText(detail);
    cell->setAccessoryType(opensScreen ? plat::TableViewCellAccessoryType::DisclosureIndicator
                                       : plat::TableViewCellAccessoryType::None);
    cell->setNeedsLayout();
    return cell;
}

qreal ChatGroupInfoViewController::heightForHeaderInSection(plat::TableView*, int section)
{
    return section == 0 ? kBadgeHeaderHeight : kNoHeight;
}

qreal ChatGroupInfoViewController::heightForFooterInSection(plat::TableView*, int section)
{
    // The 70 points are reserved in section 1 for any role, even when viewForFooterInSection()
    // returns no view.
    return section == 1 ? kFooterHeight : kNoHeight;
}

QWidget* ChatGroupInfoViewController::viewForHeaderInSection(plat::TableView* table, int section)
{
    if (section != 0)
        return nullptr;
    auto* header = new plat::View(QRect(0, 0, table->width(), kBadgeHeaderHeight));
    // Centres a 60 by 60 label: in a table 320 wide it starts at x = (320 - 60) / 2 = 130 and y =
    // (150 - 60) / 2 = 45. The corner radius of 30, half the side, turns the square into a circle.
    auto* badge = new plat::Label(QRect((table->width() - 60) / 2, (kBadgeHeaderHeight - 60) / 2, 60, 60), header);
    badge->setText(QStringLiteral("群组"));
    badge->setTextAlignment(Qt::AlignCenter);
    badge->setTextColor(plat::Color::white());
    badge->setFont(plat::Font::boldSystemFont(17));
    badge->setBackgroundColor(GroupScreenLooks::accentColor());
    badge->setCornerRadius(30);
    badge->setClipsToBounds(true);
    return header;
}

// Builds the single action button for the role. The chosen action is stored as the tag and also
// captured by the tap handler, so the title and what the tap asks for come from the same value.
QWidget* ChatGroupInfoViewController::viewForFooterInSection(plat::TableView* table, int section)
{
    if (section != 1 || (!isOwner() && !isMember()))
        return nullptr;
    auto* footer = new plat::View(QRect(0, 0, table->width(), kFooterHeight));
    // Leaves 10 on each side and centres vertically: in a table 320 wide the button is 300 wide
    // and starts at y = (70 - 40) / 2 = 15.
    auto* button = new plat::Button(QRect(10, (kFooterHeight - 40) / 2, table->width() - 20, 40), footer);
    const int action = isOwner() ? Dissolve : Quit;
    button->setTag(action);
    button->setTitle(action == Dissolve ? QStringLiteral("解散群组") : QStringLiteral("退出群组"));
    button->setTitleColor(plat::Color::white());
    button->titleLabel()->setFont(plat::Font::boldSystemFont(17));
    button->setBackgroundColor(GroupScreenLooks::accentColor());
    button->setCornerRadius(6);
    button->addTarget([this, action] { deleteCurrentGroup(action); });
    // Held in a QPointer, so footerButton() turns null once the footer and its button are
    // destroyed.
    footerButton_ = button;
    return footer;
}

void ChatGroupInfoViewController::didSelectRowAtIndexPath(plat::TableView* table, const plat::IndexPath& indexPath)
{
    table->deselectRowAtIndexPath(indexPath, true);
    if (indexPath.section != 1)
        return;
    plat::NavigationController* stack = navigationController();
    switch (indexPath.row) {
    case MemberListRow:
        if (stack) {
            auto* grid = new GroupMemberViewController();
            // Both fields are set before the push because the grid reads the role from `group`
            // when its view loads. A tap before the first reply hands over an empty list, and
            // later replies are not passed on to the grid.
            grid->group = group_;
            grid->membersArray = members_;
            stack->pushViewController(grid, true);
        }
        break;
    case DeleteMessagesRow:
        confirmDeleteMessages();
        break;
    case InviteRow:
        // The role is tested again here, so the row number alone never opens the invitation.
        if (stack && isOwner()) {
            auto* invitation = new IniviteMemberTableViewController();
            invitation->group = group_;
            stack->pushViewController(invitation, true);
        }
        break;
    default:
        break;
    }
}

// Actions ------------------------------------------------------------------

void ChatGroupInfoViewController::deleteCurrentGroup(int tag)
{
    if (tag == Dissolve && isOwner())
        confirm(QStringLiteral("解散群组"), QStringLiteral("确定解散群组？"), this, [this] { dissolve(); });
    else if (tag == Quit && isMember())
        confirm(QStringLiteral("退出群组"), QStringLiteral("确定退出群组？"), this, [this] { quit(); });
}

void ChatGroupInfoViewController::confirmDeleteMessages()
{
    confirm(QStringLiteral("删除该组消息"), QStringLiteral("删除该组消息？"), this, [this] { deleteMessages(); });
}

// Sends no request of its own to the server. Both screens close afterwards, since the chat
// underneath belongs to the group whose messages were just deleted.
void ChatGroupInfoViewController::deleteMessages()
{
    GroupRewrite::deleteMessagesOf(group_);
    closeBothScreens();
}

// Works in steps that must keep their order: server request, local cleanup, group list refresh,
// new IM login, closing. A refused request stops before the cleanup and leaves the screen open.
void ChatGroupInfoViewController::dissolve()
{
    QPointer<ChatGroupInfoViewController> self(this);
    // Copied so that the reply can still clean up the right group after the screen and its group_
    // are destroyed.
    const ADTIMGroup group = group_;
    SpeHttpClicent::sharedClient().deleteGroupWirhGroupId(
        group.m_strId,
        [self, group](const QVariant& reply) {
            if (!GroupReplies::valueIsSuccess(reply)) {
                if (self)
                    GlowboxHelper::showMsg(QStringLiteral("删除失败"), self->view());
                return;
            }
            // The group is gone on the server: nothing of it stays here, even
            // when the fresh group list below never arrives.
            GroupRewrite::forgetGroup(group);
            GlowboxHelper::showMsg(QStringLiteral("删除成功"), rootView());
            // The screen stays up until the refresh below answers. Freezing it keeps the user from
            // starting another action on a group that no longer exists.
            if (self)
                self->freeze();
            // The refresh result is ignored: login and closing follow whether or not the new list
            // came.
            GroupRewrite::refresh([self](bool) {
                IMServerManager::sharedInstance().loginIM();
                if (self)
                    self->closeBothScreens();
            });
        },
        [](const QVariant&, const plat::HttpError& error) {
            qCInfo(lcIm, "dissolving failed: %s", qPrintable(error.description));
        });
}

// Asks the server to take the logged-in user out of the group, with the same request the member
// grid uses to remove somebody else. Unlike dissolve(), it does not fetch the group list anew, so
// login and closing follow at once and no freeze is needed.
void ChatGroupInfoViewController::quit()
{
    QPointer<ChatGroupInfoViewController> self(this);
    const ADTIMGroup group = group_;
    SpeHttpClicent::sharedClient().exitGroupWithGroupId(
        group.m_strId, LoginUserUtil::userId(),
        [self, group](const QVariant& reply) {
            if (!GroupReplies::codeIsZero(reply))
                return;
            GroupRewrite::forgetGroup(group);
            GlowboxHelper::showMsg(QStringLiteral("操作成功"), rootView());
            IMServerManager::sharedInstance().loginIM();
            if (self)
                self->closeBothScreens();
        },
        [](const QVariant&, const plat::HttpError& error) {
            qCInfo(lcIm, "quitting failed: %s", qPrintable(error.description));
        });
}

// The stack's view is blocked as well, because the back button sits in the navigation bar and not
// in this screen's own view. Nothing here turns touches back on, so call it only when closing is
// certain to follow.
void ChatGroupInfoViewController::freeze()
{
    view()->setUserInteractionEnabled(false);
    if (plat::NavigationController* stack = navigationController())
        stack->view()->setUserInteractionEnabled(false);
}

void ChatGroupInfoViewController::closeBothScreens()
{
    plat::ViewController* stack = navigationController();
    if (!stack)
        stack = this;
    // Read before the dismissal, which undoes the link to the presenter. Both are weak, as either
    // screen may be destroyed while the closing animation runs.
    QPointer<plat::ViewController> presenter = stack->presentingViewController();
    QPointer<plat::ViewController> opener = opener_;
    stack->dismissViewControllerAnimated(true, [presenter, opener] {
        if (!presenter)
            return;
        plat::Window* window = plat::Window::keyWindow();
        // A tab bar controller or the window's root screen is the frame of the whole app and must
        // not be dismissed.
        const bool isTabFrame = qobject_cast<plat::TabBarController*>(presenter.data())
                                || (window && window->rootViewController() == presenter.data());
        // The chat was itself presented over another screen, so a second dismissal removes it.
        if (!isTabFrame && presenter->presentingViewController()) {
            presenter->dismissViewControllerAnimated(true);
            return;
        }
        // The chat was pushed inside a tab: back to the screen it was
        // opened from, the tab frame stays.
        if (opener) {
            plat::NavigationController* nav = opener->navigationController();
            // Pops only if the chat is still on top and has a screen below it. With list and chat
            // on the stack the size is 2 and the list returns; with the chat alone nothing
            // happens.
            if (nav && nav->topViewController() == opener && nav->viewControllers().size() > 1)
                nav->popViewControllerAnimated(true);
        }
    });
}

// May be called at any time: spinner_ is null before the first fetch and again once a hidden
// spinner has been destroyed.
void ChatGroupInfoViewController::hideSpinner()
{
    if (spinner_)
        spinner_->hide(true);
}
