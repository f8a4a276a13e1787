/*
 * Lays out one member tile and reports a confirmed removal to its delegate. The grid fills
 * `member` and `delegate`, calls loadData(), and decides itself whether the owner mark and the
 * badge are visible. The tile never contacts the server or changes the member list.
 */
#include "im/GroupMemberCollectionViewCell.h"

#include "im/GroupScreenLooks.h"

#include "app/base/LoginUserUtil.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/RemoteImageView.h"

#include <QUrl>

namespace {
constexpr int kAvatar = 60;
} // namespace

GroupMemberCollectionViewCell::GroupMemberCollectionViewCell()
{
    setBackgroundColor(Qt::transparent);
    plat::View* content = contentView();
    imageView = new plat::RemoteImageView(content);
    // In the grid's tiles, 100 wide, this leaves 20 on either side of the 60-wide avatar.
    imageView->setFrame(QRect(20, 10, kAvatar, kAvatar));
    imageView->setBackgroundColor(plat::Color::lightGray());
    imageView->setCornerRadius(kAvatar / 2.0);
    imageView->setClipsToBounds(true);
    imageView->setPlaceholderImage(plat::Image::named(QStringLiteral("avatar_0.png")));

    // Created after the avatar with the same frame, so it is drawn on top of it.
    ownerImageView = new plat::ImageView(content);
    ownerImageView->setFrame(imageView->frame());
    ownerImageView->setImage(plat::Image::named(QStringLiteral("group_master")));
    ownerImageView->hide();

    // QRect::bottom() is the last row inside the frame, 10 + 60 - 1 = 69, hence the + 1. Another
    // 10 of spacing puts the label at y = 80, and its height of 15 ends it at 95, inside a tile
    // 100 high.
    nameLabel = new plat::Label(QRect(10, imageView->frame().bottom() + 1 + 10, 80, 15), content);
    nameLabel->setTextAlignment(Qt::AlignCenter);
    nameLabel->setTextColor(plat::Color::white());
    nameLabel->setFont(plat::Font::systemFont(11));
    nameLabel->setBackgroundColor(GroupScreenLooks::accentColor());
    nameLabel->setCornerRadius(5);
    nameLabel->setClipsToBounds(true);

    deleteButton = new plat::Button(QRect(15, 5, 20, 20), content);
    deleteButton->setImage(plat::Image::named(QStringLiteral("delete")));
    deleteButton->addTarget([this] { deleteButtonClicked(); });
    deleteButton->hide();
}

// Expects `member` to be set first. It leaves the badge and the owner mark alone, so a reused tile
// needs those set separately.
void GroupMemberCollectionViewCell::loadData()
{
    nameLabel->setText(member.m_name);
    imageView->setImageURL(QUrl(LoginUserUtil::imageOfUserWith(member.m_userid)));
}

void GroupMemberCollectionViewCell::deleteButtonClicked()
{
    QPointer<GroupMemberCollectionViewCell> self(this);
    plat::AlertView::show(QStringLiteral("删除用户？"), QString(), QString(),
                          {QStringLiteral("确定"), QStringLiteral("取消")}, [self](int index) {
                              // The tile may be destroyed while the alert is open, and a tile
                              // without a delegate ignores the answer.
                              if (self && index == 0 && self->delegate)
                                  self->delegate->onExiteGroupWithMember(self->member);
                          });
}
