#pragma once

#include <QHashFunctions>
#include <QMargins>
#include <QRect>
#include <QString>

#include <compare>

// Small value types of the screen kit. Frames are QRect/QPoint/QSize in
// points; one point is one logical pixel and the screen is 320 x 568.
namespace plat {

inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 568;
inline constexpr int kStatusBarHeight = 20;
inline constexpr int kNavigationBarHeight = 44; // below the status bar
inline constexpr int kTopBarHeight = kStatusBarHeight + kNavigationBarHeight;
inline constexpr int kTabBarHeight = 49;

inline QRect screenBounds()
{
    return QRect(0, 0, kScreenWidth, kScreenHeight);
}

// A row of a table (or an item of a grid): section first, then row.
struct IndexPath {
    int section = -1;
    int row = -1;

    static IndexPath forRow(int row, int section) { return IndexPath{section, row}; }
    bool isValid() const { return section >= 0 && row >= 0; }
    auto operator<=>(const IndexPath&) const = default;
    QString toString() const { return QStringLiteral("[%1, %2]").arg(section).arg(row); }
};

inline size_t qHash(const IndexPath& p, size_t seed = 0)
{
    return qHashMulti(seed, p.section, p.row);
}

// A range of UTF-16 code units in a text, as edit callbacks report it.
struct Range {
    int location = 0;
    int length = 0;

    static constexpr int notFound = -1;
    int end() const { return location + length; }
    bool operator==(const Range&) const = default;
};

// Margins inside a rectangle: top, left, bottom, right.
struct EdgeInsets {
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;

    bool operator==(const EdgeInsets&) const = default;
    QRect inset(const QRect& r) const { return r.adjusted(left, top, -right, -bottom); }
};

} // namespace plat
