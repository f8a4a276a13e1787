#pragma once

#include "platform/foundation/NotificationCenter.h"

#include <QList>
#include <QObject>
#include <QPointer>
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

// The stack's screens post the lists their replies bring under a name
// others may listen to, and show a list only while posting their own: until
// its observer is removed, `screen` hands the lists of `Item` posted under
// `name` to `show` while `posting` is set.
template <typename Item, typename Show>
void observeOwnList(QObject* screen, const QString& name, const bool& posting, Show show)
{
    plat::NotificationCenter& center = plat::NotificationCenter::defaultCenter();
    center.removeObserver(screen, name);
    center.addObserver(screen, name, [&posting, show](const plat::Notification& n) {
        if (posting && n.object.canConvert<QList<Item>>())
            show(n.object.value<QList<Item>>());
    });
}

// Posts `list` under `name` with `screen`'s `*posting` set meanwhile.
// Whether the screen is still there after the observers ran.
template <typename Item>
bool postOwnList(QObject* screen, bool* posting, const QString& name, const QList<Item>& list)
{
    const QPointer<QObject> alive(screen);
    *posting = true;
    plat::NotificationCenter::defaultCenter().postNotificationName(name, QVariant::fromValue(list));
    if (!alive)
        return false;
    *posting = false;
    return true;
}

} // namespace albumstack
