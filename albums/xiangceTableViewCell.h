#pragma once

#include "platform/ui/TableViewCell.h"

namespace plat {
class RemoteImageView;
}

// An album row: the cover on the left, the album's name and creator beside
// it, and the number of photos under them.
class xiangceTableViewCell : public plat::TableViewCell {
    Q_OBJECT
public:
    explicit xiangceTableViewCell(const QString& reuseIdentifier);

    plat::RemoteImageView* cover() const { return cover_; }
    plat::Label* countLabel() const { return countLabel_; }

protected:
    void layoutSubviews() override;

private:
    plat::RemoteImageView* cover_ = nullptr;
    plat::Label* countLabel_ = nullptr;
};
