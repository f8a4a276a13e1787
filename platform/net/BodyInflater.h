#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace plat::detail {

// Inflates a body sent gzip- or deflate-encoded, as its bytes come, into
// pieces of at most 64 kB, so whoever takes them can bound the decoded
// bytes where they are produced; and tells whether the compressed stream
// reached its end, which the connection's close alone does not show.
class BodyInflater {
public:
    enum class Result { Taken, Stopped, Undecodable };
    using Take = std::function<bool(const char* data, size_t size)>;

    // `deflate`: the body is a zlib stream, or the raw deflate data some
    // servers send under that name; otherwise a gzip member.
    explicit BodyInflater(bool deflate);
    ~BodyInflater();
    BodyInflater(const BodyInflater&) = delete;
    BodyInflater& operator=(const BodyInflater&) = delete;

    // Decodes `size` more bytes and hands each decoded piece to `take`,
    // which stops the decoding by answering false. Bytes past the end of
    // the stream are ignored.
    Result feed(const char* data, size_t size, const Take& take);
    // Some compressed bytes came.
    bool started() const { return started_; }
    bool ended() const { return ended_; }
    // Why the bytes did not decode.
    const QString& error() const { return error_; }

private:
    struct Stream;
    bool reset(int windowBits);

    std::unique_ptr<Stream> stream_;
    bool deflate_ = false;
    bool raw_ = false;
    bool started_ = false;
    bool ended_ = false;
    QString error_;
};

} // namespace plat::detail
