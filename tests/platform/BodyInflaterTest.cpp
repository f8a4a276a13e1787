// The transport's inflater, fed as the network feeds it: every valid
// encoding a server may send decodes whole however its bytes are split, a
// stream cut before its end is never taken for the body, and bytes that do
// not decode fail.
#include "platform/net/BodyInflater.h"
#include "tests/support/HostileReplies.h"
#include "tests/support/ToolRun.h"

#include <gtest/gtest.h>

#include <QByteArray>

using plat::detail::BodyInflater;

namespace {

enum class Outcome { Whole, Cut, Undecodable };

struct Fed {
    BodyInflater::Result result = BodyInflater::Result::Taken;
    QByteArray decoded;
    bool started = false;
    bool ended = false;
    QString error;
};

// Feeds `body` in reads of `readBytes` (0: all at once), as a transfer does.
Fed feed(bool deflate, const QByteArray& body, qsizetype readBytes)
{
    BodyInflater inflater(deflate);
    Fed fed;
    const qsizetype step = readBytes > 0 ? readBytes : std::max<qsizetype>(body.size(), 1);
    for (qsizetype at = 0; at < body.size(); at += step) {
        const qsizetype n = std::min(step, body.size() - at);
        fed.result = inflater.feed(body.constData() + at, size_t(n), [&](const char* data, size_t size) {
            fed.decoded.append(data, qsizetype(size));
            return true;
        });
        if (fed.result != BodyInflater::Result::Taken)
            break;
    }
    fed.started = inflater.started();
    fed.ended = inflater.ended();
    fed.error = inflater.error();
    return fed;
}

// What gzip(1), the format's own tool, makes of `body`: its exit code (2 is
// a warning, as for bytes it ignored) and what it decoded.
std::pair<int, QByteArray> gunzip(const QByteArray& body)
{
    const testsupport::ToolRun gzip = testsupport::runTool(QStringLiteral("gzip"), {QStringLiteral("-dc")}, body);
    return {gzip.exitCode, gzip.out};
}

} // namespace

// Several gzip members make one body (`cat a.gz b.gz`), an empty one
// included; bytes after a whole stream that begin no member are ignored,
// as gzip(1) ignores them; a deflate body is a zlib stream or raw deflate
// data whatever the first read holds. Each is fed byte by byte, in reads
// just below and above 4 kB, and whole.
TEST(BodyInflaterTest, EveryValidEncodingDecodesWholeAndACutOneNeverEnds)
{
    // Every stream spans many reads.
    const QByteArray a = testsupport::incompressible(54455, 7);
    const QByteArray b = testsupport::incompressible(54456, 11);
    const QByteArray gzipA = testsupport::gzipOf(a);
    const QByteArray gzipB = testsupport::gzipOf(b);
    const QByteArray zlibA = testsupport::deflateOf(a);
    const QByteArray rawA = testsupport::rawDeflateOf(a);
    struct Case {
        const char* name;
        bool deflate;
        QByteArray body;
        Outcome outcome;
        QByteArray decoded; // Whole: all of it; Cut: what came of it is its start
    };
    const QList<Case> cases{
        {"one gzip member", false, gzipA, Outcome::Whole, a},
        {"two gzip members", false, gzipA + gzipB, Outcome::Whole, a + b},
        {"an empty first member", false, testsupport::gzipOf({}) + gzipB, Outcome::Whole, b},
        {"three members, the last empty", false, gzipA + gzipB + testsupport::gzipOf({}), Outcome::Whole, a + b},
        {"a member, then a line break", false, gzipA + "\r\n", Outcome::Whole, a},
        {"a member, then zero padding", false, gzipA + QByteArray(512, '\0'), Outcome::Whole, a},
        {"a zlib stream sent as gzip", false, zlibA, Outcome::Whole, a},
        {"a member, then a gzip magic and no member",
         false,
         gzipA + "\x1f\x8b" + QByteArray(64, 'x'),
         Outcome::Undecodable,
         {}},
        {"a member, then a cut second one", false, gzipA + gzipB.left(gzipB.size() / 2), Outcome::Cut, a + b},
        {"a member, then the second's first byte", false, gzipA + "\x1f", Outcome::Cut, a},
        {"gzip cut mid-stream", false, gzipA.left(gzipA.size() / 2), Outcome::Cut, a},
        {"gzip cut before its check sum", false, gzipA.chopped(8), Outcome::Cut, a},
        {"gzip with a wrong check sum", false, gzipA.chopped(8) + QByteArray(8, '\x55'), Outcome::Undecodable, {}},
        {"a zlib stream", true, zlibA, Outcome::Whole, a},
        {"raw deflate data", true, rawA, Outcome::Whole, a},
        {"raw deflate of nothing", true, QByteArray::fromHex("0300"), Outcome::Whole, {}},
        {"a gzip member sent as deflate", true, gzipA, Outcome::Whole, a},
        {"a zlib stream, then bytes", true, zlibA + "\r\n", Outcome::Whole, a},
        {"a zlib stream cut mid-stream", true, zlibA.left(zlibA.size() / 2), Outcome::Cut, a},
        {"a zlib stream cut before its check sum", true, zlibA.chopped(4), Outcome::Cut, a},
        {"raw deflate cut mid-stream", true, rawA.left(rawA.size() / 2), Outcome::Cut, a},
        {"a zlib stream with a wrong check sum", true, zlibA.chopped(4) + "\x01\x02\x03\x04", Outcome::Undecodable, {}},
        {"deflate data of the reserved block type", true, QByteArray("\xff\xff not deflate"), Outcome::Undecodable, {}},
    };
    for (const Case& c : cases) {
        for (const qsizetype readBytes : {qsizetype(1), qsizetype(4096), qsizetype(4097), qsizetype(0)}) {
            SCOPED_TRACE(testing::Message() << c.name << ", reads of " << (readBytes ? readBytes : c.body.size()));
            const Fed fed = feed(c.deflate, c.body, readBytes);
            switch (c.outcome) {
            case Outcome::Whole:
                EXPECT_EQ(fed.result, BodyInflater::Result::Taken) << fed.error.toStdString();
                EXPECT_TRUE(fed.ended);
                EXPECT_EQ(fed.decoded.size(), c.decoded.size());
                EXPECT_TRUE(fed.decoded == c.decoded);
                break;
            case Outcome::Cut:
                EXPECT_EQ(fed.result, BodyInflater::Result::Taken) << fed.error.toStdString();
                EXPECT_TRUE(fed.started);
                EXPECT_FALSE(fed.ended) << "a cut stream is not the body";
                EXPECT_TRUE(c.decoded.startsWith(fed.decoded));
                break;
            case Outcome::Undecodable:
                EXPECT_EQ(fed.result, BodyInflater::Result::Undecodable);
                EXPECT_FALSE(fed.error.isEmpty());
                break;
            }
        }
        if (!c.deflate && c.body.startsWith("\x1f\x8b")) {
            // gzip(1) reads the same bytes from what is whole here, and
            // does not call whole what is not.
            SCOPED_TRACE(testing::Message() << c.name << ", gzip(1)");
            const auto [exitCode, out] = gunzip(c.body);
            if (c.outcome == Outcome::Whole) {
                EXPECT_TRUE(exitCode == 0 || exitCode == 2) << exitCode;
                EXPECT_TRUE(out == c.decoded);
            } else {
                EXPECT_NE(exitCode, 0);
            }
        }
    }
}
