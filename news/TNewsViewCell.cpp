/*
 * Builds one record into a card of views placed by computed frames, in a single pass.
 * `cellWithData` stores the record and runs `layOut`, which draws the date, lets `msgtype` choose
 * one of four layout functions and then fits card, content and cell to the height that function
 * returns. The result a table needs is `cellheight`, which stays 0 when nothing is drawn. Buttons
 * exist on group cards only; each carries its entry's index as tag, and `onTap` passes that index
 * with the record to the delegate.
 */
#include "news/TNewsViewCell.h"

#include "app/base/FontSizeUtil.h"

#include "platform/foundation/Url.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Label.h"
#include "platform/ui/RemoteImageView.h"

#include <QLoggingCategory>

#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcNews)

namespace {

// Height of an article's, a group's and a picture card's large picture, and also the upper limit
// for an article's summary.
constexpr int kPictureHeight = 150;
// A row holds a 34 high title and thumbnail starting at y 5, so they end at 39 and leave 6 free
// below.
constexpr int kGroupRowHeight = 45;

plat::RemoteImageView* pictureView(const QRect& frame, const QString& address, QWidget* parent)
{
    auto* picture = new plat::RemoteImageView(frame, parent);
    picture->setBackgroundColor(plat::Color::rgb(238, 238, 238));
    picture->setContentMode(plat::ImageView::ContentMode::ScaleAspectFill);
    // Aspect fill scales the picture past its frame when the proportions differ; clipping keeps
    // the overflow off the neighbouring views.
    picture->setClipsToBounds(true);
    picture->setImageURL(plat::URLWithString(address));
    return picture;
}

// The first free y under a view. `QRect::bottom()` is top + height - 1, hence the 1: a view at y
// 10 and 150 high gives 159 + 1 = 160.
int bottomOf(const QWidget* view)
{
    return plat::View::frameOf(view).bottom() + 1;
}

} // namespace

TNewsViewCell::TNewsViewCell() : plat::TableViewCell(plat::TableViewCellStyle::Default, QString()) {}

TNewsViewCell* TNewsViewCell::cellWithData(const nswItem& item)
{
    auto* cell = new TNewsViewCell();
    // `layOut` reads the record from `newsItem`, so it has to be stored first.
    cell->newsItem = item;
    cell->layOut();
    return cell;
}

// Meant to run once per cell: it creates views without removing earlier ones.
void TNewsViewCell::layOut()
{
    const int width = plat::screenBounds().width();
    setFrame(QRect(0, 0, width, 44));
    setBackgroundColor(plat::Color::clear());
    setSelectionStyle(plat::TableViewCellSelectionStyle::None);

    const QList<MessageItem> entries = newsItem.messageItems();
    const QString& type = newsItem.msgtype;
    const bool known = type == QLatin1String("1") || type == QLatin1String("2") || type == QLatin1String("3")
                       || type == QLatin1String("4");
    // Types 5 and 6 are only logged; like any other type outside 1 to 4 they fail `known` and take
    // no height.
    if (type == QLatin1String("5") || type == QLatin1String("6"))
        qCInfo(lcNews).noquote() << "pushed news of type" << type << "is not shown";
    // Every card shows entry 0: a record without one has nothing to draw.
    if (!known || entries.isEmpty()) {
        // No view has been made yet at this point, so the view accessors of such a cell return
        // null.
        cellheight = 0;
        return;
    }

    // The height of 44, like the card's 600 below, is provisional; both are replaced once the
    // layout has reported its height.
    content_ = new plat::View(QRect(0, 0, width, 44), contentView());
    content_->setBackgroundColor(plat::Color::clear());

    // Centred: on a 320 wide screen it runs from x 100 to 220. It ends at y 44, so the card starts
    // at 54.
    dateLabel_ = new plat::Label(QRect(width / 2 - 60, 32 - 12, 120, 24), content_);
    dateLabel_->setBackgroundColor(plat::Color::lightGray());
    dateLabel_->setTextColor(plat::Color::white());
    dateLabel_->setFont(plat::Font::systemFont(10));
    dateLabel_->setTextAlignment(Qt::AlignCenter);
    dateLabel_->setCornerRadius(4);
    dateLabel_->setClipsToBounds(true);
    dateLabel_->setText(newsItem.create_date);

    const int cardWidth = width - 30;
    card_ = new plat::View(QRect(15, bottomOf(dateLabel_) + 10, cardWidth, 600), content_);
    card_->setBackgroundColor(plat::Color::hex(0xffffff));
    card_->setBorder(0.5, plat::Color::black());
    card_->setCornerRadius(3);

    int cardHeight = 0;
    int gapBelow = 8;
    if (type == QLatin1String("1")) {
        cardHeight = layOutArticle(entries.first(), cardWidth);
    } else if (type == QLatin1String("2")) {
        cardHeight = layOutGroup(entries, cardWidth);
    } else if (type == QLatin1String("3")) {
        cardHeight = layOutText(entries.first(), cardWidth);
        gapBelow = 0;
    } else {
        // Only type 4 gets here, as `known` has ruled out the rest.
        cardHeight = layOutPicture(entries.first(), cardWidth);
    }
    // The card is resized first because `cellheight` is read from its bottom edge. A picture card
    // is 170 high: 54 + 170 = 224, and with the gap of 8 the cell is 232 high.
    QRect cardFrame = card_->frame();
    cardFrame.setHeight(cardHeight);
    card_->setFrame(cardFrame);
    cellheight = bottomOf(card_) + gapBelow;
    content_->setFrame(QRect(0, 0, width, int(cellheight)));
    setFrame(QRect(0, 0, width, int(cellheight)));
}

