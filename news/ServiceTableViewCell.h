#pragma once

#include "platform/ui/TableViewCell.h"

namespace plat {
class ImageView;
class Label;
} // namespace plat

// One entry of a content-server list: its title on the row picture. The
// views are placed once, for the width a new cell has, and keep their
// places.
class ServiceTableViewCell : public plat::TableViewCell {
    Q_OBJECT
public:
    ServiceTableViewCell(plat::TableViewCellStyle style, const QString& reuseIdentifier);

    // A row of a notice list: the title on the row picture, no selection.
    static ServiceTableViewCell* titled(const QString& title, const QString& reuseIdentifier);

    plat::ImageView* BgImage = nullptr;
    plat::Label* titleLable = nullptr;

private:
    void CreatCell();
};
