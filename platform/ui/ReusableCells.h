#pragma once

#include "platform/ui/Geometry.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <algorithm>
#include <functional>

namespace plat {

// The cells of a list or a grid: the ones in view, by index path, and the
// ones that went out of view, kept by reuse identifier to be handed out again
// (a cell with no identifier is deleted instead, and so is one past the
// first MaxPooled of its identifier: a data source that makes a new cell for
// every row would otherwise keep one for every row ever scrolled past). The table and the grid
// views each hold one; where they differ (their layout, their cell types),
// they pass what is theirs in.
template <class Cell>
class ReusableCells {
public:
    using Factory = std::function<Cell*()>;

    // More than a screen of the smallest cells holds.
    static constexpr int MaxPooled = 64;

    // `willRecycle` runs on each cell as it goes out of view (before it is
    // hidden and unhighlighted).
    explicit ReusableCells(std::function<void(Cell*)> willRecycle = {}) : willRecycle_(std::move(willRecycle)) {}

    void registerFactory(const QString& identifier, Factory factory) { factories_[identifier] = std::move(factory); }
    Factory factory(const QString& identifier) const { return factories_.value(identifier); }

    // A cell that went out of view with this identifier, reset for its next
    // item; none when there is none.
    Cell* dequeue(const QString& identifier)
    {
        auto it = reusable_.find(identifier);
        if (it == reusable_.end())
            return nullptr;
        Cell* cell = it.value();
        reusable_.erase(it);
        cell->setSelected(false);
        cell->setHighlighted(false);
        cell->prepareForReuse();
        return cell;
    }

    Cell* cellAt(const IndexPath& indexPath) const { return visible_.value(indexPath); }
    bool isShown(const IndexPath& indexPath) const { return visible_.contains(indexPath); }
    IndexPath indexPathOf(const Cell* cell) const
    {
        for (auto it = visible_.cbegin(); it != visible_.cend(); ++it)
            if (it.value() == cell)
                return it.key();
        return {};
    }
    QList<IndexPath> indexPaths() const { return visible_.keys(); }
    QList<Cell*> cells() const { return visible_.values(); }
    const QMap<IndexPath, Cell*>& shown() const { return visible_; }

    // Takes `cell` (as the data source handed it out) into view at
    // `indexPath`: out of the pool, and away from another place in view
    // should the data source have kept it and handed it out again.
    void show(const IndexPath& indexPath, Cell* cell)
    {
        for (auto it = visible_.begin(); it != visible_.end(); ++it) {
            if (it.value() == cell) {
                visible_.erase(it);
                break;
            }
        }
        reusable_.remove(cell->reuseIdentifier(), cell);
        visible_[indexPath] = cell;
    }

    // Puts the cell of `indexPath`, if in view, back in the pool.
    void recycleAt(const IndexPath& indexPath)
    {
        if (Cell* cell = visible_.take(indexPath))
            recycle(cell);
    }

    // Puts every cell in view back in the pool.
    void recycleAll()
    {
        const auto cells = visible_.values();
        visible_.clear();
        for (Cell* cell : cells)
            recycle(cell);
    }

    // Keeps in view the cells of `needed` only: the others go back to the
    // pool; then, in index-path order, each needed one that has a cell is
    // `place`d and each that has none is `make`d (which calls show()).
    void keepOnly(const QSet<IndexPath>& needed, const std::function<void(const IndexPath&, Cell*)>& place,
                  const std::function<void(const IndexPath&)>& make)
    {
        for (auto it = visible_.begin(); it != visible_.end();) {
            if (!needed.contains(it.key())) {
                recycle(it.value());
                it = visible_.erase(it);
            } else {
                ++it;
            }
        }
        QList<IndexPath> ordered(needed.begin(), needed.end());
        std::sort(ordered.begin(), ordered.end());
        for (const IndexPath& ip : ordered) {
            if (Cell* cell = visible_.value(ip))
                place(ip, cell);
            else
                make(ip);
        }
    }

private:
    void recycle(Cell* cell)
    {
        if (willRecycle_)
            willRecycle_(cell);
        cell->hide();
        cell->setHighlighted(false);
        if (cell->reuseIdentifier().isEmpty() || reusable_.count(cell->reuseIdentifier()) >= MaxPooled)
            cell->deleteLater();
        else
            reusable_.insert(cell->reuseIdentifier(), cell);
    }

    std::function<void(Cell*)> willRecycle_;
    QMap<IndexPath, Cell*> visible_;
    QMultiHash<QString, Cell*> reusable_;
    QHash<QString, Factory> factories_;
};

// Whether item updates add up: every section's count before, plus the
// inserted and less the deleted ones, is its count now (`countNow`), and the
// deleted ones were there. `countsBefore` has one entry a section.
inline bool updatesMatchCounts(const QList<int>& countsBefore, int sectionsNow,
                               const std::function<int(int section)>& countNow, const QList<IndexPath>& inserted,
                               const QList<IndexPath>& deleted)
{
    bool consistent = sectionsNow == countsBefore.size();
    for (int s = 0; consistent && s < sectionsNow; ++s) {
        const int before = countsBefore[s];
        const auto in =
            std::count_if(inserted.begin(), inserted.end(), [s](const IndexPath& p) { return p.section == s; });
        const auto out =
            std::count_if(deleted.begin(), deleted.end(), [s](const IndexPath& p) { return p.section == s; });
        consistent = std::max(0, countNow(s)) == before + in - out;
        for (const IndexPath& p : deleted)
            consistent = consistent && (p.section != s || (p.row >= 0 && p.row < before));
    }
    return consistent;
}

} // namespace plat
