#pragma once

#include <QRect>
#include <QString>

#include <functional>

class QWidget;

namespace plat {
class BarButtonItem;
class TextField;
class TextFieldDelegate;
} // namespace plat

// The controls the album screens share, so they look alike.
namespace albumcontrols {

// The class albums' 25 by 25 title-bar button showing the picture `name`
// ("title_btn_back", "title_btn_pic", "title_btn_ok").
plat::BarButtonItem* pictureItem(const QString& name, std::function<void()> action);

// The space and terminal stacks' back button: "back.png", 30 by 30, moved
// 13 to the left on the new system.
plat::BarButtonItem* backItem(std::function<void()> action);

// The one-line text inputs of the photo and upload screens (a comment, a
// description): rounded, 15 points, "Done" on the return key.
plat::TextField* textField(const QRect& frame, QWidget* parent, const QString& placeholder,
                           plat::TextFieldDelegate* delegate);

} // namespace albumcontrols
