#pragma once

#include "platform/ui/TableViewCell.h"

namespace plat {
class Label;
}

// A row of a sent message's delivery list: the recipient on the left and
// "发送成功" in grey on the right.
class DetailParentTableViewCell : public plat::TableViewCell {
    Q_OBJECT
public:
    DetailParentTableViewCell(plat::TableViewCellStyle style, const QString& reuseIdentifier);

    plat::Label* timeLable = nullptr;
    plat::Label* sendLable = nullptr;

private:
    void CreatCell();
};
