#pragma once

#include "platform/ui/TableViewCell.h"

namespace plat {
class Label;
}

// One entry of a content-server list: a one-line title over the list's row
// picture.
class ServiceTableViewCell : public plat::TableViewCell {
    Q_OBJECT
public:
    ServiceTableViewCell(plat::TableViewCellStyle style, const QString& reuseIdentifier);

    plat::Label* titleLable = nullptr;

protected:
    void layoutSubviews() override;

private:
    plat::ImageView* background_ = nullptr;
};
