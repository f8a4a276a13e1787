// The resumable file download: a cut transfer keeps its part and the next
// download of the address asks only for the rest; the target file appears
// only whole.
#include "platform/net/FileDownload.h"
#include "platform/net/HttpClient.h"
#include "tests/support/AppTest.h"
#include "tests/support/HttpStandIn.h"

#include <QDir>
#include <QFile>

using plat::FileDownload;
using plat::HttpError;
using testsupport::HttpStandIn;
using testsupport::StandInReply;
using testsupport::waitUntil;

namespace {

QByteArray fileBytes(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xff);
    return bytes;
}

// The file's version, as the servers below name it: only a part kept with
// one is resumed.
const QByteArray kVersion = "ETag: \"v1\"\r\n";

// An answer that promises the whole file and stops after `sent` bytes.
StandInReply cutAfter(const QByteArray& whole, int sent)
{
    return StandInReply::rawBytes("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n" + kVersion
                                  + "Content-Length: " + QByteArray::number(whole.size())
                                  + "\r\nConnection: close\r\n\r\n" + whole.left(sent));
}

// The rest of the file from `from` on, as a server that honours ranges
// sends it (written as it is, so nothing between trims it again).
StandInReply part(const QByteArray& whole, int from)
{
    const QByteArray rest = whole.mid(from);
    return StandInReply::rawBytes("HTTP/1.1 206 Partial Content\r\nContent-Type: application/octet-stream\r\n"
                                  + kVersion + "Content-Range: bytes " + QByteArray::number(from) + "-"
                                  + QByteArray::number(whole.size() - 1) + "/" + QByteArray::number(whole.size())
                                  + "\r\nContent-Length: " + QByteArray::number(rest.size())
                                  + "\r\nConnection: close\r\n\r\n" + rest);
}

StandInReply whole200(const QByteArray& whole)
{
    return StandInReply::rawBytes("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n" + kVersion
                                  + "Content-Length: " + QByteArray::number(whole.size())
                                  + "\r\nConnection: close\r\n\r\n" + whole);
}

class FileDownloadTest : public testsupport::AppTest {
protected:
    struct Run {
        std::optional<HttpError> error;
        bool done = false;
        qint64 firstProgress = -1;
        qint64 lastProgress = -1;
        qint64 expected = -2;
    };

    // Downloads `path` of the server to the target and waits for the end.
    Run download(const QString& path)
    {
        Run run;
        FileDownload download(QUrl(server.baseUrl() + path), target(), true);
        download.setProgress([&](qint64 soFar, qint64 expected) {
            if (run.firstProgress < 0)
                run.firstProgress = soFar;
            run.lastProgress = soFar;
            run.expected = expected;
        });
        download.setCompletion([&](const std::optional<HttpError>& error) {
            run.error = error;
            run.done = true;
        });
        download.start();
        EXPECT_TRUE(waitUntil([&] { return run.done; }, 10000));
        return run;
    }
    QString target() const { return homePath() + "/Documents/download/file.bin"; }
    QByteArray targetBytes() const
    {
        QFile file(target());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    HttpStandIn server;
};

} // namespace

TEST_F(FileDownloadTest, ACutDownloadLeavesNoFileAndTheNextAsksOnlyForTheRest)
{
    const QByteArray whole = fileBytes(100000);
    server.onPath("/f.bin", {cutAfter(whole, 40000), part(whole, 40000)});

    Run first = download("f.bin");
    ASSERT_TRUE(first.error.has_value()) << "a body shorter than its length is a failure";
    EXPECT_FALSE(QFile::exists(target())) << "nothing that could pass for the file";
    EXPECT_EQ(first.expected, 100000);

    Run second = download("f.bin");
    ASSERT_FALSE(second.error.has_value()) << second.error->description.toStdString();
    const QList<testsupport::StandInRequest> asked = server.requests();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0].header("Range"), QByteArray());
    EXPECT_EQ(asked[1].header("Range"), "bytes=40000-");
    EXPECT_GE(second.firstProgress, 40000) << "the bar starts where the kept part ends";
    EXPECT_EQ(second.lastProgress, 100000);
    EXPECT_EQ(second.expected, 100000);
    EXPECT_EQ(targetBytes(), whole);
    EXPECT_FALSE(QFile::exists(FileDownload::temporaryPathForUrl(QUrl(server.baseUrl() + "f.bin"))));
}

TEST_F(FileDownloadTest, AServerThatIgnoresTheRangeOrRefusesItGivesTheWholeFileAgain)
{
    const QByteArray whole = fileBytes(50000);
    // Ignores the range: answers 200 with everything.
    server.onPath("/a.bin", {cutAfter(whole, 20000), whole200(whole)});
    ASSERT_TRUE(download("a.bin").error.has_value());
    ASSERT_FALSE(download("a.bin").error.has_value());
    EXPECT_EQ(targetBytes(), whole);

    // Refuses the range (the file changed): one fresh download.
    QFile::remove(target());
    const StandInReply refused = StandInReply::rawBytes(
        "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */50000\r\nContent-Length: 0\r\n"
        "Connection: close\r\n\r\n");
    server.clearRequests();
    server.onPath("/b.bin", {cutAfter(whole, 30000), refused, whole200(whole)});
    ASSERT_TRUE(download("b.bin").error.has_value());
    Run again = download("b.bin");
    ASSERT_FALSE(again.error.has_value());
    EXPECT_EQ(targetBytes(), whole);
    const QList<testsupport::StandInRequest> asked = server.requests();
    ASSERT_EQ(asked.size(), 3);
    EXPECT_EQ(asked[1].header("Range"), "bytes=30000-");
    EXPECT_EQ(asked[2].header("Range"), QByteArray());
}

TEST_F(FileDownloadTest, FailuresNeverLeaveOrReplaceAFile)
{
    server.onPath("/missing.bin", StandInReply::text("not found", "text/plain", 404));
    EXPECT_EQ(download("missing.bin").error->code, HttpError::BadServerResponse);
    EXPECT_FALSE(QFile::exists(target()));

    // An address that is no web address.
    Run bad;
    FileDownload wrong(QUrl(QStringLiteral("not an address")), target(), true);
    wrong.setCompletion([&](const std::optional<HttpError>& error) {
        bad.error = error;
        bad.done = true;
    });
    wrong.start();
    ASSERT_TRUE(waitUntil([&] { return bad.done; }));
    EXPECT_EQ(bad.error->code, HttpError::BadURL);

    // A file already at the target stays as it was.
    QDir().mkpath(QFileInfo(target()).absolutePath());
    QFile existing(target());
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("mine");
    existing.close();
    server.onPath("/other.bin", StandInReply::text(fileBytes(1000), "application/octet-stream"));
    EXPECT_TRUE(download("other.bin").error.has_value());
    EXPECT_EQ(targetBytes(), "mine");
}

// A download says who asks, as the app's HTTP client does: some servers and
// CDNs refuse a request without a User-Agent.
TEST_F(FileDownloadTest, ADownloadCarriesTheAppsUserAgent)
{
    server.onPath("/who.bin", whole200(fileBytes(1000)));
    ASSERT_FALSE(download("who.bin").error.has_value());
    const QList<testsupport::StandInRequest> asked = server.requestsTo("/who.bin");
    ASSERT_EQ(asked.size(), 1);
    const QByteArray app = plat::HttpClient().defaultHeader("User-Agent");
    ASSERT_FALSE(app.isEmpty());
    EXPECT_EQ(asked[0].header("User-Agent").toStdString(), app.toStdString());
}
