#pragma once

#include "platform/ui/TableViewCell.h"

namespace plat {
class Label;
}

// A row of the about screen: a title at the left, a value at the right.
class AboutTableViewCell : public plat::TableViewCell {
    Q_OBJECT
public:
    AboutTableViewCell(plat::TableViewCellStyle style, const QString& reuseIdentifier);

    plat::Label* titleLable = nullptr;
    plat::Label* finalLable = nullptr;

protected:
    void layoutSubviews() override;
};
