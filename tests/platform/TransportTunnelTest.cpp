// Transfers to an https server through the environment's proxy, as a school
// network has it: the proxy's answer to CONNECT is the proxy's, never the
// server's, so only the server's head decides a transfer (a resumed file
// joins its part at the right byte, a fresh one keeps its validator); and a
// proxy that answers without end holds neither the window nor the transfer
// past its deadline.
#include "platform/net/FileDownload.h"
#include "platform/net/HttpClient.h"
#include "platform/net/JSONRequestOperation.h"
#include "platform/net/ReplyLimits.h"
#include "platform/net/TrustedCertificates.h"
#include "tests/support/AppTest.h"
#include "tests/support/ConnectProxy.h"
#include "tests/support/CostWatch.h"
#include "tests/support/EnvironmentValue.h"
#include "tests/support/FileReplies.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/HttpsStandIn.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <optional>

using plat::FileDownload;
using plat::HttpClient;
using plat::HttpError;
using plat::HttpResponse;
using testsupport::ConnectProxy;
using testsupport::cutAfter;
using testsupport::EnvironmentValue;
using testsupport::fileBytes;
using testsupport::HttpsStandIn;
using testsupport::restFrom;
using testsupport::StandInReply;
using testsupport::TestCertificateAuthority;
using testsupport::waitUntil;

namespace {

const QByteArray kVersion = "ETag: \"v7\"\r\n";

struct Downloaded {
    bool done = false;
    std::optional<HttpError> error;
};

class TransportTunnelTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        const QString pem = homePath() + QStringLiteral("/test-authority.pem");
        ASSERT_TRUE(authority.writeCertificate(pem));
        ASSERT_TRUE(plat::trustCertificateAuthoritiesIn(pem));
    }
    void TearDown() override
    {
        plat::trustCertificateAuthoritiesIn(QString());
        plat::ReplyLimits::setRequestDeadlineMs(0);
        AppTest::TearDown();
    }

    // The server's address by the name that goes through the proxy.
    QUrl proxied(const QString& path) const
    {
        return QUrl(QStringLiteral("https://%1:%2/%3").arg(testsupport::kProxiedHostName).arg(server.port()).arg(path));
    }
    QString target() const { return homePath() + "/Documents/download/file.bin"; }
    QByteArray targetBytes() const
    {
        QFile file(target());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::shared_ptr<Downloaded> startDownload(FileDownload& download)
    {
        auto run = std::make_shared<Downloaded>();
        download.setCompletion([run](const std::optional<HttpError>& error) {
            run->error = error;
            run->done = true;
        });
        download.start();
        return run;
    }

    Downloaded download(const QUrl& url, qint64 knownLength = 0)
    {
        FileDownload download(url, target(), true);
        download.setKnownLength(knownLength);
        const auto run = startDownload(download);
        EXPECT_TRUE(waitUntil([&] { return run->done; }, 15000));
        return *run;
    }

    // A part of the file kept from an earlier download, with its validator.
    void keepPart(const QUrl& url, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(FileDownload::temporaryPathForUrl(url)).absolutePath());
        QFile part(FileDownload::temporaryPathForUrl(url));
        ASSERT_TRUE(part.open(QIODevice::WriteOnly));
        part.write(bytes);
        part.close();
        QFile validator(FileDownload::validatorPathForUrl(url));
        ASSERT_TRUE(validator.open(QIODevice::WriteOnly));
        validator.write(kVersion.trimmed());
    }

    TestCertificateAuthority authority{QStringLiteral("Tunnel Test Authority")};
    HttpsStandIn server{authority};
};

} // namespace

