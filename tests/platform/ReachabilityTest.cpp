#include "platform/net/Reachability.h"
#include "tests/support/AppTest.h"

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
