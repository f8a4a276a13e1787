#pragma once

#include <QString>
#include <QtGlobal>

#include <array>
#include <vector>

class QIODevice;

namespace plat {

// The LZW codes of a GIF frame's data blocks made pixels, as many as asked
// at a time, read from the device just after the frame's code size. Each
// code costs a step plus the pixels it makes: a clear code only starts the
// table again (giflib wiped all 4,096 entries at each, which a file of
// clear codes made seconds of work), so a clear after a code costs what
// that code did, and an encoder may write one before every code. Clear
// codes with no code since the last one start nothing: they are charged
// against a small fixed allowance. Decoding reads no further than the last
// pixel asked for needs.
class GifLzwDecoder {
public:
    GifLzwDecoder(QIODevice& device, int codeSize, qint64 mostIdleClears);

    // The next `count` pixels (colour indices); false when the data is
    // damaged or ends first, or asks past the allowance (error() says).
    bool fill(uchar* pixels, int count);
    // After a fill() that failed: whether the frame's data ended (the file
    // cut short, its blocks or its codes ended early) rather than being
    // damaged, and how many of the pixels asked it made before.
    bool endedEarly() const { return endedEarly_; }
    int filled() const { return filled_; }
    bool tooCostly() const { return costly_; }
    QString error() const { return error_; }
    qint64 clears() const { return clears_; }

private:
    static constexpr int kTableSize = 4096;
    static constexpr quint16 kNone = 0xFFFF;

    // The next code of the current width; -1 when the blocks end.
    int nextCode();
    bool nextByte(quint32& byte);
    bool fail(const QString& why, bool costly = false);
    void restart();

    QIODevice& device_;
    int codeSize_;
    qint64 mostIdleClears_;
    int clear_;
    int end_;
    int width_ = 0;
    int next_ = 0;
    quint16 last_ = kNone;
    // The table: each entry the one before it, its last pixel, its first
    // and its length.
    std::array<quint16, kTableSize> prefix_{};
    std::array<uchar, kTableSize> suffix_{};
    std::array<uchar, kTableSize> first_{};
    std::array<quint16, kTableSize> length_{};
    // Pixels of the last code not yet handed out.
    std::array<uchar, kTableSize> string_{};
    int pendingAt_ = 0;
    int pendingEnd_ = 0;
    // The bits not yet taken, and the data blocks as read.
    quint64 bits_ = 0;
    int bitCount_ = 0;
    std::vector<uchar> buffer_;
    qsizetype bufferAt_ = 0;
    qsizetype bufferEnd_ = 0;
    int blockLeft_ = 0;
    bool blocksEnded_ = false;
    qint64 clears_ = 0;
    qint64 idleClears_ = 0;
    bool endedEarly_ = false;
    int filled_ = 0;
    // Pixels handed out by the calls before.
    qint64 made_ = 0;
    bool costly_ = false;
    QString error_;
};

} // namespace plat
