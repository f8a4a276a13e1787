#pragma once

#include <QImage>
#include <QString>

#include <functional>

namespace plat {

// The phone's photo album: a folder of pictures, the user's pictures folder
// unless another is set (tests give each test its own). The picture picker
// opens it too.
class PhotoAlbum {
public:
    static QString folder();
    static void setFolder(const QString& path);
};

// Saves the picture as a new PNG file in the photo album. The report comes
// later on the main thread: an empty error text when the file was written
// whole, else what went wrong (nothing half-written is left behind).
void ImageWriteToSavedPhotosAlbum(const QImage& image, std::function<void(const QString& error)> completion);

} // namespace plat
