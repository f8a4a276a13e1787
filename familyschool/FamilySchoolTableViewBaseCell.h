#pragma once

#include "familyschool/SMSMsg.h"

#include "platform/ui/TableViewCell.h"

namespace plat {
class ImageView;
class Label;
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
};
