#pragma once

#include "platform/ui/Control.h"

namespace plat {

// A row of segments, one selected. A tap on another segment selects it and
// sends ValueChanged; setSelectedSegmentIndex() in code sends nothing.
class SegmentedControl : public Control {
    Q_OBJECT
public:
    explicit SegmentedControl(const QStringList& items, QWidget* parent = nullptr);

    int numberOfSegments() const { return int(items_.size()); }
    QString titleForSegmentAtIndex(int index) const { return items_.value(index); }
    void setTitleForSegmentAtIndex(const QString& title, int index);
    void insertSegmentWithTitle(const QString& title, int index);
    void removeAllSegments();
    // -1 means none.
    int selectedSegmentIndex() const { return selected_; }
    void setSelectedSegmentIndex(int index);
    void setTintColor(const QColor& color);

    // Test hook: a tap on a segment.
    bool tapSegmentAtIndex(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRect segmentRect(int index) const;

    QStringList items_;
    int selected_ = -1;
    QColor tint_;
};

} // namespace plat
