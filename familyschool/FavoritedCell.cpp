/*
 * Lays out a favourites row whose contents move with the height of the text. The constructor makes
 * the views with provisional frames, and setCurrentData fills and repositions them for each
 * message. It relies on analyze to put the converted text in the label and hand back the same
 * string, so that what is measured is what is drawn.
 */
#include "familyschool/FavoritedCell.h"

#include "familyschool/labelInHomeworkCell.h"

#include "emoji/InputContentInChatViewManger.h"

#include "app/base/FontSizeUtil.h"

#include "platform/foundation/Values.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// Clears the head picture, which starts at 10 and is 30 wide, with a gap of 10.
constexpr int kContentLeft = 50;

} // namespace

FavoritedCell::FavoritedCell(plat::TableViewCellStyle style, const QString& reuseIdentifier)
    : plat::TableViewCell(style, reuseIdentifier)
{
    setFrame(QRect(0, 0, 320, 80));
    setSelectionStyle(plat::TableViewCellSelectionStyle::None);
    head = new plat::ImageView(QRect(10, 10, 30, 30), contentView());
    head->setImage(plat::Image::named(QStringLiteral("contact_friend_indicator_default")));
    name = new plat::Label(QRect(kContentLeft, 6, 200, 16), contentView());
    name->setFont(plat::Font::systemFont(11));
    name->setTextColor(plat::Color::gray());
    content = new labelInHomeworkCell(QRect(kContentLeft, 24, width() - kContentLeft - 10, 20), contentView());
    content->setFont(plat::Font::systemFont(14));
    time = new plat::Label(QRect(kContentLeft, 46, width() - kContentLeft - 10, 16), contentView());
    time->setFont(plat::Font::systemFont(11));
    time->setTextColor(plat::Color::gray());
    time->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

QString FavoritedCell::analyze(const QString& text)
{
    // Word characters of any script: codes are Chinese words.
    static const QRegularExpression code(QStringLiteral("\\(#\\w*\\)"), QRegularExpression::UseUnicodePropertiesOption);
    // Replacements go into a copy while the matches run over the untouched text, so a picture code
    // of another length does not shift the match positions.
    QString converted = text;
    const EmojiTable& table = InputContentInChatViewManger::sharedInstance().Global_TopicEmoji();
    for (auto it = code.globalMatch(text); it.hasNext();) {
        const QString found = it.next().captured();
        const QString picture = table.value(found);
        // A null string means the table lacks the code. Since replace changes every occurrence at
        // once, a code that appears twice is already converted at its first match.
        if (!picture.isNull())
            converted.replace(found, picture);
    }
    content->setText(converted);
    return converted;
}

void FavoritedCell::setCurrentData(const QVariantMap& data)
{
    name->setText(plat::stringValue(data.value(QStringLiteral("contentUserName"))));
    const QString text = analyze(plat::stringValue(data.value(QStringLiteral("content"))));
    const int width = this->width() - kContentLeft - 10;
    const QSizeF size = FontSizeUtil::sizeOfString(text, plat::Font::systemFont(14), width);
    // Rounded up so that a fraction of a point does not cut off the last line.
    const int contentHeight = int(std::ceil(size.height()));
    content->setFrame(QRect(kContentLeft, 24, width, contentHeight));
    time->setText(plat::stringValue(data.value(QStringLiteral("time"))));
    // QRect's bottom() is top + height - 1, hence the 1: a text 34 high runs from 24 to 57 and the
    // time starts at 58.
    time->setFrame(QRect(kContentLeft, content->frame().bottom() + 1, width, 16));
    // Centres the picture in the text height plus 50: 34 gives 84, so its top is at 27.
    head->setFrame(QRect(10, (contentHeight + 50 - 30) / 2, 30, 30));
}
