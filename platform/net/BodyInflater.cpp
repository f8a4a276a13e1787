#include "platform/net/BodyInflater.h"

#include <QByteArray>

#include <zlib.h>

namespace plat::detail {

namespace {

constexpr size_t PieceBytes = 64 * 1024;
// The bytes kept from a deflate body's start until it decodes, to read them
// again as raw deflate data: a zlib head is two bytes, so its check fails
// long before this.
constexpr qsizetype HeadBytes = 4096;
// zlib's own window, telling gzip and zlib heads apart by themselves.
constexpr int GzipOrZlib = MAX_WBITS + 32;
constexpr int RawDeflate = -MAX_WBITS;

} // namespace

struct BodyInflater::Stream {
    z_stream z{};
    bool open = false;
    QByteArray head;
    bool headWhole = true;
    std::unique_ptr<char[]> piece;
};

BodyInflater::BodyInflater(bool deflate) : stream_(std::make_unique<Stream>()), deflate_(deflate) {}

BodyInflater::~BodyInflater()
{
    if (stream_->open)
        inflateEnd(&stream_->z);
}

bool BodyInflater::reset(int windowBits)
{
    if (stream_->open)
        inflateEnd(&stream_->z);
    stream_->z = z_stream{};
    stream_->open = inflateInit2(&stream_->z, windowBits) == Z_OK;
    if (!stream_->open)
        error_ = QStringLiteral("the decoder could not start");
    return stream_->open;
}

BodyInflater::Result BodyInflater::feed(const char* data, size_t size, const Take& take)
{
    if (ended_ || size == 0)
        return Result::Taken;
    Stream& s = *stream_;
    if (!started_) {
        started_ = true;
        s.piece = std::make_unique<char[]>(PieceBytes);
        if (!reset(GzipOrZlib))
            return Result::Undecodable;
    }
    if (deflate_ && !raw_ && s.z.total_out == 0 && s.headWhole) {
        if (s.head.size() + qsizetype(size) <= HeadBytes)
            s.head.append(data, qsizetype(size));
        else
            s.headWhole = false;
    }
    s.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    s.z.avail_in = uInt(size);
    for (;;) {
        s.z.next_out = reinterpret_cast<Bytef*>(s.piece.get());
        s.z.avail_out = uInt(PieceBytes);
        const int code = inflate(&s.z, Z_NO_FLUSH);
        if (code == Z_DATA_ERROR && deflate_ && !raw_ && s.z.total_out == 0 && s.headWhole) {
            // No zlib head: read what came as raw deflate data.
            raw_ = true;
            const QByteArray head = std::exchange(s.head, QByteArray());
            if (!reset(RawDeflate))
                return Result::Undecodable;
            s.head = head; // zlib reads it from here on
            s.z.next_in = reinterpret_cast<Bytef*>(s.head.data());
            s.z.avail_in = uInt(s.head.size());
            continue;
        }
        if (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR) {
            error_ = QStringLiteral("the compressed body does not decode (%1)")
                         .arg(QString::fromLatin1(s.z.msg ? s.z.msg : "zlib error"));
            return Result::Undecodable;
        }
        const size_t produced = PieceBytes - s.z.avail_out;
        if (produced > 0 && !take(s.piece.get(), produced))
            return Result::Stopped;
        if (code == Z_STREAM_END) {
            ended_ = true;
            s.head.clear();
            return Result::Taken;
        }
        // Everything read and nothing more to give: wait for more bytes.
        if (s.z.avail_out != 0 || code == Z_BUF_ERROR)
            return Result::Taken;
    }
}

} // namespace plat::detail
