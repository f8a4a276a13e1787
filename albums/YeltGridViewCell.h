#pragma once

#include "platform/ui/View.h"

#include <QPointer>
#include <QTimer>

class YeltGridView;

// A cell of the album grid. A single tap selects it 0.3 s later unless a
// second tap follows, which makes it a double tap instead. The grid's
// scroll view takes the touches (so a drag that starts on a cell scrolls)
// and hands each tap to the cell under it.
class YeltGridViewCell : public plat::View {
    Q_OBJECT
public:
    explicit YeltGridViewCell(const QRect& frame = QRect(), QWidget* parent = nullptr);

    YeltGridView* gridView() const;
    void setGridView(YeltGridView* grid);
    qint64 index() const { return index_; }
    void setIndex(qint64 index) { index_ = index; }

    // The grid tells a cell when it comes near the visible part of the grid
    // and when it leaves it, so a cell can fetch its picture only then and
    // let it go afterwards.
    virtual void setNearVisible(bool nearVisible) { nearVisible_ = nearVisible; }
    bool isNearVisible() const { return nearVisible_; }
    // While the grid moves only the cells in view may fetch; the others near
    // it wait until it comes to rest, so what a fling stops on comes first.
    virtual void setMayFetch(bool mayFetch) { mayFetch_ = mayFetch; }
    bool mayFetch() const { return mayFetch_; }

    // A tap on this cell.
    void tapped();
    // Test hook: a finger's tap at the cell's centre, through the grid.
    bool tap() override;

private:
    QPointer<YeltGridView> gridView_;
    qint64 index_ = 0;
    bool nearVisible_ = false;
    bool mayFetch_ = true;
    QTimer singleTap_;
};
