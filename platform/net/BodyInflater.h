#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace plat::detail {

// Inflates a body sent gzip- or deflate-encoded, as its bytes come, into
// pieces of at most 64 kB, so whoever takes them can bound the decoded
// bytes where they are produced; and tells whether the compressed stream
// reached its end, which the connection's close alone does not show.
//
// A gzip body may hold several members one after the other (what
// `cat a.gz b.gz` makes): each is inflated in turn and the body is all of
// them. Bytes after a complete stream that do not begin another gzip member
// (a newline a server printed after its compressed output, zero padding)
// are ignored, as gzip(1) and zlib's own file reader skip them: what came
// before decoded whole, and its check sums held.
class BodyInflater {
public:
    enum class Result { Taken, Stopped, Undecodable };
    using Take = std::function<bool(const char* data, size_t size)>;

    // `deflate`: the body is a zlib stream, or the raw deflate data some
    // servers send under that name (or a gzip member), told apart by its
    // first two bytes; otherwise gzip members (or a zlib stream, which some
    // servers send under that name too).
    explicit BodyInflater(bool deflate);
    ~BodyInflater();
    BodyInflater(const BodyInflater&) = delete;
    BodyInflater& operator=(const BodyInflater&) = delete;

    // Decodes `size` more bytes and hands each decoded piece to `take`,
    // which stops the decoding by answering false.
    Result feed(const char* data, size_t size, const Take& take);
    // Some compressed bytes came.
    bool started() const { return started_; }
    // The stream, or its last member begun, reached its end: a body that
    // stops while this is false was cut short.
    bool ended() const { return ended_; }
    // Why the bytes did not decode.
    const QString& error() const { return error_; }

private:
    // Where the next byte goes: into the two that tell how the stream (or
    // the next gzip member) is coded, into the decoder, or nowhere.
    enum class Phase { Head, Body, After };
    struct Stream;
    Result takeHead(const char*& data, size_t& size, const Take& take);
    bool begin();
    Result inflateSome(const char*& data, size_t& size, const Take& take);

    std::unique_ptr<Stream> stream_;
    bool deflate_ = false;
    Phase phase_ = Phase::Head;
    int members_ = 0; // streams (gzip members) decoded to their end
    bool started_ = false;
    bool ended_ = false;
    QString error_;
};

} // namespace plat::detail
