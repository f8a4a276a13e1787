#pragma once

#include "platform/ui/TableViewCell.h"

namespace plat {
class Label;
}

// A row of a message box: a grey line on the left (time or sender), a grey
// line on the right that the box moves where it needs it, and the message
// text below in black.
class ShowChatTableViewCell : public plat::TableViewCell {
    Q_OBJECT
public:
    static constexpr char ReuseIdentifier[] = "Cell222";

    ShowChatTableViewCell(plat::TableViewCellStyle style, const QString& reuseIdentifier);

    plat::Label* timeLable = nullptr;
    plat::Label* sendLable = nullptr;
    plat::Label* contentLable = nullptr;

private:
    void CreatCell();
};
