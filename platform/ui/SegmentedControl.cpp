/*
 * Draws a row of titled segments and keeps the index of the selected one, -1 for none. Painting
 * and hit testing both take their geometry from segmentRect(), so a touch lands on the segment
 * seen there. A released touch goes through tapSegmentAtIndex(), which alone sends ValueChanged;
 * the setters just store and repaint.
 */
#include "platform/ui/SegmentedControl.h"

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace plat {

SegmentedControl::SegmentedControl(const QStringList& items, QWidget* parent)
    : Control(parent)
    , items_(items)
    , tint_(Color::systemBlue())
{
    // 70 points for each segment; an empty list still gets the width of one.
    resize(std::max<int>(1, int(items.size())) * 70, 29);
}

void SegmentedControl::setTitleForSegmentAtIndex(const QString& title, int index)
{
    if (index >= 0 && index < items_.size()) {
        items_[index] = title;
        update();
    }
}

void SegmentedControl::insertSegmentWithTitle(const QString& title, int index)
{
    items_.insert(std::clamp<int>(index, 0, int(items_.size())), title);
    // The selection follows its title: with segment 1 selected, an insertion at 1 moves it to 2.
    // The second test keeps -1 as it is when a negative index was given.
    if (selected_ >= index && selected_ >= 0)
        ++selected_;
    update();
}

void SegmentedControl::removeAllSegments()
{
    items_.clear();
    selected_ = -1;
    update();
}

void SegmentedControl::setSelectedSegmentIndex(int index)
{
    selected_ = (index >= 0 && index < items_.size()) ? index : -1;
    update();
}

void SegmentedControl::setTintColor(const QColor& color)
{
    tint_ = color;
    update();
}

QRect SegmentedControl::segmentRect(int index) const
{
    const int count = std::max<int>(1, int(items_.size()));
    // Both edges are computed from the full width, so rounding leaves no gaps: 100 over 3 segments
    // gives edges 0, 33, 66, 100.
    const int left = width() * index / count;
    return QRect(left, 0, width() * (index + 1) / count - left, height());
}

bool SegmentedControl::tapSegmentAtIndex(int index)
{
    if (index < 0 || index >= items_.size() || !isEnabled() || !isReachableByTouch(this))
        return false;
    if (index != selected_) {
        // Set before the event goes out, so that a handler reads the new index. A tap on the
        // selected segment still returns true but sends nothing.
        selected_ = index;
        update();
        sendActionsForControlEvents(ControlEvent::ValueChanged);
    }
    return true;
}

void SegmentedControl::mouseReleaseEvent(QMouseEvent* event)
{
    Control::mouseReleaseEvent(event);
    for (int i = 0; i < items_.size(); ++i)
        if (segmentRect(i).contains(event->position().toPoint()))
            tapSegmentAtIndex(i);
}

void SegmentedControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(tint_, 1));
    painter.setBrush(Color::white());
    painter.drawRoundedRect(frame, 4, 4);
    painter.setFont(Font::systemFont(13));
    for (int i = 0; i < items_.size(); ++i) {
        const QRect r = segmentRect(i);
        if (i == selected_) {
            QPainterPath clip;
            // Clips the fill to the outline, or an end segment would paint over the rounded
            // corners.
            clip.addRoundedRect(frame, 4, 4);
            painter.save();
            painter.setClipPath(clip);
            painter.fillRect(r, tint_);
            painter.restore();
        }
        if (i > 0) {
            painter.setPen(QPen(tint_, 1));
            painter.drawLine(r.topLeft(), r.bottomLeft());
        }
        painter.setPen(i == selected_ ? Color::white() : tint_);
        painter.drawText(r, Qt::AlignCenter, items_[i]);
    }
}

} // namespace plat
