#include "platform/net/Reachability.h"
#include "tests/support/AppTest.h"
#include "tests/support/SlowLookup.h"
#include "tests/support/ToolRun.h"

#include <QCoreApplication>

using plat::Reachability;

TEST(ReachabilityTest, TestsSetTheStatusAndObserversHearEachChange)
{
    QList<Reachability::Status> heard;
    QObject owner;
    QObject::connect(&Reachability::shared(), &Reachability::statusChanged, &owner,
                     [&](Reachability::Status status) { heard.append(status); });

    Reachability::setStatusForTesting(Reachability::NotReachable);
    EXPECT_FALSE(Reachability::shared().isReachable());
    Reachability::setStatusForTesting(Reachability::NotReachable);
    Reachability::setStatusForTesting(Reachability::ReachableViaWWAN);
    EXPECT_TRUE(Reachability::shared().isReachableViaWWAN());
    Reachability::setStatusForTesting(Reachability::ReachableViaWiFi);
    EXPECT_TRUE(Reachability::shared().isReachableViaWiFi());

    const QList<Reachability::Status> expected{Reachability::NotReachable, Reachability::ReachableViaWWAN,
                                               Reachability::ReachableViaWiFi};
    EXPECT_EQ(heard, expected);
}

// A name is looked up off the caller's thread: asked on the main thread
// while the resolver does not answer, the answer is "no way" at once, and
// the resolver's late answer serves the calls that follow.
TEST(ReachabilityTest, ARouteToANameWhoseLookupHangsIsAnsweredAtOnce)
{
    slowlookup::hold();
    const int before = slowlookup::started();
    EXPECT_FALSE(Reachability::hasRouteTo("broker.loopback.slow-lookup.test"));
    // The lookup begins on its own thread, and is still under way.
    ASSERT_TRUE(testsupport::waitUntil([&] { return slowlookup::started() == before + 1; }));
    EXPECT_EQ(slowlookup::inProgress(), 1) << "the caller waited for the lookup";
    EXPECT_FALSE(Reachability::hasRouteTo("broker.loopback.slow-lookup.test"));
    EXPECT_FALSE(Reachability::hasRouteTo("other.slow-lookup.test"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return slowlookup::started() == before + 2; }));
    EXPECT_EQ(slowlookup::inProgress(), 2) << "the caller waited for the lookup";
    slowlookup::release();
    EXPECT_TRUE(testsupport::waitUntil([] { return Reachability::hasRouteTo("broker.loopback.slow-lookup.test"); }));
    EXPECT_TRUE(testsupport::waitUntil([] { return slowlookup::inProgress() == 0; }));
    EXPECT_FALSE(Reachability::hasRouteTo("other.slow-lookup.test"));
    EXPECT_TRUE(Reachability::hasRouteTo("[::1]") || Reachability::hasRouteTo("127.0.0.1"));
}

// The status is the backend's word; a route is the system's. Loopback always
// has one; a name that does not resolve has none.
TEST(ReachabilityTest, LoopbackHasARouteWhateverTheStatusSays)
{
    Reachability::setStatusForTesting(Reachability::NotReachable);
    EXPECT_TRUE(Reachability::hasRouteTo("127.0.0.1"));
    EXPECT_TRUE(Reachability::hasRouteTo("localhost"));
    EXPECT_FALSE(Reachability::hasRouteTo(""));
    EXPECT_FALSE(Reachability::hasRouteTo("no-such-host.invalid"));
    Reachability::setStatusForTesting(Reachability::ReachableViaWiFi);
}

// A machine with no network but loopback (a network namespace of its own,
// only "lo" up): loopback is reached, an address outside is not. Runs as a
// child of this test in such a namespace, where the system lets it make one.
TEST(ReachabilityTest, WithoutARouteOutsideOnlyLoopbackIsReached)
{
    if (qEnvironmentVariableIsSet("VZ_EMPTY_NETWORK")) {
        EXPECT_TRUE(Reachability::hasRouteTo("127.0.0.1"));
        EXPECT_FALSE(Reachability::hasRouteTo("192.0.2.1"));
        EXPECT_FALSE(Reachability::hasRouteTo("2001:db8::1"));
        return;
    }
    const QString self = QCoreApplication::applicationFilePath();
    if (testsupport::runTool("unshare", {"-n", "true"}).exitCode != 0)
        GTEST_SKIP() << "no network namespace may be made here (unshare -n)";
    testsupport::ChildSetup setup;
    setup.environment = {"VZ_EMPTY_NETWORK=1"};
    const testsupport::ToolRun run = testsupport::runTool(
        "unshare",
        {"-n", "sh", "-c", "ip link set lo up && exec \"$0\" --gtest_filter=ReachabilityTest.WithoutARouteOutside*",
         self},
        {}, 30000, setup);
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("[  PASSED  ] 1 test")) << run.out.toStdString();
}
