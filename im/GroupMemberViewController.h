#pragma once

#include "im/GroupMemberCollectionViewCell.h"
#include "services/ADTIMGroup.h"
#include "services/GroupMember.h"

#include "platform/ui/CollectionView.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <QPointer>

namespace plat {
class ProgressHUD;
}

// The members of one chat group as a grid of tiles, as the information
// screen fetched them (this screen fetches nothing). The owner (group role
// "1000") removes any member but themselves from here; the grid follows.
class GroupMemberViewController : public plat::ViewController,
                                  public plat::CollectionViewDataSource,
                                  public plat::CollectionViewDelegate,
                                  public GroupMemberCollectionViewCellDelegate {
    Q_OBJECT
public:
    GroupMemberViewController();

    ADTIMGroup group;
    // The members on display; set before the screen is shown.
    QList<GroupMember> membersArray;
    bool isGroupOwner = false;
    plat::CollectionView* collectionView = nullptr;

    // Removes a member through the server (on the member's behalf, the
    // group's quit command); a spinner covers the screen meanwhile.
    void onExiteGroupWithMember(const GroupMember& member) override;

    int numberOfItemsInSection(plat::CollectionView* collectionView, int section) override;
    plat::CollectionViewCell* cellForItemAtIndexPath(plat::CollectionView* collectionView,
                                                     const plat::IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void removed(const GroupMember& member, const QVariant& reply);
    void removalFailed();
    void hideSpinner();

    QPointer<plat::ProgressHUD> spinner_;
};
