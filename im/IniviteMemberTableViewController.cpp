/*
 * Loads the users who can be invited to a group, lists them, and sends an invitation when a row's
 * button is tapped. viewWillAppear starts the fetch, so `group` has to be set before the screen
 * appears. Both outcomes of the fetch end in candidatesArrived, which fills memberList and reloads
 * the table. A tap goes through iniviteMember to the server, and on success invited takes the user
 * out of memberList again. The table reads its rows straight from memberList, so the list is
 * changed first and the table told afterwards.
 */
#include "im/IniviteMemberTableViewController.h"

#include "im/GroupReplies.h"
#include "im/GroupScreenLooks.h"
#include "im/ImLog.h"
#include "services/SpeHttpClicent.h"

#include "app/base/LoginUserUtil.h"
#include "app/screens/GlowboxHelper.h"

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RemoteImageView.h"

#include <QUrl>

namespace {

const QString kRow = QStringLiteral("cell");
// Has to equal the 60 that heightForRowAtIndexPath returns in the header, because the name label
// is made this high to fill the row.
constexpr int kRowHeight = 60;
constexpr int kAvatar = 50;

} // namespace

IniviteMemberTableViewController::IniviteMemberTableViewController() = default;

void IniviteMemberTableViewController::viewDidLoad()
{
    plat::View* page = view();
    const QColor background = plat::Color::hex(0xfafdf7);
    page->setBackgroundColor(background);
    tableView_ = new plat::TableView(page->rect(), plat::TableViewStyle::Plain, page);
    tableView_->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
    tableView_->setBackgroundColor(background);
    // An empty footer: no separator lines below the last row.
    auto* footer = new plat::View(QRect(0, 0, page->width(), 1));
    footer->setBackgroundColor(background);
    tableView_->setTableFooterView(footer);
    // Rows are not selectable; the invite button inside a row is what reacts to a tap.
    tableView_->setAllowsSelection(false);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
}

void IniviteMemberTableViewController::viewWillAppear(bool)
{
    reloadData();
}

void IniviteMemberTableViewController::showSpinner()
{
    // spinner_ remembers a single HUD, so one still showing is hidden before its pointer is
    // overwritten. Otherwise nothing could hide it any more.
    hideSpinner();
    spinner_ = plat::ProgressHUD::showHUDAddedTo(view(), true);
    spinner_->setRemoveFromSuperViewOnHide(true);
}

void IniviteMemberTableViewController::hideSpinner()
{
    if (spinner_)
        spinner_->hide(true);
}

void IniviteMemberTableViewController::showText(const QString& text, double seconds)
{
    GlowboxHelper::showMsg(text, view(), seconds);
}

// Candidates ---------------------------------------------------------------

void IniviteMemberTableViewController::reloadData()
{
    showSpinner();
    // The number identifies this fetch. It travels with both callbacks so that candidatesArrived
    // can tell an outdated answer from the newest one.
    const quint64 fetch = membersAsked_.ask();
    // The reply may come after the screen is gone; the QPointer is then null and the callbacks do
    // nothing with it.
    QPointer<IniviteMemberTableViewController> self(this);
    SpeHttpClicent::sharedClient().getCanInviteUsersWithGroupId(
        group.m_strId,
        [self, fetch](const QVariant& reply) {
            if (self)
                self->candidatesArrived(fetch, reply);
        },
        [self, fetch](const QVariant&, const plat::HttpError& error) {
            qCInfo(lcIm, "candidate fetch failed: %s", qPrintable(error.description));
            if (self)
                self->candidatesArrived(fetch, QVariant());
        });
}

void IniviteMemberTableViewController::candidatesArrived(quint64 fetch, const QVariant& reply)
{
    // An outdated answer is dropped before the spinner is touched, because the spinner then
    // belongs to the newer fetch, which is still running.
    if (!membersAsked_.answered(fetch))
        return;
    hideSpinner();
    if (!GroupReplies::codeIsZero(reply)) {
        // The rows shown before stay.
        showText(QStringLiteral("加载失败"), GroupScreenLooks::kShortTextSeconds);
        return;
    }
    memberList = GroupReplies::membersOf(reply);
    tableView_->reloadData();
}

// Rows ---------------------------------------------------------------------

int IniviteMemberTableViewController::numberOfRowsInSection(plat::TableView*, int)
{
    return int(memberList.size());
}