TEST_F(TransportTunnelTest, AResumedDownloadThroughTheProxyJoinsItsPartToTheServersRest)
{
    ConnectProxy proxy(server.port());
    const EnvironmentValue httpsProxy("https_proxy", proxy.address());
    const QByteArray whole = fileBytes(300000);
    // With the length known from the list (as the net disk passes it) and
    // without it: either way the kept part is joined at its end.
    for (const qint64 known : {qint64(whole.size()), qint64(0)}) {
        SCOPED_TRACE(known);
        QFile::remove(target());
        server.server().clearRequests();
        server.server().onPath("/r.bin", restFrom(whole, 120000, kVersion, known > 0));
        keepPart(proxied("r.bin"), whole.left(120000));
        const Downloaded run = download(proxied("r.bin"), known);
        ASSERT_FALSE(run.error) << run.error->description.toStdString();
        EXPECT_TRUE(targetBytes() == whole)
            << "the rest was written from byte 0 (" << targetBytes().size() << " bytes)";
        ASSERT_EQ(server.server().requests().size(), 1);
        EXPECT_EQ(server.server().requests().first().header("Range"), "bytes=120000-");
    }
    ASSERT_FALSE(proxy.requestLines().isEmpty());
    EXPECT_TRUE(proxy.requestLines().first().startsWith("CONNECT " + QByteArray(testsupport::kProxiedHostName)));
}

TEST_F(TransportTunnelTest, AFreshDownloadThroughTheProxyKeepsTheServersValidatorSoItsNextStartResumes)
{
    ConnectProxy proxy(server.port());
    const EnvironmentValue httpsProxy("https_proxy", proxy.address());
    const QByteArray whole = fileBytes(200000);
    server.server().onPath("/f.bin", {cutAfter(whole, 80000, kVersion), restFrom(whole, 80000, kVersion)});

    const Downloaded first = download(proxied("f.bin"), whole.size());
    ASSERT_TRUE(first.error) << "a body shorter than its length is a failure";
    EXPECT_FALSE(QFile::exists(target()));
    const Downloaded second = download(proxied("f.bin"), whole.size());
    ASSERT_FALSE(second.error) << second.error->description.toStdString();
    const QList<testsupport::StandInRequest> asked = server.server().requests();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[1].header("Range"), "bytes=80000-") << "the part was not kept with the server's validator";
    EXPECT_TRUE(targetBytes() == whole);
    EXPECT_EQ(proxy.requestLines().size(), 2);
}

TEST_F(TransportTunnelTest, TheHttpClientHandsOnTheServersAnswerNotTheProxys)
{
    ConnectProxy proxy(server.port());
    const EnvironmentValue httpsProxy("https_proxy", proxy.address());
    StandInReply answer = StandInReply::json(R"({"from":"server"})");
    answer.headers.append({QByteArray("X-Served-By"), QByteArray("origin")});
    server.server().onPath("/list", answer);
    server.server().onPath("/file", StandInReply::text(fileBytes(50000), "application/octet-stream"));

    HttpClient client;
    client.registerOperationClass([] { return std::make_unique<plat::JSONRequestOperation>(); });
    client.setDefaultHeader("Accept", "application/json");
    bool done = false;
    HttpResponse got;
    QVariant parsed;
    client.get(
        proxied("list").toString(), {},
        [&](const HttpResponse& response, const QVariant& value) {
            got = response;
            parsed = value;
            done = true;
        },
        [&](const HttpResponse& response, const HttpError&) {
            got = response;
            done = true;
        });
    ASSERT_TRUE(waitUntil([&] { return done; }, 15000));
    EXPECT_EQ(got.statusCode, 200);
    EXPECT_EQ(got.header("X-Served-By"), "origin");
    EXPECT_EQ(parsed.toMap().value("from").toString(), QStringLiteral("server"));

    done = false;
    std::optional<HttpError> failed;
    client.download(
        proxied("file").toString(), target(), [&](const HttpResponse&, const QVariant&) { done = true; },
        [&](const HttpResponse&, const HttpError& error) {
            failed = error;
            done = true;
        });
    ASSERT_TRUE(waitUntil([&] { return done; }, 15000));
    ASSERT_FALSE(failed) << failed->description.toStdString();
    EXPECT_TRUE(targetBytes() == fileBytes(50000));
}

