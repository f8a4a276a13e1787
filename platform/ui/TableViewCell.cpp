/*
 * Builds a table row from child widgets: a content view with a picture and one or two labels, an
 * accessory at the right, and a delete button made on demand. Setters store state and then either
 * call layoutSubviews(), which computes positions again, or updateLooks() and update(), which only
 * change appearance. Layout works from the right: accessoryWidth() decides how much width the
 * content view keeps, and the labels then share what the picture leaves. Selection and highlight
 * are separate flags that give one lit look, applied to the children in updateLooks() and to the
 * cell's own surface in paintEvent().
 */
#include "platform/ui/TableViewCell.h"

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <QPainter>
#include <QPainterPath>

namespace plat {

namespace {

constexpr int kMargin = 15;

// Paths are given in points on an image with twice the pixels: the 14 by 11 checkmark is drawn on
// 28 by 22 pixels through scale(2, 2).
QPixmap drawAccessory(TableViewCellAccessoryType type)
{
    const QSize size = type == TableViewCellAccessoryType::Checkmark ? QSize(14, 11) : QSize(8, 13);
    QImage image(size * 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(2, 2);
    QPainterPath path;
    if (type == TableViewCellAccessoryType::Checkmark) {
        painter.setPen(QPen(Color::systemBlue(), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        path.moveTo(1.5, 6);
        path.lineTo(5, 9.5);
        path.lineTo(12.5, 1.5);
    } else {
        painter.setPen(QPen(QColor(199, 199, 204), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        path.moveTo(1.5, 1.5);
        path.lineTo(6.5, 6.5);
        path.lineTo(1.5, 11.5);
    }
    painter.drawPath(path);
    painter.end();
    // Set only after painting: a painter opened on an image with ratio 2 scales by itself, and the
    // explicit scale would then double the path again.
    image.setDevicePixelRatio(2);
    return QPixmap::fromImage(image);
}

} // namespace

TableViewCell::TableViewCell(TableViewCellStyle style, const QString& reuseIdentifier, QWidget* parent)
    : View(parent)
    , style_(style)
    , reuseIdentifier_(reuseIdentifier)
    , separatorColor_(Color::separator())
{
    resize(kScreenWidth, 44);
    setBackgroundColor(Color::white());
    // The content has the cell's size from the start, as its layout will
    // give it, so a cell filled before the table places it lays out on the
    // row's width.
    contentView_ = new View(rect(), this);
    imageView_ = new ImageView(contentView_);
    imageView_->setContentMode(ImageView::ContentMode::ScaleAspectFit);
    textLabel_ = new Label(contentView_);
    textLabel_->setHighlightedTextColor(Color::black());
    // Default cells get no detail label, so code shared by the styles must test the pointer first.
    if (style != TableViewCellStyle::Default) {
        detailTextLabel_ = new Label(contentView_);
        detailTextLabel_->setHighlightedTextColor(Color::gray());
    }
    switch (style) {
    case TableViewCellStyle::Default:
        textLabel_->setFont(Font::systemFont(17));
        break;
    case TableViewCellStyle::Subtitle:
        textLabel_->setFont(Font::systemFont(16));
        detailTextLabel_->setFont(Font::systemFont(12));
        detailTextLabel_->setTextColor(Color::gray());
        break;
    case TableViewCellStyle::Value1:
        textLabel_->setFont(Font::systemFont(17));
        detailTextLabel_->setFont(Font::systemFont(17));
        detailTextLabel_->setTextColor(Color::hex(0x8e8e93));
        detailTextLabel_->setTextAlignment(Qt::AlignRight);
        break;
    case TableViewCellStyle::Value2:
        textLabel_->setFont(Font::boldSystemFont(12));
        textLabel_->setTextColor(Color::systemBlue());
        textLabel_->setTextAlignment(Qt::AlignRight);
        detailTextLabel_->setFont(Font::systemFont(15));
        break;
    }
    accessoryImage_ = new ImageView(this);
    accessoryImage_->hide();
}

TableViewCell::~TableViewCell() = default;

// Types other than None and Checkmark are drawn as the chevron. The image must be set before
// layoutSubviews(), because accessoryWidth() measures it.
void TableViewCell::setAccessoryType(TableViewCellAccessoryType type)
{
    accessoryType_ = type;
    const bool drawn = type != TableViewCellAccessoryType::None;
    accessoryImage_->setImage(drawn ? drawAccessory(type == TableViewCellAccessoryType::Checkmark
                                                        ? TableViewCellAccessoryType::Checkmark
                                                        : TableViewCellAccessoryType::DisclosureIndicator)
                                    : QPixmap());
    layoutSubviews();
}

void TableViewCell::setAccessoryView(QWidget* view)
{
    // Without this return, passing the current view again would delete it and then install the
    // dangling pointer.
    if (accessoryView_ == view)
        return;
    delete accessoryView_.data();
    accessoryView_ = view;
    if (view)
        addSubview(view);
    layoutSubviews();
}

void TableViewCell::setSelectionStyle(TableViewCellSelectionStyle style)
{
    selectionStyle_ = style;
    updateLooks();
}

void TableViewCell::setSelected(bool selected, bool)
{
    selected_ = selected;
    updateLooks();
}

// Kept apart from selected_, so ending a highlight leaves a selected cell lit. The second argument
// is ignored; the look changes at once.
void TableViewCell::setHighlighted(bool highlighted, bool)
{
    highlighted_ = highlighted;
    updateLooks();
}

void TableViewCell::setBackgroundView(QWidget* view)
{
    delete backgroundView_.data();
    backgroundView_ = view;
    if (view) {
        addSubview(view);
        // Goes to the bottom of the stacking order, since a newly added child would otherwise
        // cover the labels.
        view->lower();
    }
    layoutSubviews();
}

void TableViewCell::setSelectedBackgroundView(QWidget* view)
{
    delete selectedBackgroundView_.data();
    selectedBackgroundView_ = view;
    if (view) {
        addSubview(view);
        view->lower();
    }
    updateLooks();
    layoutSubviews();
}

void TableViewCell::setSeparatorInset(int left)
{
    separatorInset_ = left;
    update();
}

void TableViewCell::setSeparator(bool visible, const QColor& color)
{
    separatorVisible_ = visible;
    separatorColor_ = color;
    update();
}

// paintEvent() repeats the lit condition for its gray fill, so a change to it must be made in both
// places.
void TableViewCell::updateLooks()
{
    const bool lit = (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None;
    textLabel_->setHighlighted(lit);
    if (detailTextLabel_)
        detailTextLabel_->setHighlighted(lit);
    imageView_->setHighlighted(lit);
    if (selectedBackgroundView_) {
        selectedBackgroundView_->setVisible(lit);
        if (backgroundView_)
            backgroundView_->setVisible(!lit);
    }
    update();
}

// Width taken from the content view, including the margin at the right edge. A custom view wins
// over the type. The chevron, 8 wide, takes 8 + 15 + 10 = 33, so a cell 320 wide keeps 287 for its
// content.
int TableViewCell::accessoryWidth() const
{
    if (accessoryView_)
        return accessoryView_->width() + kMargin;
    if (accessoryType_ != TableViewCellAccessoryType::None)
        return Image::pointSize(accessoryImage_->image()).width() + kMargin + 10;
    return 0;
}

void TableViewCell::showDeleteConfirmation(const QString& title, std::function<void()> onTap)
{
    if (!deleteButton_) {
        deleteButton_ = new Button(this);
        deleteButton_->setBackgroundColor(QColor(255, 59, 48));
        deleteButton_->setTitleColor(Color::white());
        deleteButton_->titleLabel()->setFont(Font::systemFont(16));
    }
    // The button is reused between offers; without this, a tap would also run the callback of an
    // earlier offer.
    deleteButton_->removeAllTargets();
    deleteButton_->setTitle(title);
    deleteButton_->addTarget(std::move(onTap));
    deleteButton_->show();
    deleteButton_->raise();
    layoutSubviews();
}

void TableViewCell::hideDeleteConfirmation()
{
    if (deleteButton_)
        deleteButton_->hide();
}

void TableViewCell::layoutSubviews()
{
    const int w = width();
    const int h = height();
    const int accessory = accessoryWidth();
    contentView_->setFrame(QRect(0, 0, std::max(0, w - accessory), h));
    if (backgroundView_)
        backgroundView_->setGeometry(rect());
    if (selectedBackgroundView_)
        selectedBackgroundView_->setGeometry(rect());
    if (accessoryView_) {
        accessoryView_->move(w - kMargin - accessoryView_->width(), (h - accessoryView_->height()) / 2);
        accessoryImage_->hide();
    } else if (accessoryType_ != TableViewCellAccessoryType::None) {
        const QSize size = Image::pointSize(accessoryImage_->image());
        accessoryImage_->setGeometry(w - kMargin - size.width(), (h - size.height()) / 2, size.width(), size.height());
        accessoryImage_->show();
    } else {
        accessoryImage_->hide();
    }
    // Lies over the right end of the row; the content view is not narrowed for it.
    if (deleteButton_)
        deleteButton_->setGeometry(w - 74, 0, 74, h);

    // The standard layouts of the content.
    const int cw = contentView_->width();
    int x = kMargin;
    const QSize picture = Image::pointSize(imageView_->image());
    if (!picture.isEmpty()) {
        // Width and height are capped separately, and the view's aspect-fit mode keeps the
        // picture's proportions inside the result. In a row 44 high, a 60 by 30 picture gets a 36
        // by 30 frame, and the text starts at 15 + 36 + 15 = 66.
        const QSize fitted = picture.boundedTo(QSize(h - 8, h - 8));
        imageView_->setGeometry(kMargin, (h - fitted.height()) / 2, fitted.width(), fitted.height());
        imageView_->show();
        x = kMargin + fitted.width() + kMargin;
    } else {
        imageView_->hide();
    }
    // An accessory's width already includes its gap, so the right margin is taken off only when
    // there is none: content 320 wide ends its text at 305.
    const int right = cw - (accessory > 0 ? 0 : kMargin);
    const int room = std::max(0, right - x);
    switch (style_) {
    case TableViewCellStyle::Default:
        textLabel_->setGeometry(x, 0, room, h);
        break;
    case TableViewCellStyle::Subtitle: {
        const int top = textLabel_->sizeThatFits(QSize()).height();
        const int bottom = detailTextLabel_->text().isEmpty() ? 0 : detailTextLabel_->sizeThatFits(QSize()).height();
        // Centers both lines and the 2 between them as one block. With heights 20 and 14 in a row
        // of 44, the title starts at 4 and the detail at 26.
        const int y = (h - top - bottom - 2) / 2;
        textLabel_->setGeometry(x, y, room, top);
        detailTextLabel_->setGeometry(x, y + top + 2, room, bottom);
        break;
    }
    case TableViewCellStyle::Value1: {
        // The title keeps its whole width; a long detail is cut instead.
        const int title = std::min(room, textLabel_->sizeThatFits(QSize()).width());
        // With room 290 and a title of 100, a detail wanting 250 gets 290 - 100 - 8 = 182. The
        // title's frame is then what remains, 290 - 182 - 8 = 100; a shorter detail leaves it
        // wider.
        const int detail = std::min(std::max(0, room - title - 8), detailTextLabel_->sizeThatFits(QSize()).width());
        textLabel_->setGeometry(x, 0, std::max(0, room - detail - 8), h);
        detailTextLabel_->setGeometry(right - detail, 0, detail, h);
        break;
    }
    case TableViewCellStyle::Value2: {
        // The title column is 67 wide unless the room is smaller, so details line up across rows
        // whose text starts at the same x.
        const int label = std::min(room, 67);
        textLabel_->setGeometry(x, 0, label, h);
        detailTextLabel_->setGeometry(x + label + 6, 0, std::max(0, room - label - 6), h);
        break;
    }
    }
}

void TableViewCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintBackground(painter);
    const bool lit = (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None;
    // The gray stands in for a selected background view. It is filled before the separator, which
    // would otherwise vanish under it on lit rows.
    if (lit && !selectedBackgroundView_)
        painter.fillRect(rect(), QColor(217, 217, 217));
    if (separatorVisible_)
        painter.fillRect(QRect(separatorInset_, height() - 1, width() - separatorInset_, 1), separatorColor_);
}

} // namespace plat
