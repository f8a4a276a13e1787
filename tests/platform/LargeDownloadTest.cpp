// A large download never makes the main thread wait for the file system:
// no last close, truncation or sync of a large file happens on it, whether
// the download ends whole, starts over a kept part or is paused.
#include "MainThreadFileCalls.h"

#include "platform/net/FileDownload.h"
#include "platform/net/HttpClient.h"
#include "tests/support/AppTest.h"
#include "tests/support/HttpStandIn.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using plat::FileDownload;
using plat::HttpError;
using testsupport::HttpStandIn;
using testsupport::StandInReply;
using testsupport::waitUntil;

namespace {

constexpr qint64 kFileBytes = 24 * 1024 * 1024;

QByteArray fileBytes()
{
    QByteArray bytes(kFileBytes, '\0');
    for (qint64 i = 0; i < kFileBytes; i += 4096)
        bytes[i] = char(i / 4096);
    return bytes;
}

class LargeDownloadTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        server.onPath("/video.mp4", StandInReply::text(fileBytes(), "video/mp4"));
        // Announces 64 MB and sends them as fast as the link takes them.
        server.onPath("/long.mp4", StandInReply::stream("HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\n"
                                                        "Content-Length: 67108864\r\n\r\n",
                                                        QByteArray(64 * 1024, 'v'), 64 * 1024 * 1024));
        mainthreadfiles::reset();
    }
    QString target() const { return homePath() + "/Documents/download/video.mp4"; }

    HttpStandIn server;
};

} // namespace

TEST_F(LargeDownloadTest, TheFileSystemsSlowCallsOnALargeFileStayOffTheMainThread)
{
    const QUrl address(server.baseUrl() + "video.mp4");
    // Whole, over a kept part that cannot be resumed (no validator): it
    // starts over.
    {
        const QString kept = FileDownload::temporaryPathForUrl(address);
        QDir().mkpath(QFileInfo(kept).absolutePath());
        QFile part(kept);
        ASSERT_TRUE(part.open(QIODevice::WriteOnly));
        ASSERT_TRUE(part.resize(kFileBytes));
        part.close();
        mainthreadfiles::reset();

        FileDownload download(address, target(), true);
        std::optional<std::optional<HttpError>> outcome;
        download.setCompletion([&](const std::optional<HttpError>& error) { outcome = error; });
        download.start();
        ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }, 20000));
        ASSERT_FALSE(outcome->has_value()) << (*outcome)->description.toStdString();
        EXPECT_EQ(QFileInfo(target()).size(), kFileBytes);
        EXPECT_EQ(mainthreadfiles::largeFileCalls().join(", ").toStdString(), "") << "a whole download";
    }

    // Paused half-way.
    {
        mainthreadfiles::reset();
        FileDownload download(QUrl(server.baseUrl() + "long.mp4"), homePath() + "/Documents/download/long.mp4", true);
        qint64 soFar = 0;
        download.setProgress([&](qint64 bytes, qint64) { soFar = bytes; });
        download.start();
        ASSERT_TRUE(waitUntil([&] { return soFar > 16 * 1024 * 1024; }, 20000));
        download.pause();
        EXPECT_EQ(mainthreadfiles::largeFileCalls().join(", ").toStdString(), "") << "a paused download";
    }

    // Through the HTTP client into a file.
    {
        mainthreadfiles::reset();
        plat::HttpClient client{QUrl(server.baseUrl())};
        bool stored = false;
        bool done = false;
        client.download(
            QStringLiteral("video.mp4"), homePath() + "/Documents/client.mp4",
            [&](const plat::HttpResponse&, const QVariant&) { done = stored = true; },
            [&](const plat::HttpResponse&, const HttpError&) { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }, 20000));
        EXPECT_TRUE(stored);
        EXPECT_EQ(QFileInfo(homePath() + "/Documents/client.mp4").size(), kFileBytes);
        EXPECT_EQ(mainthreadfiles::largeFileCalls().join(", ").toStdString(), "") << "a download through the client";
    }
}
