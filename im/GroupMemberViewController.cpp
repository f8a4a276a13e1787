/*
 * Shows a group's members as a grid of tiles and lets the owner remove them one at a time. The
 * caller sets `group` and `membersArray` before the view loads. A confirmed tile comes back
 * through onExiteGroupWithMember(), which asks the server; only an accepted reply takes the member
 * out of `membersArray` and the grid. Callbacks go through a weak pointer and do nothing to a
 * screen that has closed.
 */
#include "im/GroupMemberViewController.h"

#include "im/ChatGroupKeys.h"
#include "im/GroupReplies.h"
#include "im/GroupScreenLooks.h"
#include "im/ImLog.h"
#include "services/SpeHttpClicent.h"

#include "app/screens/GlowboxHelper.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ProgressHUD.h"

#include <QPointer>

namespace {

const QString kOwnerRole = QStringLiteral("1000");
const QString kTile = QStringLiteral("cell");

} // namespace

GroupMemberViewController::GroupMemberViewController() = default;

void GroupMemberViewController::viewDidLoad()
{
    // Worked out once, when the view loads; a role changed in `group` later has no effect on who
    // may remove members.
    isGroupOwner = group.m_strRole == kOwnerRole;
    plat::View* page = view();
    page->setBackgroundColor(plat::Color::hex(0xfafdf7));
    plat::CollectionViewFlowLayout layout;
    // Tiles touch each other, with a margin of 10 around them all: a grid 320 wide has 300 left
    // and fits three per line.
    layout.itemSize = QSize(100, 100);
    layout.minimumLineSpacing = 0;
    layout.minimumInteritemSpacing = 0;
    layout.sectionInset = {10, 10, 10, 10};
    collectionView = new plat::CollectionView(page->rect(), layout, page);
    collectionView->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
    collectionView->setBackgroundColor(plat::Color::hex(0xfafdf7));
    collectionView->registerCellFactory(kTile, [] { return new GroupMemberCollectionViewCell; });
    collectionView->setDataSource(this);
    collectionView->setDelegate(this);
}

void GroupMemberViewController::viewWillAppear(bool)
{
    plat::UserDefaults::standard().setObject(group.m_strId, GROUP_DISSOLVE_ALERT_KEY);
}

void GroupMemberViewController::viewWillDisappear(bool)
{
    // Marks that no group is on display, so the key does not keep naming this group after the
    // screen has gone.
    plat::UserDefaults::standard().setObject(QString::fromLatin1(kNoGroupOnDisplay), GROUP_DISSOLVE_ALERT_KEY);
}

int GroupMemberViewController::numberOfItemsInSection(plat::CollectionView*, int)
{
    return int(membersArray.size());
}

plat::CollectionViewCell* GroupMemberViewController::cellForItemAtIndexPath(plat::CollectionView* grid,
                                                                            const plat::IndexPath& indexPath)
{
    // The cast relies on kTile being registered in viewDidLoad() with a factory that makes exactly
    // this class.
    auto* tile =
        static_cast<GroupMemberCollectionViewCell*>(grid->dequeueReusableCellWithReuseIdentifier(kTile, indexPath));
    tile->delegate = this;
    // Must come before loadData(), which reads the name and user id from it.
    tile->member = membersArray.at(indexPath.row);
    tile->loadData();
    const bool ownersTile = tile->member.m_role == kOwnerRole;
    // Both marks are set to shown or hidden each time, since a reused tile may come from the owner
    // or from a plain member. The owner's own tile never gets the badge.
    tile->deleteButton->setVisible(isGroupOwner && !ownersTile);
    tile->ownerImageView->setVisible(ownersTile);
    tile->setBackgroundColor(Qt::transparent);
    return tile;
}

void GroupMemberViewController::onExiteGroupWithMember(const GroupMember& member)
{
    // Only the owner is offered removal, and never of the owner.
    if (!isGroupOwner || member.m_role == kOwnerRole)
        return;
    // Clears the spinner of a removal still under way, so that spinner_ always refers to the one
    // on display.
    hideSpinner();
    spinner_ = plat::ProgressHUD::showHUDAddedTo(view(), true);
    spinner_->setRemoveFromSuperViewOnHide(true);
    QPointer<GroupMemberViewController> self(this);
    SpeHttpClicent::sharedClient().exitGroupWithGroupId(
        group.m_strId, member.m_userid,
        [self, member](const QVariant& reply) {
            if (self)
                self->removed(member, reply);
        },
        [self](const QVariant&, const plat::HttpError& error) {
            qCInfo(lcIm, "member removal failed: %s", qPrintable(error.description));
            if (self)
                self->removalFailed();
        });
}

// Changes the list only after the server has agreed; any other code goes to removalFailed() with
// the list untouched.
void GroupMemberViewController::removed(const GroupMember& member, const QVariant& reply)
{
    if (!GroupReplies::codeTextIsZero(reply)) {
        removalFailed();
        return;
    }
    GlowboxHelper::showMsg(QStringLiteral("操作成功"), view());
    // Looked up again by user id, because an earlier removal may have shifted the positions since
    // the request was sent. If the member is no longer listed, index stays -1 and the grid is only
    // reloaded.
    qsizetype index = -1;
    for (qsizetype i = 0; i < membersArray.size(); ++i) {
        if (membersArray.at(i).m_userid == member.m_userid) {
            index = i;
            break;
        }
    }
    if (index >= 0) {
        // The array shrinks first, so the item count the grid asks for already matches the
        // deletion. Removing index 2 of five members leaves four, and the former index 3 moves to
        // 2.
        membersArray.removeAt(index);
        collectionView->deleteItemsAtIndexPaths({plat::IndexPath{0, int(index)}});
    }
    collectionView->reloadData();
    hideSpinner();
}

// Shared by failed requests and refused replies. The member stays in the grid, so the owner can
// try again.
void GroupMemberViewController::removalFailed()
{
    hideSpinner();
    GlowboxHelper::showMsg(QStringLiteral("操作失败"), view(), GroupScreenLooks::kShortTextSeconds);
}

void GroupMemberViewController::hideSpinner()
{
    // The pointer is empty before the first removal and after a hidden spinner is destroyed.
    if (spinner_)
        spinner_->hide(true);
}
