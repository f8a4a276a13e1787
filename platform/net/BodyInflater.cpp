#include "platform/net/BodyInflater.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace plat::detail {

namespace {

constexpr size_t PieceBytes = 64 * 1024;
// zlib's own window, telling gzip and zlib heads apart by themselves.
constexpr int GzipOrZlib = MAX_WBITS + 32;
constexpr int GzipOnly = MAX_WBITS + 16;
constexpr int ZlibOnly = MAX_WBITS;
constexpr int RawDeflate = -MAX_WBITS;

constexpr unsigned char GzipMagic[2] = {0x1f, 0x8b};

// A zlib head (RFC 1950): method 8 (deflate), a window zlib can take, and
// the two bytes a multiple of 31. Raw deflate data fails this but for one
// rare stored-block start, which no server sends first in practice.
bool isZlibHead(unsigned char cmf, unsigned char flg)
{
    return (cmf & 0x0f) == Z_DEFLATED && (cmf >> 4) <= 7 && (cmf * 256 + flg) % 31 == 0;
}

} // namespace

struct BodyInflater::Stream {
    z_stream z{};
    bool open = false;
    unsigned char head[2] = {};
    size_t headBytes = 0;
    std::unique_ptr<char[]> piece;
};

BodyInflater::BodyInflater(bool deflate) : stream_(std::make_unique<Stream>()), deflate_(deflate) {}

BodyInflater::~BodyInflater()
{
    if (stream_->open)
        inflateEnd(&stream_->z);
}

BodyInflater::Result BodyInflater::feed(const char* data, size_t size, const Take& take)
{
    if (size == 0 || phase_ == Phase::After)
        return Result::Taken;
    if (!started_) {
        started_ = true;
        stream_->piece = std::make_unique<char[]>(PieceBytes);
    }
    while (size > 0) {
        Result result = Result::Taken;
        switch (phase_) {
        case Phase::Head:
            result = takeHead(data, size, take);
            break;
        case Phase::Body:
            result = inflateSome(data, size, take);
            break;
        case Phase::After:
            return Result::Taken; // past the end: ignored
        }
        if (result != Result::Taken)
            return result;
    }
    return Result::Taken;
}

// Collects the first two bytes of the stream, or of what follows a gzip
// member, and starts the decoder as they say.
BodyInflater::Result BodyInflater::takeHead(const char*& data, size_t& size, const Take& take)
{
    Stream& s = *stream_;
    const size_t n = std::min(size, sizeof s.head - s.headBytes);
    std::memcpy(s.head + s.headBytes, data, n);
    s.headBytes += n;
    data += n;
    size -= n;
    if (members_ > 0) {
        // After a whole member: another one, or bytes to ignore. Until its
        // second byte shows, a lone first byte of the magic counts as a
        // member begun, so a body cut right there is not taken as whole.
        const bool member = s.head[0] == GzipMagic[0] && (s.headBytes < 2 || s.head[1] == GzipMagic[1]);
        if (!member) {
            ended_ = true;
            phase_ = Phase::After;
            size = 0;
            return Result::Taken;
        }
        ended_ = false;
    }
    if (s.headBytes < sizeof s.head)
        return Result::Taken;
    if (!begin())
        return Result::Undecodable;
    phase_ = Phase::Body;
    ended_ = false;
    s.headBytes = 0;
    const char* head = reinterpret_cast<const char*>(s.head);
    size_t headSize = sizeof s.head;
    // No stream ends within two bytes, so the head is all read here.
    return inflateSome(head, headSize, take);
}

// Starts the decoder on the stream whose first two bytes are in the head.
bool BodyInflater::begin()
{
    Stream& s = *stream_;
    int windowBits = GzipOrZlib;
    if (members_ > 0)
        windowBits = GzipOnly; // a later member is gzip, whatever the first was
    else if (deflate_ && s.head[0] == GzipMagic[0] && s.head[1] == GzipMagic[1])
        windowBits = GzipOnly; // never raw deflate data: its first block type would be the reserved one
    else if (deflate_)
        windowBits = isZlibHead(s.head[0], s.head[1]) ? ZlibOnly : RawDeflate;
    const int code = s.open ? inflateReset2(&s.z, windowBits) : inflateInit2(&s.z, windowBits);
    s.open = s.open || code == Z_OK;
    if (code != Z_OK)
        error_ = QStringLiteral("the decoder could not start");
    return code == Z_OK;
}

// Decodes what it can of the bytes, handing on every piece; stops at the
// end of the stream (or member), leaving the bytes after it.
BodyInflater::Result BodyInflater::inflateSome(const char*& data, size_t& size, const Take& take)
{
    z_stream& z = stream_->z;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = uInt(size);
    const auto consumed = [&] {
        data = reinterpret_cast<const char*>(z.next_in);
        size = z.avail_in;
    };
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(stream_->piece.get());
        z.avail_out = uInt(PieceBytes);
        const int code = inflate(&z, Z_NO_FLUSH);
        if (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR) {
            error_ = QStringLiteral("the compressed body does not decode (%1)")
                         .arg(QString::fromLatin1(z.msg ? z.msg : "zlib error"));
            return Result::Undecodable;
        }
        const size_t produced = PieceBytes - z.avail_out;
        if (produced > 0 && !take(stream_->piece.get(), produced))
            return Result::Stopped;
        if (code == Z_STREAM_END) {
            ++members_;
            ended_ = true;
            // Only gzip joins members; a deflate stream is one.
            phase_ = deflate_ ? Phase::After : Phase::Head;
            consumed();
            return Result::Taken;
        }
        // Everything read and nothing more to give: wait for more bytes.
        if (z.avail_out != 0 || code == Z_BUF_ERROR) {
            consumed();
            return Result::Taken;
        }
    }
}

} // namespace plat::detail