// A proxy that refuses the tunnel with a 407 whose body never ends, framed by
// a length or in chunks, or that opens it with a head that never ends: the
// window keeps its pace and the request ends with a failure by its
// deadline, for a list and for a file alike.
TEST_F(TransportTunnelTest, AProxyAnsweringWithoutEndHoldsNeitherTheWindowNorTheTransferPastItsDeadline)
{
    constexpr int DeadlineMs = 2000;
    plat::ReplyLimits::setRequestDeadlineMs(DeadlineMs);
    for (const ConnectProxy::Mode mode :
         {ConnectProxy::Mode::RefuseWithEndlessBody, ConnectProxy::Mode::RefuseWithEndlessChunks,
          ConnectProxy::Mode::EndlessHead}) {
        SCOPED_TRACE(int(mode));
        ConnectProxy proxy(server.port(), mode, 15000);
        const EnvironmentValue httpsProxy("https_proxy", proxy.address());

        HttpClient client;
        client.registerOperationClass([] { return std::make_unique<plat::JSONRequestOperation>(); });
        client.setDefaultHeader("Accept", "application/json");
        testsupport::CostWatch watch;
        QElapsedTimer clock;
        clock.start();
        bool listDone = false;
        std::optional<HttpError> listError;
        client.get(
            proxied("list").toString(), {}, [&](const HttpResponse&, const QVariant&) { listDone = true; },
            [&](const HttpResponse&, const HttpError& error) {
                listError = error;
                listDone = true;
            });
        FileDownload file(proxied("big.bin"), target(), true);
        const auto fileRun = startDownload(file);
        ASSERT_TRUE(waitUntil([&] { return listDone && fileRun->done; }, 30000));
        const qint64 tookMs = clock.elapsed();
        EXPECT_TRUE(listError.has_value());
        EXPECT_TRUE(fileRun->error.has_value());
        EXPECT_LT(tookMs, DeadlineMs + 3000) << "the transfers outlived their deadline";
        watch.stop();
        EXPECT_LT(watch.longestStallMs(), testsupport::cpuAllowanceMs(100))
            << "the proxy held the window: " << watch.summary().toStdString();
        EXPECT_FALSE(QFile::exists(target()));
    }
}

// A proxy whose head to CONNECT never ends (read a byte at a time within one
// call into curl) holds no other transfer's turn: the app's other requests
// on the same transport, asked while that head comes, are answered about as
// fast as alone, and the endless head itself ends with a failure.
TEST_F(TransportTunnelTest, AProxysEndlessHeadHoldsNoOtherRequestsTurn)
{
    testsupport::HttpStandIn direct;
    direct.setFallback(StandInReply::json(R"({"result":1})"));
    HttpClient client{QUrl(direct.baseUrl())};
    // Asks one request and answers its milliseconds (-1 when it failed).
    const auto once = [&client] {
        QElapsedTimer clock;
        clock.start();
        std::optional<bool> ok;
        client.get(
            QStringLiteral("list"), {}, [&](const HttpResponse&, const QVariant&) { ok = true; },
            [&](const HttpResponse&, const HttpError&) { ok = false; });
        return waitUntil([&] { return ok.has_value(); }, 20000) && *ok ? clock.elapsed() : -1;
    };
    qint64 alone = 0;
    for (int i = 0; i < 20; ++i) {
        const qint64 ms = once();
        ASSERT_GE(ms, 0);
        alone = std::max(alone, i == 0 ? 0 : ms); // the first one opens what the others reuse
    }

    ConnectProxy proxy(server.port(), ConnectProxy::Mode::EndlessHead, 15000);
    const EnvironmentValue httpsProxy("https_proxy", proxy.address());
    HttpClient proxiedClient;
    bool proxiedDone = false;
    std::optional<HttpError> proxiedError;
    proxiedClient.get(
        proxied("list").toString(), {}, [&](const HttpResponse&, const QVariant&) { proxiedDone = true; },
        [&](const HttpResponse&, const HttpError& error) {
            proxiedError = error;
            proxiedDone = true;
        });
    // Asked from the moment the proxied request is, until it ended.
    qint64 beside = 0;
    int asked = 0;
    while ((!proxiedDone || asked < 5) && asked < 2000) {
        const qint64 ms = once();
        ASSERT_GE(ms, 0) << "a request failed beside the proxy's head";
        beside = std::max(beside, ms);
        ++asked;
    }
    ASSERT_TRUE(waitUntil([&] { return proxiedDone; }, 20000));
    EXPECT_TRUE(proxiedError.has_value());
    EXPECT_GE(proxy.requestLines().size(), 1);
    std::printf("longest request alone %lld ms, beside the proxy's endless head %lld ms (%d asked)\n",
                static_cast<long long>(alone), static_cast<long long>(beside), asked);
    EXPECT_LE(beside, alone + testsupport::cpuAllowanceMs(100)) << "a request waited behind the proxy's head";
}
