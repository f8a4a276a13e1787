#pragma once

#include "platform/ui/TableViewCell.h"

namespace plat {
class ImageView;
class Label;
} // namespace plat

// The header row of the personal page: the head image, the name and the
// account line.
class EditHeaderTableViewCell : public plat::TableViewCell {
    Q_OBJECT
public:
    EditHeaderTableViewCell(plat::TableViewCellStyle style, const QString& reuseIdentifier);

    plat::ImageView* titleImage = nullptr;
    plat::Label* titleLable = nullptr;
    plat::Label* zhanghaoLabel = nullptr;
};
