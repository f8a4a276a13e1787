/*
 * Hands the hint's text and colour to the QPlainTextEdit inside the text view, which does the
 * drawing. The setters store their value and call refresh(), which passes on the whole hint state
 * again.
 */
#include "app/screens/PlaceholderTextView.h"

#include "app/screens/SystemVersion.h"

#include "platform/ui/Color.h"

#include <QPlainTextEdit>

PlaceholderTextView::PlaceholderTextView(const QRect& frame, QWidget* parent)
    : plat::TextView(frame, parent)
    , placeholderColor_(plat::Color::lightGray())
{
    // Found by type among the child widgets; if there is none, editor_ stays null and refresh()
    // does nothing.
    editor_ = findChild<QPlainTextEdit*>();
    connect(this, &plat::TextView::textDidChange, this, [this] { refresh(); });
    refresh();
}

void PlaceholderTextView::setText(const QString& text)
{
    plat::TextView::setText(text);
    refresh();
}

void PlaceholderTextView::setPlaceholder(const QString& placeholder)
{
    placeholder_ = placeholder;
    refresh();
}

void PlaceholderTextView::setPlaceholderColor(const QColor& color)
{
    placeholderColor_ = color;
    refresh();
}

bool PlaceholderTextView::isShowingPlaceholder() const
{
    return text().isEmpty();
}

QRect PlaceholderTextView::placeholderRect() const
{
    const int left = SystemVersion::isNewSystem() ? 5 : 10;
    // A 200-wide view gives a width of 195 from x 5, or 190 from x 10.
    return QRect(left, 8, width() - left, height() - 8);
}

void PlaceholderTextView::refresh()
{
    // The editor draws the hint itself (word-wrapped, in the view's font)
    // while its text is empty.
    if (!editor_)
        return;
    // Changing a copy of the current palette leaves its other colours as they were.
    QPalette palette = editor_->palette();
    palette.setColor(QPalette::PlaceholderText, placeholderColor_);
    editor_->setPalette(palette);
    editor_->setPlaceholderText(placeholder_);
    editor_->viewport()->update();
}
