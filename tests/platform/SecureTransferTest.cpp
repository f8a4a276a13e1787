// Transfers over TLS against real TLS servers on loopback: a certificate is
// verified, and a transfer that has been on https never sends a request
// over plain http again, whichever hop of a redirect chain would take it
// there. Each case goes through the HttpClient and the ImageDownloader, as
// screens use them.
#include "platform/net/HttpClient.h"
#include "platform/net/ImageDownloader.h"
#include "platform/net/TrustedCertificates.h"
#include "tests/support/AppTest.h"
#include "tests/support/HostileReplies.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/HttpsStandIn.h"
#include "tests/support/PicturesOfSize.h"

using plat::HttpError;
using plat::HttpResponse;
using testsupport::HttpsStandIn;
using testsupport::HttpStandIn;
using testsupport::redirectTo;
using testsupport::StandInReply;
using testsupport::TestCertificateAuthority;

namespace {

// A solid colour lets a test recognise the decoded picture from one pixel, and the redirect test
// compares a downloaded body with a fresh call byte for byte, so equal calls must encode to equal
// bytes.
QByteArray redPng()
{
    return testsupport::pngOfSize(QSize(4, 3), Qt::red);
}

StandInReply pictureReply()
{
    return StandInReply::text(redPng(), "image/png");
}

// What one GET through the HttpClient ended with.
struct Fetched {
    // Set by either callback, while `succeeded` is set only by the success one; after a timeout
    // both are still false and `error` is as constructed.
    bool done = false;
    bool succeeded = false;
    HttpResponse response;
    HttpError error;
};

class SecureTransferTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // The authority's certificate has to be on disk before the client is pointed at its path.
        // A failed assertion here keeps the test body from running.
        const QString pem = homePath() + QStringLiteral("/test-authority.pem");
        ASSERT_TRUE(trusted.writeCertificate(pem));
        ASSERT_TRUE(plat::trustCertificateAuthoritiesIn(pem));
    }
    void TearDown() override
    {
        // The trust setting belongs to no one client: it reaches the HttpClient and the shared
        // ImageDownloader alike. The empty path withdraws it, so this test's authority does not
        // carry over to a later test in the process.
        plat::trustCertificateAuthoritiesIn(QString());
        AppTest::TearDown();
    }

    Fetched fetch(const QString& url)
    {
        // Both callbacks hold a share of the result, so one that arrives after the wait has given
        // up still writes to live memory.
        auto fetched = std::make_shared<Fetched>();
        client.get(
            url, {},
            [fetched](const HttpResponse& response, const QVariant&) {
                fetched->done = fetched->succeeded = true;
                fetched->response = response;
            },
            [fetched](const HttpResponse& response, const HttpError& error) {
                fetched->done = true;
                fetched->response = response;
                fetched->error = error;
            });
        EXPECT_TRUE(testsupport::waitUntil([&] { return fetched->done; }, 10000)) << url.toStdString();
        return *fetched;
    }

    // The picture an image view would show (null: none).
    QPixmap picture(const QString& url)
    {
        bool done = false;
        QPixmap got;
        plat::ImageDownloader::shared().loadImage(
            QUrl(url),
            [&](const QPixmap& image) {
                got = image;
                done = true;
            },
            plat::ImageDownloader::CacheOption::MemoryOnly);
        // The wait ends on failure too, because a refused load also calls back, with a null
        // pixmap; a null result without a failed expectation here is therefore a real refusal, not
        // a timeout.
        EXPECT_TRUE(testsupport::waitUntil([&] { return done; }, 10000)) << url.toStdString();
        return got;
    }

    TestCertificateAuthority trusted{QStringLiteral("Trusted test authority")};
    HttpStandIn plain;
    // Must stay declared after `trusted`: members are built in declaration order, and this server
    // is constructed from that authority.
    HttpsStandIn secure{trusted};
    plat::HttpClient client;
};

} // namespace

