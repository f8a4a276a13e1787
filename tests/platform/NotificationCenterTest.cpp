/*
 * Exercises the notification center: who is called for a post, in what order, on which thread, and
 * until when. Observers are handlers tied to an owning QObject and a name, optionally narrowed to
 * one object. The tests use the one default center, so handlers that capture local variables must
 * be gone before those variables are; here the owners, destroyed at the end of each test, see to
 * that.
 */
#include "platform/foundation/NotificationCenter.h"
#include "tests/support/AppTest.h"

#include <QThread>

using plat::Notification;
using plat::NotificationCenter;

namespace {
class NotificationCenterTest : public testsupport::AppTest {
protected:
    NotificationCenter& center = NotificationCenter::defaultCenter();
};
} // namespace

TEST_F(NotificationCenterTest, DeliversInRegistrationOrderWithPayload)
{
    QObject a, b;
    QStringList seen;
    Notification last;
    // The handler copies the notification, so its name, object and user info can be checked after
    // the post has returned.
    center.addObserver(&a, "KEY_FORCE_UNREAD_NUM", [&](const Notification& n) {
        seen << "a";
        last = n;
    });
    center.addObserver(&b, "KEY_FORCE_UNREAD_NUM", [&](const Notification&) { seen << "b"; });
    // The same owner under another name: it must stay silent, which shows that delivery goes by
    // name and not by owner.
    center.addObserver(&b, "OTHER", [&](const Notification&) { seen << "other"; });
    center.postNotificationName("KEY_FORCE_UNREAD_NUM", QString("obj"), {{"code", "1011"}});
    EXPECT_EQ(seen, (QStringList{"a", "b"}));
    EXPECT_EQ(last.name, "KEY_FORCE_UNREAD_NUM");
    EXPECT_EQ(last.object.toString(), "obj");
    EXPECT_EQ(last.userInfo.value("code").toString(), "1011");
}

TEST_F(NotificationCenterTest, ObjectFilterAndRemoval)
{
    QObject owner;
    int filtered = 0, all = 0;
    center.addObserver(
        &owner, "N", [&](const Notification&) { ++filtered; }, QString("g1"));
    center.addObserver(&owner, "N", [&](const Notification&) { ++all; });
    center.addObserver(&owner, "M", [&](const Notification&) { ++all; });
    // Posting "g2" reaches only the unfiltered handler; "g1" reaches both. That makes filtered 1
    // and all 2.
    center.postNotificationName("N", QString("g2"));
    center.postNotificationName("N", QString("g1"));
    EXPECT_EQ(filtered, 1);
    EXPECT_EQ(all, 2);
    // Removal by name drops both "N" handlers, filtered or not, but leaves "M". The next two posts
    // therefore raise all from 2 to 3 and leave filtered at 1.
    center.removeObserver(&owner, "N");
    center.postNotificationName("N", QString("g1"));
    center.postNotificationName("M");
    EXPECT_EQ(filtered, 1);
    EXPECT_EQ(all, 3);
    center.removeObserver(&owner);
    center.postNotificationName("M");
    EXPECT_EQ(all, 3);
}

TEST_F(NotificationCenterTest, ObserverGoesWithItsOwner)
{
    int calls = 0;
    {
        // The owner is destroyed at the closing brace without removeObserver, so the second post
        // must find no handler.
        QObject owner;
        center.addObserver(&owner, "N", [&](const Notification&) { ++calls; });
        center.postNotificationName("N");
    }
    center.postNotificationName("N");
    EXPECT_EQ(calls, 1);
}

TEST_F(NotificationCenterTest, HandlersMayRemoveAddAndPostDuringDelivery)
{
    QObject first, second, third;
    // On the heap because the first handler deletes it while the post is still being delivered.
    auto* doomed = new QObject;
    QStringList seen;
    // After removing itself the handler still uses what it captured, so the center has to keep a
    // running handler alive until it returns.
    center.addObserver(&first, "N", [&](const Notification&) {
        seen << "first";
        center.removeObserver(&first);  // itself
        center.removeObserver(&second); // a later one
        delete doomed;                  // an owner destroyed mid-delivery
        center.addObserver(&third, "N", [&](const Notification&) { seen << "added"; });
        center.postNotificationName("INNER");
    });
    center.addObserver(&second, "N", [&](const Notification&) { seen << "second"; });
    center.addObserver(doomed, "N", [&](const Notification&) { seen << "doomed"; });
    center.addObserver(&third, "INNER", [&](const Notification&) { seen << "inner"; });
    center.postNotificationName("N");
    // The nested post is delivered at once, hence "inner". A handler added during a delivery does
    // not take part in it, so "added" is missing until the next post.
    EXPECT_EQ(seen, (QStringList{"first", "inner"}));
    center.postNotificationName("N");
    EXPECT_EQ(seen, (QStringList{"first", "inner", "added"}));
}

TEST_F(NotificationCenterTest, PostsOnThePostingThread)
{
    QObject owner;
    Qt::HANDLE deliveredOn = nullptr;
    center.addObserver(&owner, "N", [&](const Notification&) { deliveredOn = QThread::currentThreadId(); });
    Qt::HANDLE workerId = nullptr;
    std::thread worker([&] {
        workerId = QThread::currentThreadId();
        center.postNotificationName("N");
    });
    // Joining first makes both ids readable here without a lock. The owner lives on the main
    // thread, and no event loop runs in between, so a queued delivery would have left deliveredOn
    // null.
    worker.join();
    EXPECT_EQ(deliveredOn, workerId);
}
