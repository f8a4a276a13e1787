#pragma once

#include "familyschool/SMSMsg.h"

#include "platform/ui/TableViewCell.h"

namespace plat {
class ImageView;
class Label;
class TableView;
} // namespace plat

// A row of the messages-tab list and of the message search: the name (the
// receivers for the sent box, else the sender) with the time at its right,
// the text below, a separator line under it. Its height follows the
// measured name and text.
class FamilySchoolTableViewBaseCell : public plat::TableViewCell {
    Q_OBJECT
public:
    static constexpr int SentBox = 1;

    FamilySchoolTableViewBaseCell(plat::TableViewCellStyle style, const QString& reuseIdentifier);

    plat::Label* titleLabel = nullptr;
    plat::Label* timeLabel = nullptr;
    plat::Label* contentLabel = nullptr;
    plat::ImageView* separator = nullptr;

    // Fills the row from a message of a box (`SentBox` for the sent box).
    void setValueDataWith(const SMSMsg& msg, int type);

    // The row's height for a message: the name fitted to 200, plus 20, plus
    // the text fitted to 255, plus the gap that holds the separator.
    static int heightFor(const SMSMsg& msg, int type);
    static QString nameOf(const SMSMsg& msg, int type);

    // The lists' two kinds of row, reused from the table: a message's row,
    // and the last row that holds the load-more spinner and, while more
    // pages may follow, "点击加载更多".
    static FamilySchoolTableViewBaseCell* messageRow(plat::TableView* table, const SMSMsg& msg, int type);
    static plat::TableViewCell* loadMoreRow(plat::TableView* table, QWidget* spinner, bool more);
};
