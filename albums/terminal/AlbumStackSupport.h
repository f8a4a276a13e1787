#pragma once

#include <QString>

#include <functional>

class QWidget;
class YeltGridView;

namespace plat {
class BarButtonItem;
class PageControl;
class ViewController;
} // namespace plat

// What the screens of the terminal album stack share: the keys by which they
// hand an album and a photo on, their back button, their waiting panel and
// how they report a refused reply.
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

// The "back.png" button, 30 by 30 (moved 13 to the left on the new system).
plat::BarButtonItem* backItem(std::function<void()> action);

// A spinner panel with `text` over `view`; the reply hides it.
void showWaiting(QWidget* view, const QString& text);
void hideWaiting(QWidget* view);

// A reply whose `result`, as text, is not "1": the alert "获取数据失败"
// with the reply's `desc`.
void showRefusal(const QString& desc);

// The stack's grids fill the screen's width above 20 points of page dots.
inline constexpr int kPageControlHeight = 20;
// The grey page dots under the stack's grids.
plat::PageControl* makePageControl(QWidget* view);
// The grid above its dots, no higher than 416 unless the screen is 568 high.
void layOutGrid(QWidget* view, YeltGridView* grid, plat::PageControl* pageControl);

// Presents a navigation stack holding an empty plain screen over `screen`
// (the answer to `ShowNotifition`).
void presentEmptyScreen(plat::ViewController* screen);

} // namespace albumstack
