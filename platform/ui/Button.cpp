/*
 * Draws and lays out a push button whose title, title colour, picture and background picture
 * depend on the control state. Setters file a value under a state's flags and call refresh(),
 * which picks the values for the current state, hands them to the child label and image view, then
 * lays both out and asks for a repaint. The background picture and the pressed shade have no child
 * widget, so paintEvent() draws them. Inset and alignment setters only redo the layout.
 */
#include "platform/ui/Button.h"

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <QPainter>

namespace plat {

Button::Button(QWidget* parent) : Button(Type::Custom, parent) {}

Button::Button(Type type, QWidget* parent) : Control(parent), type_(type)
{
    // Both children must exist before refresh() at the end, which writes to them without a check.
    imageView_ = new ImageView(this);
    imageView_->setContentMode(ImageView::ContentMode::ScaleAspectFit);
    titleLabel_ = new Label(this);
    titleLabel_->setFont(type == Type::System ? Font::systemFont(15) : Font::systemFont(15));
    titleLabel_->setTextAlignment(Qt::AlignHCenter);
    // Stored as the normal colour, so it is what states without a colour of their own fall back
    // to.
    titleColors_[ControlStateNormal] = type == Type::System ? Color::systemBlue() : Color::white();
    setCursor(Qt::PointingHandCursor);
    refresh();
}

Button::Button(const QRect& frame, QWidget* parent) : Button(Type::Custom, parent)
{
    setFrame(frame);
}

// With values for normal and highlighted only, a selected and highlighted button finds no exact
// entry and none for selected, so it gets the highlighted one. Without even a normal value the
// answer is a default-constructed T, such as an empty string or a null pixmap.
template <typename T>
T Button::forState(const QMap<unsigned, T>& values, unsigned state)
{
    // Exact state first, then the single flags in the platform's order of
    // precedence, then normal.
    if (auto it = values.constFind(state); it != values.constEnd())
        return *it;
    for (unsigned flag :
         {unsigned(ControlStateDisabled), unsigned(ControlStateSelected), unsigned(ControlStateHighlighted)}) {
        if (state & flag) {
            if (auto it = values.constFind(flag); it != values.constEnd())
                return *it;
        }
    }
    return values.value(ControlStateNormal);
}

void Button::setTitle(const QString& title, unsigned state)
{
    titles_[state] = title;
    refresh();
}

QString Button::titleForState(unsigned state) const
{
    return forState(titles_, state);
}

void Button::setTitleColor(const QColor& color, unsigned state)
{
    titleColors_[state] = color;
    refresh();
}

QColor Button::titleColorForState(unsigned state) const
{
    QColor c = forState(titleColors_, state);
    // System buttons derive the colours nobody set for this exact state: grey when disabled,
    // otherwise the colour found above at 0.3 alpha while highlighted. Disabled wins when both
    // flags are set.
    if (type_ == Type::System && !titleColors_.contains(state)) {
        if (state & ControlStateDisabled)
            c = Color::lightGray();
        else if (state & ControlStateHighlighted)
            c = Color::withAlpha(c, 0.3);
    }
    return c;
}

void Button::setImage(const QPixmap& image, unsigned state)
{
    images_[state] = image;
    refresh();
}

QPixmap Button::imageForState(unsigned state) const
{
    return forState(images_, state);
}

void Button::setBackgroundImage(const QPixmap& image, unsigned state)
{
    backgroundImages_[state] = image;
    refresh();
}

QPixmap Button::backgroundImageForState(unsigned state) const
{
    return forState(backgroundImages_, state);
}

void Button::setContentEdgeInsets(const EdgeInsets& insets)
{
    contentInsets_ = insets;
    layoutSubviews();
}

void Button::setImageEdgeInsets(const EdgeInsets& insets)
{
    imageInsets_ = insets;
    layoutSubviews();
}

void Button::setTitleEdgeInsets(const EdgeInsets& insets)
{
    titleInsets_ = insets;
    layoutSubviews();
}

void Button::setContentHorizontalAlignment(ContentAlignment alignment)
{
    alignment_ = alignment;
    layoutSubviews();
}

void Button::setAdjustsImageWhenHighlighted(bool adjusts)
{
    adjustsImageWhenHighlighted_ = adjusts;
    // The flag is read only while painting, so no new layout is needed.
    update();
}

void Button::stateChanged()
{
    refresh();
}

void Button::refresh()
{
    // The contents go in before the layout, which measures the label's text and the picture.
    const unsigned s = state();
    titleLabel_->setText(titleForState(s));
    titleLabel_->setTextColor(titleColorForState(s));
    imageView_->setImage(imageForState(s));
    layoutSubviews();
    update();
}

// Ignores the offered size. A 20x20 picture beside a 50x18 title makes 70x20; an 80x30 background
// widens that to 80x30, and content insets of 5 on each side give 90x40. Image and title insets do
// not count, as they only adjust the parts inside the button.
QSize Button::sizeThatFits(const QSize&) const
{
    const QSize image = Image::pointSize(imageView_->image());
    const QSize title = titleLabel_->text().isEmpty() ? QSize() : titleLabel_->sizeThatFits(QSize());
    QSize content(image.width() + title.width(), std::max(image.height(), title.height()));
    const QSize background = Image::pointSize(currentBackgroundImage());
    content = content.expandedTo(background);
    return content + QSize(contentInsets_.left + contentInsets_.right, contentInsets_.top + contentInsets_.bottom);
}

void Button::layoutSubviews()
{
    const QRect content = contentInsets_.inset(rect());
    // A 40x20 picture in a 20x20 content area, for example, becomes 20x10.
    QSize imageSize = Image::pointSize(imageView_->image());
    // A picture larger than the button shrinks to fit, keeping its shape.
    if (imageSize.width() > content.width() || imageSize.height() > content.height())
        imageSize = imageSize.scaled(content.size().expandedTo(QSize(1, 1)), Qt::KeepAspectRatio);
    const bool hasTitle = !titleLabel_->text().isEmpty();
    // The picture takes its width first and the title is cut to what is left: in a content width
    // of 100, a picture of 20 leaves a title of 90 only 80.
    const int titleRoom = std::max(0, content.width() - imageSize.width());
    const QSize natural = hasTitle ? titleLabel_->sizeThatFits(QSize()) : QSize();
    const QSize titleSize(std::min(natural.width(), titleRoom), natural.height());
    const int total = imageSize.width() + titleSize.width();
    int x = content.left() + (content.width() - total) / 2;
    // QRect::right() is left + width - 1, hence the + 1 below: with content from 0 to 99 and a
    // total of 60, x is 0 for left, 20 for centre and 40 for right.
    if (alignment_ == ContentAlignment::Left)
        x = content.left();
    else if (alignment_ == ContentAlignment::Right)
        x = content.right() + 1 - total;

    const QRect imageRect(x, content.top() + (content.height() - imageSize.height()) / 2, imageSize.width(),
                          imageSize.height());
    // Insets apply after both places are worked out, so changing the picture's insets does not
    // move the title.
    imageView_->setGeometry(imageInsets_.inset(imageRect));
    imageView_->setVisible(!imageView_->image().isNull());
    const QRect titleRect(x + imageSize.width(), content.top() + (content.height() - titleSize.height()) / 2,
                          titleSize.width(), titleSize.height());
    titleLabel_->setGeometry(titleInsets_.inset(titleRect));
    titleLabel_->setVisible(hasTitle);
}

void Button::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintBackground(painter);
    const QPixmap background = currentBackgroundImage();
    if (!background.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Stretched over the whole button, content insets included, without keeping the picture's
        // proportions.
        painter.drawPixmap(QRectF(rect()), background, QRectF(background.rect()));
    }
    // A pressed custom button without a picture of its own for the pressed
    // state darkens what it shows.
    const bool ownHighlight =
        backgroundImages_.contains(ControlStateHighlighted) || images_.contains(ControlStateHighlighted);
    // The shade also needs something to darken: a background picture, a picture or a background
    // colour that is not fully transparent. A button with only a title gets none.
    if (isHighlighted() && type_ == Type::Custom && adjustsImageWhenHighlighted_ && !ownHighlight
        && (!background.isNull() || !imageView_->image().isNull() || backgroundColor().alpha() > 0)) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Black at 60 of 255, roughly a quarter opaque, with the button's own corner radius so
        // that it does not spill past rounded corners.
        painter.setBrush(QColor(0, 0, 0, 60));
        painter.drawRoundedRect(QRectF(rect()), cornerRadius(), cornerRadius());
    }
}

} // namespace plat
