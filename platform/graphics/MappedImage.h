#pragma once

#include <QImage>
#include <QSize>

namespace plat {

// A picture whose pixels live in an anonymous mapping of their own, given
// back to the system as soon as its last copy goes. A large picture made on
// a worker thread would otherwise land in that thread's heap, which keeps
// the memory once it is freed. Null when there is no memory for it.
QImage mappedImage(QSize size, QImage::Format format);

} // namespace plat
