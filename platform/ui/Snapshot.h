#pragma once

#include <QImage>
#include <QWidget>

namespace plat {

// A picture of a view and everything in it, as drawn now (the window need
// not be on screen).
QImage snapshot(QWidget* view);
// The same picture at a chosen pixel ratio (2 for the phone's screen):
// texts and drawings are drawn at that many pixels per point.
QImage snapshot(QWidget* view, qreal devicePixelRatio);

} // namespace plat
