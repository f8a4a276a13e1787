#pragma once

#include "services/AlbumRecords.h"

#include "platform/ui/TableViewCell.h"

namespace plat {
class ImageView;
class Label;
} // namespace plat

// A fixed row of the messages tab (news, service notices): a picture, a
// heading and a dot while something is unread; the count is never shown.
class MessageTableViewCell : public plat::TableViewCell {
    Q_OBJECT
public:
    explicit MessageTableViewCell(const QString& reuseIdentifier = QString());

    // Any number above 0 shows the dot, 0 hides it.
    unsigned badgeNumber() const { return badgeNumber_; }
    void setBadgeNumber(unsigned number);

    // The row as a photo comment: its text in the message label, as tall as
    // the comment's measured height allows (calculateHeight() first).
    void setValueDataWith(const PTopicItem& item);

    plat::ImageView* avatorImageView = nullptr;
    plat::Label* name = nullptr;
    plat::Label* NewName = nullptr;
    plat::Label* message = nullptr;
    plat::Label* time = nullptr;
    plat::Label* ptime = nullptr;
    plat::ImageView* badgeImageView = nullptr;
    plat::Label* badgeLabel = nullptr;

protected:
    void layoutSubviews() override;

private:
    unsigned badgeNumber_ = 0;
};
