#pragma once

#include "platform/ui/TableViewCell.h"

// A row of the personal-information page: the title at the left in a bold
// italic face, the value at the right, and a head image (circular) moved to
// the right edge when the row shows one.
class gerentablecellTableViewCell : public plat::TableViewCell {
    Q_OBJECT
public:
    explicit gerentablecellTableViewCell(const QString& reuseIdentifier);

protected:
    void layoutSubviews() override;
};
