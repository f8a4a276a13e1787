/*
 * Measures and lays out message rows and hands tables reusable cells for messages and for the
 * load-more row. heightFor computes a row's height without a cell, while setValueDataWith places
 * the labels in one; both rely on the same fonts, widths and gaps, so a change to either has to be
 * matched in the other. messageRow refills the cell on each call, so a reused one shows nothing of
 * its earlier message.
 */
#include "familyschool/FamilySchoolTableViewBaseCell.h"

#include "app/base/FontSizeUtil.h"

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

#include <cmath>

namespace {

constexpr int kNameWidth = 200;
constexpr int kContentWidth = 255;
constexpr int kBottomGap = 10;

QFont nameFont()
{
    return plat::Font::systemFont(15);
}

QFont contentFont()
{
    return plat::Font::systemFont(16);
}

// Rounds up, so a measured 17.2 becomes 18 and the last line is not cut off by a fraction.
int fittedHeight(const QString& text, const QFont& font, int width)
{
    return int(std::ceil(FontSizeUtil::sizeOfString(text, font, width).height()));
}

} // namespace

FamilySchoolTableViewBaseCell::FamilySchoolTableViewBaseCell(plat::TableViewCellStyle style,
                                                             const QString& reuseIdentifier)
    : plat::TableViewCell(style, reuseIdentifier)
{
    // These frames are only starting values; setValueDataWith moves the labels and the separator
    // to fit each message.
    setFrame(QRect(0, 0, 320, 60));
    setSelectionStyle(plat::TableViewCellSelectionStyle::None);

    titleLabel = new plat::Label(QRect(15, 10, kNameWidth, 20), contentView());
    titleLabel->setTextColor(plat::Color::rgb(30, 110, 200));
    titleLabel->setFont(nameFont());
    titleLabel->setNumberOfLines(0);
    titleLabel->setLineBreakMode(plat::Label::LineBreakMode::CharWrapping);

    timeLabel = new plat::Label(QRect(225, 15, 85, 20), contentView());
    timeLabel->setFont(plat::Font::systemFont(11));
    timeLabel->setTextColor(plat::Color::rgb(153, 102, 51));
    timeLabel->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);

    contentLabel = new plat::Label(QRect(15, 40, kContentWidth, 20), contentView());
    contentLabel->setFont(contentFont());
    contentLabel->setNumberOfLines(0);
    contentLabel->setLineBreakMode(plat::Label::LineBreakMode::CharWrapping);

    separator = new plat::ImageView(QRect(1, 59, 318, 1), contentView());
    separator->setImage(plat::Image::named(QStringLiteral("list_bg")));
}

// Any type other than SentBox counts as a received box and gives the sender.
QString FamilySchoolTableViewBaseCell::nameOf(const SMSMsg& msg, int type)
{
    return type == SentBox ? msg.receiver : msg.sendername;
}

int FamilySchoolTableViewBaseCell::heightFor(const SMSMsg& msg, int type)
{
    // The name and the text with their gaps, and room under the text for
    // the separator line.
    return fittedHeight(nameOf(msg, type), nameFont(), kNameWidth) + 20
           + fittedHeight(msg.content, contentFont(), kContentWidth) + kBottomGap;
}

void FamilySchoolTableViewBaseCell::setValueDataWith(const SMSMsg& msg, int type)
{
    const QString name = nameOf(msg, type);
    const QSizeF nameSize = FontSizeUtil::sizeOfString(name, nameFont(), kNameWidth);
    titleLabel->setText(name);
    titleLabel->setFrame(QRect(15, 10, int(std::ceil(nameSize.width())), int(std::ceil(nameSize.height()))));

    // The time starts 10 after the fitted name and ends 10 before the cell's right edge. In a cell
    // 320 wide, a name 60 wide gives a left edge of 85 and a width of 225. The lower bound of 0
    // covers a cell too narrow to leave room.
    const int timeLeft = titleLabel->frame().right() + 1 + 10;
    timeLabel->setFrame(QRect(timeLeft, 15, std::max(0, width() - 10 - timeLeft), 20));
    timeLabel->setText(msg.timestamp);

    const int contentTop = titleLabel->frame().bottom() + 1 + 10;
    contentLabel->setText(msg.content);
    contentLabel->setFrame(
        QRect(15, contentTop, kContentWidth, fittedHeight(msg.content, contentFont(), kContentWidth)));
    // Lies on the last pixel line of the height from heightFor. With a name 18 high and a text 20
    // high, the text runs from 38 to 58 and the line sits at 67, inside a row of 18 + 20 + 20 + 10
    // = 68.
    separator->setFrame(QRect(1, contentLabel->frame().bottom() + 1 + kBottomGap - 1, 318, 1));
}

FamilySchoolTableViewBaseCell* FamilySchoolTableViewBaseCell::messageRow(plat::TableView* table, const SMSMsg& msg,
                                                                         int type)
{
    static const QString identifier = QStringLiteral("Cell");
    // The cast gives null when the table has no cell to reuse and also when the cell is of another
    // class; a new one is made in both cases.
    auto* cell = qobject_cast<FamilySchoolTableViewBaseCell*>(table->dequeueReusableCellWithIdentifier(identifier));
    if (!cell)
        cell = new FamilySchoolTableViewBaseCell(plat::TableViewCellStyle::Subtitle, identifier);
    cell->setValueDataWith(msg, type);
    return cell;
}

plat::TableViewCell* FamilySchoolTableViewBaseCell::loadMoreRow(plat::TableView* table, QWidget* spinner, bool more)
{
    // Differs from the identifier in messageRow, so a load-more cell is not handed out as a
    // message row or the other way round.
    static const QString identifier = QStringLiteral("LoadMoreCell");
    plat::TableViewCell* cell = table->dequeueReusableCellWithIdentifier(identifier);
    if (!cell) {
        cell = new plat::TableViewCell(plat::TableViewCellStyle::Default, identifier);
        cell->setSelectionStyle(plat::TableViewCellSelectionStyle::None);
        cell->textLabel()->setFont(plat::Font::systemFont(15));
        cell->textLabel()->setTextAlignment(Qt::AlignCenter);
    }
    // Set on each call, not just at creation, because a reused cell still holds its earlier
    // spinner and text; the empty string removes the prompt once no more pages follow.
    cell->setAccessoryView(spinner);
    cell->textLabel()->setText(more ? QStringLiteral("点击加载更多") : QString());
    return cell;
}
