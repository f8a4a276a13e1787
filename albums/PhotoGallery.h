#pragma once

#include <QStringList>

class QubPhotoBrowser;

namespace plat {
class ViewController;
}

// The full-screen gallery the photo screens open from a photo.
namespace photogallery {

// Pushes a browser of the pictures at `addresses` (each "pic_default.png"
// until it came), at the first one, onto `screen`'s navigation stack.
// Returns the browser; null where the screen is in no stack.
QubPhotoBrowser* push(plat::ViewController* screen, const QStringList& addresses);

} // namespace photogallery
