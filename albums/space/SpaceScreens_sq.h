#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace plat {
struct Range;
class TextField;
class ViewController;
} // namespace plat

// What the space album screens share: how they wait, tell and answer `ShowNotifition`.
namespace SpaceScreens_sq {

inline const QString ShowNotifition = QStringLiteral("ShowNotifition");

// A spinner panel with `text` over `view`, until hideWaiting().
void showWaiting(QWidget* view, const QString& text);
// Hides the newest panel over `view`; it goes when its fade ends.
void hideWaiting(QWidget* view);
// A short text over `view` for one second.
void showMsg(const QString& text, QWidget* view);
// An alert titled "提示" with the one button "确定".
void showAlert(const QString& message);

// Pops `screen` off a navigation stack of two or more screens, else closes
// it.
void goBack(plat::ViewController* screen);

// While `screen` is visible it answers `ShowNotifition` by presenting an
// empty screen in a navigation stack of its own; call on appearing and on
// starting to disappear.
void observeShowNotifition(plat::ViewController* screen);
void stopObservingShowNotifition(plat::ViewController* screen);

// Whether a user's change of `field` may happen with at most `limit` UTF-16
// units in it. A line feed always may; a longer text is cut to the limit at a
// whole character and the alert "超过最大<limit>字数不能输入了" shows.
bool allowChange(plat::TextField* field, const plat::Range& range, const QString& replacement, int limit);

// `text` cut to at most `limit` UTF-16 units without splitting a character
// made of a surrogate pair.
QString cutAtWholeCharacters(const QString& text, int limit);

} // namespace SpaceScreens_sq
