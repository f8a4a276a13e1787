/*
 * Shows a hint in an empty text view by laying a child widget over the editor. The overlay keeps
 * no copy of what it draws: at each paint it asks its owner for the text, colour, area and whether
 * to draw. A change to one of these must therefore end in refresh(), which raises the overlay and
 * schedules a repaint.
 */
#include "PlaceholderTextView.h"

#include "SystemVersion.h"

#include "platform/ui/Color.h"

#include <QPainter>
#include <QPlainTextEdit>

namespace {

// Draws the hint over the text view's editor, letting touches through.
class PlaceholderHint : public QWidget {
public:
    explicit PlaceholderHint(PlaceholderTextView* owner) : QWidget(owner), owner_(owner)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!owner_->isShowingPlaceholder())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // Uses the editor's own font so that the hint matches the typed text.
        const auto* editor = owner_->findChild<QPlainTextEdit*>();
        painter.setFont(editor ? editor->font() : owner_->font());
        painter.setPen(owner_->placeholderColor());
        const QRect area = owner_->placeholderRect();
        painter.drawText(area, int(Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap), owner_->placeholder());
    }

private:
    PlaceholderTextView* owner_;
};

} // namespace

PlaceholderTextView::PlaceholderTextView(const QRect& frame, QWidget* parent)
    : plat::TextView(frame, parent), placeholderColor_(plat::Color::lightGray())
{
    hint_ = new PlaceholderHint(this);
    hint_->setGeometry(rect());
    hint_->raise();
    connect(this, &plat::TextView::textDidChange, this, [this] { refresh(); });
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

bool PlaceholderTextView::isShowingPlaceholder() const { return text().isEmpty(); }

QRect PlaceholderTextView::placeholderRect() const
{
    // On a new system a view 200 wide gets a hint area from x 5, 195 wide; otherwise it starts at
    // 10 and is 190 wide.
    const int left = SystemVersion::isNewSystem() ? 5 : 10;
    return QRect(left, 8, width() - left, height() - 8);
}

void PlaceholderTextView::resizeEvent(QResizeEvent* event)
{
    plat::TextView::resizeEvent(event);
    if (hint_) {
        // A child widget does not follow its parent's size by itself, so the overlay is resized
        // here.
        hint_->setGeometry(rect());
        hint_->raise();
    }
}

void PlaceholderTextView::refresh()
{
    if (hint_) {
        hint_->raise();
        hint_->update();
    }
}
