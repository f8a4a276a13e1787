#pragma once

class QWidget;

namespace plat {

// Lays a modal view over the whole key window, or, with no window, makes it
// a screen-sized window of its own.
void coverKeyWindow(QWidget* view);

} // namespace plat
