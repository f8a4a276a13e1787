#pragma once

#include <QImage>
#include <QWidget>

namespace plat {

// A picture of a view and everything in it, as drawn now (the window need
// not be on screen).
QImage snapshot(QWidget* view);

} // namespace plat
