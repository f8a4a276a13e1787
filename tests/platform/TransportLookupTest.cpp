// Stopping a transfer whose host name is still being looked up: the lookup
// may take seconds on a poor network, and whatever stops the transfer (a
// cancel, a client going away, a paused download) must not wait for it.
#include "tests/support/SlowLookup.h"

#include "platform/net/FileDownload.h"
#include "platform/net/HttpClient.h"
#include "tests/support/AppTest.h"

#include <QCoreApplication>
#include <QDir>

#include <memory>

using plat::HttpClient;
using plat::HttpError;
using plat::HttpResponse;
using testsupport::waitUntil;

namespace {

class TransportLookupTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        slowlookup::hold();
    }
    void TearDown() override
    {
        // The lookups left behind end now, not 20 s later in another test.
        slowlookup::release();
        waitUntil([] { return slowlookup::inProgress() == 0; });
        AppTest::TearDown();
    }

    // Runs the event loop until one more slow lookup began.
    static bool waitForLookup(int before)
    {
        return waitUntil([before] { return slowlookup::started() > before; });
    }
};

} // namespace

TEST_F(TransportLookupTest, NothingThatStopsATransferWaitsForItsNameLookup)
{
    // A cancelled request is answered while its lookup still hangs.
    {
        HttpClient client(QUrl(QStringLiteral("http://cancel.slow-lookup.test/")));
        bool cancelled = false;
        const int before = slowlookup::started();
        plat::HttpTaskPtr task = client.get(
            QStringLiteral("list"), {}, [](const HttpResponse&, const QVariant&) {},
            [&](const HttpResponse&, const HttpError& error) { cancelled = error.isCancelled(); });
        ASSERT_TRUE(waitForLookup(before));
        task->cancel();
        ASSERT_TRUE(waitUntil([&] { return cancelled; }));
        EXPECT_EQ(slowlookup::inProgress(), 1) << "the cancel waited for the lookup to end";
    }
    slowlookup::release();
    ASSERT_TRUE(waitUntil([] { return slowlookup::inProgress() == 0; }));
    slowlookup::hold();

    // A client destroyed while its request's lookup hangs is gone at once,
    // and its request ends as cancelled.
    {
        auto client = std::make_unique<HttpClient>(QUrl(QStringLiteral("http://gone.slow-lookup.test/")));
        bool cancelled = false;
        const int before = slowlookup::started();
        client->get(
            QStringLiteral("list"), {}, [](const HttpResponse&, const QVariant&) {},
            [&](const HttpResponse&, const HttpError& error) { cancelled = error.isCancelled(); });
        ASSERT_TRUE(waitForLookup(before));
        client.reset();
        EXPECT_EQ(slowlookup::inProgress(), 1) << "destroying the client waited for the lookup to end";
        ASSERT_TRUE(waitUntil([&] { return cancelled; }));
    }
    slowlookup::release();
    ASSERT_TRUE(waitUntil([] { return slowlookup::inProgress() == 0; }));
    slowlookup::hold();

    // A download paused while its lookup hangs.
    {
        plat::FileDownload download(QUrl(QStringLiteral("http://pause.slow-lookup.test/file.bin")),
                                    homePath() + QStringLiteral("/Documents/file.bin"), true);
        const int before = slowlookup::started();
        download.start();
        ASSERT_TRUE(waitForLookup(before));
        download.pause();
        EXPECT_TRUE(download.isPaused());
        EXPECT_EQ(slowlookup::inProgress(), 1) << "the pause waited for the lookup to end";
    }
}
