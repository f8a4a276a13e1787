#pragma once

#include <QString>

#include <functional>

namespace plat {
class BarButtonItem;
}

// The buttons the album screens put in their title bars.
namespace albumbar {

// The class albums' 25 by 25 button showing the picture `name`
// ("title_btn_back", "title_btn_pic", "title_btn_ok").
plat::BarButtonItem* pictureItem(const QString& name, std::function<void()> action);

// The space and terminal stacks' back button: "back.png", 30 by 30, moved
// 13 to the left on the new system.
plat::BarButtonItem* backItem(std::function<void()> action);

} // namespace albumbar
