#pragma once

#include "platform/ui/View.h"
#include "platform/ui/WeakDelegate.h"

#include <QList>

namespace plat {

class PickerView;

// Where a picker's components and rows come from.
class PickerViewDataSource {
public:
    virtual ~PickerViewDataSource() = default;
    virtual int numberOfComponentsInPickerView(PickerView* pickerView) = 0;
    virtual int numberOfRowsInComponent(PickerView* pickerView, int component) = 0;
};

// The row titles, and the user's picks.
class PickerViewDelegate {
public:
    virtual ~PickerViewDelegate() = default;
    virtual QString titleForRow(PickerView* pickerView, int row, int component) { return {}; }
    // The user settled on a row (not called for selectRow() in code).
    virtual void didSelectRow(PickerView* pickerView, int row, int component) {}
};

// Wheels of rows side by side, one per component, each with one selected
// row shown in the middle band and its neighbours above and below. A tap on
// a neighbour or a wheel turn moves the selection by rows and tells the
// delegate. Counts and titles are asked again by the reloads.
class PickerView : public View {
    Q_OBJECT
public:
    static constexpr int RowHeight = 36;

    explicit PickerView(const QRect& frame, QWidget* parent = nullptr);

    void setDataSource(PickerViewDataSource* dataSource);
    void setDelegate(PickerViewDelegate* delegate) { delegate_ = delegate; }

    int numberOfComponents() const { return int(counts_.size()); }
    int numberOfRowsInComponent(int component) const { return counts_.value(component); }
    void reloadAllComponents();
    void reloadComponent(int component);

    // -1 when the component has no rows.
    int selectedRowInComponent(int component) const { return selected_.value(component, -1); }
    // In code: tells the delegate nothing. A row outside the component is
    // kept inside it.
    void selectRow(int row, int component, bool animated);

    // Test hook: the user turns a wheel to a row and lets go.
    bool pickRow(int row, int component);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QRect componentRect(int component) const;
    void userSelects(int row, int component);

    WeakDelegate<PickerViewDataSource> dataSource_;
    WeakDelegate<PickerViewDelegate> delegate_;
    QList<int> counts_;
    QList<int> selected_;
};

} // namespace plat