plat::TableViewCell* IniviteMemberTableViewController::cellForRowAtIndexPath(plat::TableView* table,
                                                                             const plat::IndexPath& indexPath)
{
    plat::TableViewCell* cell = table->dequeueReusableCellWithIdentifier(kRow);
    if (!cell)
        cell = new plat::TableViewCell(plat::TableViewCellStyle::Default, kRow);
    // A reused row is emptied of its former contents.
    for (QWidget* old : cell->contentView()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // The cell's own text label and image view stay, since the cell owns and reuses them. The
        // rest was added by an earlier call of this method and would otherwise show through under
        // the new contents.
        if (old != cell->textLabel() && old != cell->imageView()) {
            // deleteLater removes the widget only once control is back in the event loop, so it is
            // hidden now to disappear at once.
            old->hide();
            old->deleteLater();
        }
    }
    cell->setSelectionStyle(plat::TableViewCellSelectionStyle::None);
    const GroupMember& candidate = memberList.at(indexPath.row);
    plat::View* content = cell->contentView();

    auto* avatar = new plat::RemoteImageView(content);
    avatar->setFrame(QRect(10, 5, kAvatar, kAvatar));
    avatar->setBackgroundColor(plat::Color::lightGray());
    avatar->setCornerRadius(kAvatar / 2.0);
    avatar->setClipsToBounds(true);
    avatar->setPlaceholderImage(plat::Image::named(QStringLiteral("avatar_0.png")));
    avatar->setImageURL(QUrl(LoginUserUtil::imageOfUserWith(candidate.m_userid)));

    // QRect::right() is left + width - 1, hence the + 1. The avatar spans 10 to 59, so the name
    // starts at 59 + 1 + 10 = 70, and by the same sum the button starts at 210.
    const int nameLeft = avatar->frame().right() + 1 + 10;
    auto* name = new plat::Label(QRect(nameLeft, 0, 130, kRowHeight), content);
    name->setText(candidate.m_name);
    name->setFont(plat::Font::systemFont(15));

    const int buttonLeft = name->frame().right() + 1 + 10;
    // The button takes what is left of the row up to a margin of 10: in a table 375 wide that is
    // 375 - 10 - 210 = 155.
    auto* invite = new plat::Button(QRect(buttonLeft, 15, table->width() - 10 - buttonLeft, 30), content);
    invite->setTitle(QStringLiteral("邀请加入"));
    invite->setTitleColor(plat::Color::white());
    invite->titleLabel()->setFont(plat::Font::systemFont(14));
    invite->setBackgroundColor(GroupScreenLooks::accentColor());
    invite->setCornerRadius(10);
    // The tag is the row number at the time the cell is filled. It goes stale when a row above is
    // removed, which is why invited reloads the whole table.
    invite->setTag(indexPath.row);
    invite->addTarget([this, invite] { iniviteMember(invite->tag()); });
    for (QWidget* made : {static_cast<QWidget*>(avatar), static_cast<QWidget*>(name), static_cast<QWidget*>(invite)})
        made->show();
    return cell;
}

// Invitation ---------------------------------------------------------------

void IniviteMemberTableViewController::iniviteMember(int tag)
{
    // The tag comes from a button and memberList may have shrunk since that row was drawn, so a
    // row that no longer exists is ignored.
    if (tag < 0 || tag >= memberList.size())
        return;
    const GroupMember candidate = memberList.at(tag);
    showSpinner();
    QPointer<IniviteMemberTableViewController> self(this);
    // The user id is captured rather than the row number, because a refresh or another invitation
    // can move the rows before the reply arrives.
    const QString userId = candidate.m_userid;
    SpeHttpClicent::sharedClient().iniviteUserInGroupWithGroupId(
        candidate.m_groupid, candidate.m_userid, candidate.m_name.isEmpty() ? QStringLiteral(" ") : candidate.m_name,
        [self, userId](const QVariant& reply) {
            if (self)
                self->invited(userId, reply);
        },
        [self](const QVariant&, const plat::HttpError& error) {
            qCInfo(lcIm, "invitation failed: %s", qPrintable(error.description));
            if (!self)
                return;
            self->hideSpinner();
            self->showText(QStringLiteral("操作失败"), GroupScreenLooks::kShortTextSeconds);
        });
}

void IniviteMemberTableViewController::invited(const QString& userId, const QVariant& reply)
{
    hideSpinner();
    if (!GroupReplies::codeTextIsZero(reply)) {
        showText(QStringLiteral("操作失败"), GroupScreenLooks::kInvitationTextSeconds);
        return;
    }
    showText(GroupReplies::valueText(reply), GroupScreenLooks::kInvitationTextSeconds);
    // The row of the invited user goes, wherever it is now.
    for (qsizetype i = 0; i < memberList.size(); ++i) {
        if (memberList.at(i).m_userid == userId) {
            // The list shrinks before the table is told, so that numberOfRowsInSection already
            // gives the new count when the table asks.
            memberList.removeAt(i);
            tableView_->deleteRowsAtIndexPaths({plat::IndexPath{0, int(i)}}, plat::TableViewRowAnimation::Fade);
            break;
        }
    }
    // Refills the remaining rows so their buttons get new tags: after row 2 goes, the former row 3
    // sits at 2 but would still carry tag 3. If a refresh has already dropped the user, the loop
    // finds nothing and this reload is all that happens.
    tableView_->reloadData();
}
