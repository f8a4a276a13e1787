#pragma once

#include "platform/graphics/DecodeLimits.h"
#include "platform/graphics/DecodeMeter.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class QIODevice;

namespace plat {

// The one way bytes from outside the app (a download, a cached or picked
// file, a message) become a picture. Pictures from outside are what phones
// send: JPEG, PNG or GIF, told from their first bytes; anything else (a
// drawing, an icon, a renamed file of another format) is no picture.
//
// A JPEG is decoded by the JPEG library under bounds the library itself
// keeps as it reads (JpegReader): only the bytes up to its end marker, at
// most MostJpegBytes held (a picture decoded in more than one scan keeps
// its coefficients at full size: 292 MB for a 48 MP photo of colour at full
// resolution), less for a file of little data, at most MostScans scans and
// MostScanBlocks blocks decoded over them (those bounds, and all others a
// decode keeps, are in DecodeLimits), and data that can hold the
// blocks it declares; an arithmetic-coded one is no picture, as browsers
// have it. It is read scaled (1/8, 1/4, 1/2 or whole) and
// averaged down to the size asked, a few rows at a time: a photo of any
// size is decoded to what is shown, never past ScreenSide on its long
// side. A PNG or GIF (its first frame) is read a row at a time (its image
// data inflated, or its codes expanded, by our own counted decoder) and
// averaged down as it comes,
// stopping at its last row; one of more than MostPixels stored pixels is
// refused. Every decode is bounded by the work its data asks for, counted
// as it runs (blocks decoded over a JPEG's scans against the coded bytes
// the library decodes them from; a PNG's deflate blocks and chunks against
// the rows they make; a GIF's clear codes against the pixels; what makes
// nothing draws on a small fixed allowance), never by a
// clock, which also counts the machine: past that it stops. It stops too
// when the application goes (the decodes under way are cancelled, those
// asked are not begun). A refusal leaves a log line that says what was
// refused and why.
//
// Decodes that run at once share a budget of memory, each charged what it
// will hold: a small one (a thumbnail, an avatar, a cover) from an
// allowance of its own, so that a large one never holds it back; a large
// one from the rest, in turn, and one larger than the whole of it alone.
// A large decoded picture has a mapping of its own (MappedImage), given back
// to the system as soon as it goes.
// decodeLater() waits for its share on threads of the decoder's own, never
// on the process's shared pool, in a fair order (DecodeQueue): what a
// screen shows now first, then each requester in turn, its cheapest first.
// decode() may be called on any thread, but on the main thread only for
// pictures of the app's own making.
class PictureDecoder {
public:
    // The most pixels a phone screen shows on a picture's long side.
    static constexpr int ScreenSide = 2048;

    struct Options {
        // Scaled down (never up, keeping its shape) to the smallest size
        // that covers it; an invalid size asks for the whole picture.
        QSize cover;
        // At most this many pixels on the long side; 0 keeps the size
        // (a picture to be sent on, not shown) where the whole picture is
        // within DecodeLimits::MostPixels, and is ScreenSide for a larger
        // JPEG.
        int longestSide = ScreenSide;
        // Turned upright as the picture's orientation mark says: every view
        // shows pictures so, and none turns a decoded picture again.
        bool upright = true;
        // A picture of the user's own choosing (a pick from the album): any
        // format the platform reads (ownPickFormats()), not only those of
        // pictures from outside, within the same bounds of pixels.
        bool ownPick = false;
        // Who it is decoded for (who sent the picture: a chat message's
        // sender, an album's owner, a feed item's author; never an address
        // the picture carries): decodes waiting for a thread take turns
        // between their requesters, the cheapest of each first, so one that
        // sends many costly pictures does not hold the others'.
        QString requester{};
        // Whether a screen shows it now (none: it does): one shown goes
        // before every decode that waits for a prefetch or a view scrolled
        // past. Read when a thread takes its next decode, so it may turn
        // while the decode waits.
        std::shared_ptr<const std::atomic<bool>> shownNow{};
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

    // The same decode on one of the decoder's own threads; `done` runs
    // there with the picture (null when refused, told why).
    using Done = std::function<void(const QImage& image, Refusal refusal)>;
    static void decodeLater(const QByteArray& bytes, const QString& what, const Options& options, Done done);
    // Once `stop` (when given) holds true, the decode stops at its next row,
    // or is not begun, and gives no picture: its caller no longer wants it
    // (a pick the user cancelled).
    static void decodeFileLater(const QString& path, const Options& options, Done done,
                                std::shared_ptr<const std::atomic<bool>> stop = nullptr);

    // Whether bytes that start so are a picture from outside (JPEG, PNG or
    // GIF); 8 bytes tell.
    static bool isPicture(const QByteArray& head);

    // The file name patterns of what a user may pick as a picture of her
    // own ("*.jpg", "*.bmp", ...): the formats the platform reads.
    static QStringList ownPickPatterns();

    // The pixels a picture file (JPEG, PNG or GIF) holds, as shown: turned
    // upright as its orientation mark says, as every decode turns it. Read
    // from its header alone (invalid when it names none or is refused).
    static QSize storedSize(const QString& path);

    // The size a picture of `full` pixels is decoded at under `options`.
    static QSize decodedSize(QSize full, const Options& options);

    // Runs `work` (a header read, no decode) on the decoder's threads of
    // small decodes.
    static void readLater(std::function<void()> work);

private:
    struct Job;
    static void post(const std::shared_ptr<Job>& job, bool large);
    static void run(const std::shared_ptr<Job>& job, bool large);
    // The device is read from its start. With `wantsLarge`, a decode that
    // would take more than a small one's share is not made but told there.
    // A decode of `generation` stops when the decodes are cancelled after it.
    static QImage read(QIODevice& device, const QString& what, const Options& options, Refusal* refusal,
                       bool* wantsLarge = nullptr, int generation = DecodeMeter::currentGeneration());
    static QImage readOwnPick(QIODevice& device, const QString& what, const Options& options, Refusal* refusal,
                              bool* wantsLarge);
};

} // namespace plat
