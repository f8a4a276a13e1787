#pragma once

#include <QString>

namespace plat {
class ViewController;
}

// What the space and the terminal album stacks do alike.
namespace albumstacks {

// A list reply the service refused: the alert "获取数据失败" with the
// service's reason.
void showRefusal(const QString& desc);

// Presents a navigation stack holding an empty plain screen over `screen`
// (the answer to `ShowNotifition`).
void presentEmptyScreen(plat::ViewController* screen);

} // namespace albumstacks
