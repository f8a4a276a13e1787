#pragma once

#include <QString>

class QWidget;
class YeltGridView;

namespace plat {
class PageControl;
}

// What the screens of the terminal album stack share: the keys by which they
// hand an album and a photo on, the layout of their grids and their waiting
// panel.
namespace albumstack {

inline const QString kAidKey = QStringLiteral("aid");
inline const QString kAidNameKey = QStringLiteral("aidname");
inline const QString kPidKey = QStringLiteral("pid");

// A text kept in the user defaults.
QString storedText(const QString& key);
void storeText(const QString& key, const QString& value);

// The class and the user the stack works for: the stored `classid`,
// `classname` and `userName`, or the signed-in user's own when none is
// stored.
QString classId();
QString className();
QString userName();

// A spinner panel with `text` over `view`; the reply hides it.
void showWaiting(QWidget* view, const QString& text);
void hideWaiting(QWidget* view);

// The stack's grids fill the screen's width above 20 points of page dots.
inline constexpr int kPageControlHeight = 20;
// The grey page dots under the stack's grids.
plat::PageControl* makePageControl(QWidget* view);
// The grid above its dots, no higher than 416 unless the screen is 568 high.
void layOutGrid(QWidget* view, YeltGridView* grid, plat::PageControl* pageControl);

} // namespace albumstack