TEST_F(SecureTransferTest, AChainThatReachedHttpsIsRefusedAtTheHopBackToHttp)
{
    plain.onPath("/end", pictureReply());
    // The longer chain runs plain /start, secure /hop, plain /end; the shorter one starts at
    // secure /moved and points straight at /end.
    plain.onPath("/start", redirectTo((secure.baseUrl() + "hop").toUtf8()));
    secure.server().onPath("/hop", redirectTo((plain.baseUrl() + "end").toUtf8()));
    secure.server().onPath("/moved", redirectTo((plain.baseUrl() + "end").toUtf8()));

    struct Chain {
        const char* name;
        QString start;
    };
    const Chain chains[] = {
        {"https -> http", secure.baseUrl() + "moved"},
        {"http -> https -> http", plain.baseUrl() + "start"},
    };
    std::optional<HttpError> refusal; // the first chain's, as curl itself refuses it
    for (const Chain& chain : chains) {
        SCOPED_TRACE(chain.name);
        // The servers are shared by both chains, so the counts start again for each one.
        plain.clearRequests();
        secure.server().clearRequests();

        const Fetched fetched = fetch(chain.start);
        EXPECT_FALSE(fetched.succeeded);
        EXPECT_EQ(fetched.error.domain, HttpError::TransportDomain);
        EXPECT_EQ(fetched.error.code, HttpError::UnsupportedURL) << fetched.error.description.toStdString();
        EXPECT_TRUE(fetched.response.body.isEmpty());
        // The first chain is compared with itself; the second must then give the same description,
        // so a caller can't tell which hop was refused.
        if (!refusal)
            refusal = fetched.error;
        EXPECT_EQ(fetched.error.description.toStdString(), refusal->description.toStdString());

        EXPECT_TRUE(picture(chain.start).isNull());

        // Asked by path because in the second chain the plain server rightly hears /start, once
        // from each client.
        EXPECT_TRUE(plain.requestsTo("/end").isEmpty()) << "the plain server heard no request";
        // One request from `fetch` and one from `picture`: /moved twice in the first chain, /hop
        // twice in the second.
        EXPECT_EQ(secure.server().requestCount(), 2) << "each client went through https";
    }
}

TEST_F(SecureTransferTest, RedirectsWithinHttpsAndUpToHttpsAreFollowed)
{
    // A second server under the same authority, so the redirect leaves the first host and port yet
    // still meets a certificate that verifies.
    HttpsStandIn other(trusted);
    other.server().onPath("/picture.png", pictureReply());
    secure.server().onPath("/moved", redirectTo((other.baseUrl() + "picture.png").toUtf8()));
    plain.onPath("/up", redirectTo((other.baseUrl() + "picture.png").toUtf8()));

    for (const QString& start : {secure.baseUrl() + "moved", plain.baseUrl() + "up"}) {
        SCOPED_TRACE(start.toStdString());
        const Fetched fetched = fetch(start);
        ASSERT_TRUE(fetched.succeeded) << fetched.error.description.toStdString() << " "
                                       << fetched.error.userInfo.value(HttpError::DetailKey).toString().toStdString();
        // The response carries the address the chain ended at, not the one asked for.
        EXPECT_EQ(fetched.response.url, QUrl(other.baseUrl() + "picture.png"));
        EXPECT_EQ(fetched.response.body, redPng());

        const QPixmap shown = picture(start);
        ASSERT_FALSE(shown.isNull());
        EXPECT_EQ(shown.toImage().pixelColor(0, 0), QColor(Qt::red));
    }
    // Two starting addresses times two clients: a load answered without asking the server would
    // leave this below 4.
    EXPECT_EQ(other.server().requestsTo("/picture.png").size(), 4);
}

// Verification is on: a certificate from an authority the client was not
// told of fails the transfer before any request goes out, and so does the
// test authority's once it is no longer trusted.
TEST_F(SecureTransferTest, AServerWhoseCertificateIsNotTrustedIsRefused)
{
    // This authority's certificate is never handed to the client, which is the only difference
    // from `secure`.
    TestCertificateAuthority stranger(QStringLiteral("Unknown test authority"));
    HttpsStandIn untrusted(stranger);
    untrusted.server().onPath("/picture.png", pictureReply());
    secure.server().onPath("/picture.png", pictureReply());
    // Shows that the same client accepts the trusted server first, so the later refusals come from
    // the trust setting and not from a broken setup.
    ASSERT_TRUE(fetch(secure.baseUrl() + "picture.png").succeeded);

    const Fetched refused = fetch(untrusted.baseUrl() + "picture.png");
    EXPECT_FALSE(refused.succeeded);
    EXPECT_EQ(refused.error.domain, HttpError::TransportDomain);
    EXPECT_EQ(refused.error.code, HttpError::ServerCertificateUntrusted) << refused.error.description.toStdString();
    EXPECT_TRUE(picture(untrusted.baseUrl() + "picture.png").isNull());
    // Covers both the fetch and the picture: the refusal comes during the handshake, before an
    // HTTP request is sent.
    EXPECT_EQ(untrusted.server().requestCount(), 0);

    // Withdrawn while `client` is in use and has already completed a transfer with this server, so
    // the next one must be verified afresh and not rest on the earlier success.
    plat::trustCertificateAuthoritiesIn(QString());
    // Drops the successful request made above, so that the final zero counts only what came after
    // trust was withdrawn.
    secure.server().clearRequests();
    EXPECT_EQ(fetch(secure.baseUrl() + "picture.png").error.code, HttpError::ServerCertificateUntrusted);
    EXPECT_TRUE(picture(secure.baseUrl() + "picture.png").isNull());
    EXPECT_EQ(secure.server().requestCount(), 0);
}
