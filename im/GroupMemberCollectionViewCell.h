#pragma once

#include "services/GroupMember.h"

#include "platform/ui/CollectionView.h"

#include <QPointer>

namespace plat {
class Button;
class ImageView;
class Label;
class RemoteImageView;
} // namespace plat

// Who carries out a removal asked for on a tile.
class GroupMemberCollectionViewCellDelegate {
public:
    virtual ~GroupMemberCollectionViewCellDelegate() = default;
    virtual void onExiteGroupWithMember(const GroupMember& member) = 0;
};

// One member of the grid: the round avatar, the name on an accent strip, the
// owner mark over the avatar and the removal badge at its top left (both
// hidden unless the grid shows them).
class GroupMemberCollectionViewCell : public plat::CollectionViewCell {
    Q_OBJECT
public:
    GroupMemberCollectionViewCell();

    // Shows `member` (name and avatar).
    void loadData();
    // The removal badge: asks "删除用户？" and tells the delegate on "确定".
    void deleteButtonClicked();

    GroupMember member;
    GroupMemberCollectionViewCellDelegate* delegate = nullptr;
    plat::RemoteImageView* imageView = nullptr;
    plat::Label* nameLabel = nullptr;
    plat::Button* deleteButton = nullptr;
    plat::ImageView* ownerImageView = nullptr;
};
