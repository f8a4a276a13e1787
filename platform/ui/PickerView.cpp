/*
 * Keeps a row count and a selected row for each component in two lists of equal length, and draws
 * and picks from those. Reloads fill the counts from the data source and pull each selection back
 * into range. Taps and wheel turns become row steps that go through userSelects(), which selects
 * and then tells the delegate; selectRow() alone stays silent. Titles are not stored but asked
 * from the delegate at each paint.
 */
#include "platform/ui/PickerView.h"

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace plat {

PickerView::PickerView(const QRect& frame, QWidget* parent) : View(frame, parent)
{
    setBackgroundColor(Color::white());
}

void PickerView::setDataSource(PickerViewDataSource* dataSource)
{
    dataSource_ = dataSource;
    reloadAllComponents();
}

void PickerView::reloadAllComponents()
{
    const int components = dataSource_ ? qMax(0, dataSource_->numberOfComponentsInPickerView(this)) : 0;
    counts_.resize(components);
    // Components that stay keep their selection and new ones start at row 0. Both lists need their
    // new length before reloadComponent() runs, as it indexes them.
    selected_.resize(components, 0);
    for (int c = 0; c < components; ++c)
        reloadComponent(c);
    update();
}

void PickerView::reloadComponent(int component)
{
    if (component < 0 || component >= counts_.size())
        return;
    counts_[component] = dataSource_ ? qMax(0, dataSource_->numberOfRowsInComponent(this, component)) : 0;
    selectRow(selected_[component], component, false);
}

void PickerView::selectRow(int row, int component, bool)
{
    if (component < 0 || component >= counts_.size())
        return;
    const int count = counts_[component];
    // With 5 rows, 7 becomes 4 and -1 becomes 0. An emptied component holds -1, which turns into
    // row 0 once a reload finds rows.
    selected_[component] = count == 0 ? -1 : qBound(0, row, count - 1);
    update();
}

void PickerView::userSelects(int row, int component)
{
    const int before = selectedRowInComponent(component);
    selectRow(row, component, true);
    const int now = selectedRowInComponent(component);
    // Compares after the clamping, so a step past the last row, which changes nothing, is not
    // reported.
    if (now >= 0 && now != before && delegate_)
        delegate_->didSelectRow(this, now, component);
}

bool PickerView::pickRow(int row, int component)
{
    // Unlike a tap, a row out of range is refused here rather than clamped.
    if (!isReachableByTouch(this) || component < 0 || component >= counts_.size() || row < 0
        || row >= counts_[component])
        return false;
    userSelects(row, component);
    return true;
}

QRect PickerView::componentRect(int component) const
{
    // At least 1, so a picker without components does not divide by zero.
    const int components = qMax(1, numberOfComponents());
    const int width = this->width() / components;
    return QRect(component * width, 0, width, height());
}

void PickerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintBackground(painter);
    const int middle = (height() - RowHeight) / 2;
    painter.fillRect(QRect(0, middle, width(), RowHeight), Color::rgb(238, 242, 248));
    painter.setPen(Color::separator());
    painter.drawLine(0, middle, width(), middle);
    painter.drawLine(0, middle + RowHeight, width(), middle + RowHeight);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (int c = 0; c < numberOfComponents(); ++c) {
        const QRect area = componentRect(c);
        const int selected = selectedRowInComponent(c);
        if (selected < 0)
            continue;
        // At height 180 the middle band starts at 72, so this is 3: rows two away start at 0 and
        // 144 and are drawn, those three away would start at -36 and 180 and are skipped below.
        const int above = middle / RowHeight + 1;
        for (int row = selected - above; row <= selected + above; ++row) {
            if (row < 0 || row >= counts_[c])
                continue;
            const int distance = qAbs(row - selected);
            const QRect rowRect(area.left(), middle + (row - selected) * RowHeight, area.width(), RowHeight);
            if (rowRect.top() < 0 || rowRect.bottom() >= height())
                continue; // only whole rows
            painter.setFont(Font::systemFont(distance == 0 ? 20 : 16));
            painter.setPen(distance == 0 ? Color::black() : Color::gray());
            const QString title = delegate_ ? delegate_->titleForRow(const_cast<PickerView*>(this), row, c) : QString();
            painter.drawText(rowRect, Qt::AlignCenter, title);
        }
    }
}

void PickerView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    const int middle = (height() - RowHeight) / 2;
    for (int c = 0; c < numberOfComponents(); ++c) {
        if (!componentRect(c).contains(point) || selectedRowInComponent(c) < 0)
            continue;
        // Integer division drops towards zero, so points above the band are rounded away from it
        // by hand: with middle at 72, y 71 gives -1 and y 35 gives -2, while y 150 gives 2.
        const int offset = (point.y() - middle) >= 0 ? (point.y() - middle) / RowHeight
                                                     : -((middle - point.y() + RowHeight - 1) / RowHeight);
        if (offset != 0)
            userSelects(selectedRowInComponent(c) + offset, c);
    }
}

void PickerView::wheelEvent(QWheelEvent* event)
{
    const QPoint point = event->position().toPoint();
    const int steps = event->angleDelta().y() > 0 ? -1 : 1;
    for (int c = 0; c < numberOfComponents(); ++c) {
        if (componentRect(c).contains(point) && selectedRowInComponent(c) >= 0)
            userSelects(selectedRowInComponent(c) + steps, c);
    }
    event->accept();
}

} // namespace plat