// Stacks title, picture, summary and the closing line, each placed from the bottom of the one
// before. With the smallest summary: title to 40, picture 48 to 198, summary 206 to 236, last line
// to 261, so 269 is returned.
int TNewsViewCell::layOutArticle(const MessageItem& entry, int cardWidth)
{
    const int inner = cardWidth - 20;
    titleLabel_ = new plat::Label(QRect(10, 10, inner, 30), card_);
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setText(entry.title);

    picture_ = pictureView(QRect(10, bottomOf(titleLabel_) + 8, inner, kPictureHeight), entry.fileurl, card_);

    // Room as the summary would need at a larger size, so it never runs out.
    const QSizeF needed = FontSizeUtil::boundingSize(entry.summary, plat::Font::systemFont(14), inner, false);
    // Rounded up, then kept between 30 and 150: 12 becomes 30, 83.2 becomes 84 and 400 becomes
    // 150.
    const int summaryHeight = std::max(30, int(std::ceil(std::min<qreal>(needed.height(), kPictureHeight))));
    summaryLabel_ = new plat::Label(QRect(10, bottomOf(picture_) + 8, inner, summaryHeight), card_);
    summaryLabel_->setTextColor(plat::Color::lightGray());
    summaryLabel_->setFont(plat::Font::systemFont(11));
    summaryLabel_->setNumberOfLines(0);
    summaryLabel_->setText(entry.summary);

    // A plain label with no action of its own; the article is opened by the screen's row
    // selection.
    auto* more = new plat::Label(QRect(10, bottomOf(summaryLabel_), inner, 25), card_);
    more->setFont(plat::Font::systemFont(13));
    more->setText(QStringLiteral("查看全部"));
    return bottomOf(more) + 8;
}

// Shows entry 0 as a large picture and every further entry as a row with a thumbnail. With three
// entries the picture ends at 160, the rows span 168 to 213 and 213 to 258, and 266 is returned; a
// single entry gives 168.
int TNewsViewCell::layOutGroup(const QList<MessageItem>& entries, int cardWidth)
{
    const int inner = cardWidth - 20;
    picture_ = pictureView(QRect(10, 10, inner, kPictureHeight), entries.first().fileurl, card_);
    // A child of the picture, so its frame counts from the picture's corner: y 120 puts it along
    // the lower edge.
    auto* strip = new plat::View(QRect(0, kPictureHeight - 30, inner, 30), picture_);
    strip->setBackgroundColor(plat::Color::withAlpha(plat::Color::black(), 0.5));
    titleLabel_ = new plat::Label(QRect(8, 0, inner - 16, 30), strip);
    titleLabel_->setTextColor(plat::Color::white());
    titleLabel_->setFont(plat::Font::systemFont(14));
    titleLabel_->setText(entries.first().title);

    // Lays a transparent button over a view already placed on the card. It is created after that
    // view and so lies above it and gets the tap. Frames must be in the card's coordinates, and
    // calls must follow entry order to keep `buttons_` in step with the tags.
    auto addButton = [this](const QRect& frame, int tag) {
        auto* button = new plat::Button(frame, card_);
        button->setBackgroundColor(plat::Color::clear());
        button->setTag(tag);
        button->addTarget([this, button] { onTap(button); });
        buttons_.append(button);
    };
    addButton(picture_->frame(), 0);

    int bottom = bottomOf(picture_);
    int rowTop = bottom + 8;
    for (int i = 1; i < entries.size(); ++i) {
        auto* row = new plat::View(QRect(0, rowTop, cardWidth, kGroupRowHeight), card_);
        auto* separator = new plat::View(QRect(5, 0, cardWidth - 10, 1), row);
        separator->setBackgroundColor(plat::Color::withAlpha(plat::Color::gray(), 0.5));
        auto* title = new plat::Label(QRect(10, 5, cardWidth - 64, 34), row);
        title->setFont(plat::Font::systemFont(13));
        title->setNumberOfLines(0);
        title->setText(entries[i].title);
        // Starts 10 after the title and ends 10 before the card's edge: on a 290 wide card the
        // title ends at 236 and the thumbnail covers 246 to 280.
        pictureView(QRect(title->frame().right() + 1 + 10, 5, 34, 34), entries[i].fileurl, row);
        addButton(row->frame(), i);
        bottom = bottomOf(row);
        rowTop = bottom;
    }
    return bottom + 8;
}

int TNewsViewCell::layOutText(const MessageItem& entry, int cardWidth)
{
    const int inner = cardWidth - 20;
    summaryLabel_ = new plat::Label(card_);
    summaryLabel_->setNumberOfLines(0);
    summaryLabel_->setLineBreakMode(plat::Label::LineBreakMode::CharWrapping);
    // Drawn at the size it is measured at, so the text fits its label.
    summaryLabel_->setFont(plat::Font::systemFont(14));
    summaryLabel_->setText(entry.summary);
    QSize size = summaryLabel_->sizeThatFits(QSize(inner, 999));
    size.setWidth(std::min(size.width(), inner));
    // A text measured below 30 gets 40, not 30, and 999 is the limit: 17 becomes 40, 30 stays 30.
    size.setHeight(size.height() < 30 ? 40 : std::min(size.height(), 999));
    summaryLabel_->setFrame(QRect(QPoint(10, 10), size));
    return bottomOf(summaryLabel_) + 8;
}

int TNewsViewCell::layOutPicture(const MessageItem& entry, int cardWidth)
{
    picture_ = pictureView(QRect(10, 10, cardWidth - 20, kPictureHeight), entry.fileurl, card_);
    return bottomOf(picture_) + 10;
}

// The tag is the entry's index within the record. Without a delegate the tap is dropped.
void TNewsViewCell::onTap(plat::Button* button)
{
    if (delegate && button)
        delegate->onTap(button->tag(), newsItem);
}
