#pragma once

#include <QRect>
#include <QString>

class QWidget;

namespace plat {
class TextField;
class TextFieldDelegate;
} // namespace plat

// The one-line text inputs of the photo and upload screens (a comment, a
// description): rounded, 15 points, "Done" on the return key.
namespace albumtextfield {

plat::TextField* make(const QRect& frame, QWidget* parent, const QString& placeholder,
                      plat::TextFieldDelegate* delegate);

} // namespace albumtextfield
