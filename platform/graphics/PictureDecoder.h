#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

class QIODevice;

namespace plat {

// The one way bytes from outside the app (a download, a cached or picked
// file, a message) become a picture. The picture's size is read from its
// header first, and what a decode would hold is bounded before a pixel is
// made. A JPEG decodes scaled (at 1/2, 1/4 or 1/8 of its stored size, then
// smoothed down), so a phone photo of any size is decoded to what is asked
// and never past ScreenSide on its long side; it is refused only when even
// its 1/8 scale passes MostPixels. A JPEG decoded in more than one scan
// (progressive, or sequential scan by scan) is held whole as coefficients at
// its stored size first, whatever size it is decoded to (charged to the
// budget below): it is refused when those pass MostCoefficientBytes (a
// 300-byte file can declare 39,000x39,000 pixels, 3 GB of them). A JPEG of
// more than MostScans scans is refused too: each scan of a multi-scan one
// passes over the whole picture. Both are read from the JPEG's markers
// before the JPEG library is given it. Any other format is decoded whole first,
// so one of more than MostPixels stored pixels is refused (a 100 kB PNG of
// 5600x5600 pixels decodes to 125 MB). A refusal leaves a log line. What is
// decoded comes no larger than it is shown: scaled down to cover the size
// asked for, and to at most ScreenSide pixels on its long side. Decodes that
// run at once share a budget of pixel memory, each charged what it will hold
// (not the stored size), so large pictures that arrive together are decoded
// in turn while thumbnails run side by side; one that would hold more than
// the whole budget runs alone. Any thread, but the main thread only for
// pictures of the app's own making: a picture from outside can take a
// second to decode.
class PictureDecoder {
public:
    // A 6000x4000 photo; a decode holds up to 4 bytes a pixel at full size.
    static constexpr qint64 MostPixels = 24'000'000;
    // The most pixels a phone screen shows on a picture's long side.
    static constexpr int ScreenSide = 2048;
    // A 48 MP colour photo (8064x6048, colour at half resolution) saved
    // progressive holds 146 MB of coefficients; a grey one 98 MB.
    static constexpr qint64 MostCoefficientBytes = 150'000'000;
    // Encoders write up to a few dozen scans; the JPEG library only warns
    // at thousands, each of which costs a pass over the whole picture.
    static constexpr int MostScans = 300;

    struct Options {
        // Scaled down (never up, keeping its shape) to the smallest size
        // that covers it; an invalid size asks for the whole picture.
        QSize cover;
        // At most this many pixels on the long side; 0 keeps the size
        // (a picture to be sent on, not shown) where the whole picture is
        // within MostPixels, and is ScreenSide for a larger JPEG.
        int longestSide = ScreenSide;
        // Turned upright as the picture's orientation mark says.
        bool upright = false;
    };

    // Why a decode gave no picture.
    enum class Refusal { None, NoPicture, TooLarge };

    // The picture, or a null image when the bytes hold none or one too
    // large (told in `refusal` when given). `what` names it in the log line
    // (an address, a path).
    static QImage decode(const QByteArray& bytes, const QString& what, const Options& options,
                         Refusal* refusal = nullptr);
    static QImage decode(const QByteArray& bytes, const QString& what) { return decode(bytes, what, Options()); }
    static QImage decodeFile(const QString& path, const Options& options, Refusal* refusal = nullptr);
    static QImage decodeFile(const QString& path) { return decodeFile(path, Options()); }

    // The pixels a picture file holds as stored, read from its header
    // alone (invalid when it names none).
    static QSize storedSize(const QString& path);

    // The size a picture of `full` pixels is decoded at under `options`.
    static QSize decodedSize(QSize full, const Options& options);

    // The pixel memory a decode of a picture of `full` stored pixels to
    // `target` holds at its peak; `scaledDecode` for a JPEG (whose
    // coefficients, when it has them, come on top).
    static qint64 heldBytes(QSize full, QSize target, bool scaledDecode);

private:
    // The device is read from its start.
    static QImage read(QIODevice& device, const QString& what, const Options& options, Refusal* refusal);
};

} // namespace plat
