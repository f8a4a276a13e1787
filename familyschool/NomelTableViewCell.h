#pragma once

#include "platform/ui/TableViewCell.h"

namespace plat {
class ImageView;
class Label;
} // namespace plat

// The row of the family-number lists: the name over the number, with a
// round badge holding the row number at the right; the menu rows and the
// add row of the older family-school screen use its other views.
class NomelTableViewCell : public plat::TableViewCell {
    Q_OBJECT
public:
    NomelTableViewCell(plat::TableViewCellStyle style, const QString& reuseIdentifier);

    plat::ImageView* titleImage = nullptr;
    plat::Label* titleLable = nullptr;
    plat::Label* NumtitleLable = nullptr;
    plat::Label* NumNameLable = nullptr;
    plat::Label* NumTelLable = nullptr;
    plat::ImageView* NumImage = nullptr;
    plat::ImageView* NumTelLableImage = nullptr;
    plat::Label* NumTelLableImageLabel = nullptr;

private:
    void CreatCell();
};
