#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

class QImageReader;

namespace plat {

// The one way bytes from outside the app (a download, a cached or picked
// file, a message) become a picture. The picture's size is read from its
// header first: a small file can claim a vast picture (a 100 kB PNG of
// 5600x5600 pixels decodes to 125 MB), so one of more than MostPixels is
// refused, with a log line, before a pixel is made. What is decoded comes
// no larger than it is shown: scaled down to cover the size asked for, and
// to at most ScreenSide pixels on its long side. Decodes that run at once
// share a budget of pixel memory, so large pictures that arrive together
// are decoded in turn rather than all at once. Any thread.
class PictureDecoder {
public:
    // A 6000x4000 photo; a decode holds up to 4 bytes a pixel at full size.
    static constexpr qint64 MostPixels = 24'000'000;
    // The most pixels a phone screen shows on a picture's long side.
    static constexpr int ScreenSide = 2048;

    struct Options {
        // Scaled down (never up, keeping its shape) to the smallest size
        // that covers it; an invalid size asks for the whole picture.
        QSize cover;
        // At most this many pixels on the long side; 0 keeps the size
        // (still within MostPixels): a picture to be sent on, not shown.
        int longestSide = ScreenSide;
        // Turned upright as the picture's orientation mark says.
        bool upright = false;
    };

    // The picture, or a null image when the bytes hold none or one too
    // large. `what` names it in the log line (an address, a path).
    static QImage decode(const QByteArray& bytes, const QString& what, const Options& options);
    static QImage decode(const QByteArray& bytes, const QString& what) { return decode(bytes, what, Options()); }
    static QImage decodeFile(const QString& path, const Options& options);
    static QImage decodeFile(const QString& path) { return decodeFile(path, Options()); }

    // The size a picture of `full` pixels is decoded at under `options`.
    static QSize decodedSize(QSize full, const Options& options);

private:
    static QImage read(QImageReader& reader, const QString& what, const Options& options);
};

} // namespace plat
