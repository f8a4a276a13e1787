#pragma once

#include <QRect>

#include <functional>

class QWidget;

namespace plat {

enum class AnimationCurve { Linear, EaseOut };

// Slides `view` from its frame to `frame` (in its superview's coordinates)
// over `ms` milliseconds, then runs `completion`. A new slide of the same
// view takes over from where the view is: the old one stops and does not
// complete. A slide of 0 ms moves and completes at once; a view that goes
// away takes its slide with it.
void animateFrame(QWidget* view, const QRect& frame, int ms, AnimationCurve curve,
                  std::function<void()> completion = {});

// Whether a slide of `view` is under way.
bool isAnimating(const QWidget* view);

} // namespace plat
