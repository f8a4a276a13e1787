// The order in which replies waiting for room in the budget of replies in
// memory are served: screens' replies in the order they asked, none passing
// one that waits before it; background bytes (pictures held for want of
// disk) within half the budget, after every other reply that waits, and
// never in the way of one.
#include "platform/net/ReplyBudget.h"
#include "platform/net/ReplyLimits.h"
#include "tests/support/AppTest.h"

#include <QCoreApplication>
#include <QStringList>

using plat::detail::ReplyBudget;
using plat::detail::ReplyShare;
using Answer = ReplyBudget::Answer;

namespace {

// A reply's share whose retries are noted by name, as its transfer would
// ask again on them.
struct Reply {
    Reply(QObject* owner, QString name, bool background, QStringList* retried)
    {
        share.owner = owner;
        share.background = background;
        share.retry = [retried, name] { retried->append(name); };
        share.giveWay = [retried, name] { retried->append(name + " gave way"); };
    }
    ~Reply() { ReplyBudget::drop(share); }
    ReplyShare share;
};

class ReplyBudgetTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_EQ(ReplyBudget::total(), 0);
        plat::ReplyLimits::setInMemoryBudgetBytes(1000);
        ReplyBudget::takeMost();
    }
    void TearDown() override
    {
        plat::ReplyLimits::setInMemoryBudgetBytes(0);
        AppTest::TearDown();
    }
    // The replies the budget told to ask again so far, in the order it
    // first told them (a hint, which may come more than once).
    std::string retries()
    {
        QCoreApplication::processEvents();
        QStringList told = std::exchange(retried, {});
        told.removeDuplicates();
        return told.join(", ").toStdString();
    }
    QObject owner;
    QStringList retried;
};

} // namespace

TEST_F(ReplyBudgetTest, ScreensRepliesAreServedInTurnAndPicturesAfterThemWithinHalf)
{
    Reply first(&owner, "first", false, &retried);
    Reply second(&owner, "second", false, &retried);
    Reply third(&owner, "third", false, &retried);
    Reply picture(&owner, "picture", true, &retried);

    EXPECT_EQ(ReplyBudget::request(first.share, 600), Answer::Granted);
    EXPECT_EQ(ReplyBudget::request(second.share, 600), Answer::Wait);
    // Within half the budget, but after the screen's reply that waits.
    EXPECT_EQ(ReplyBudget::request(picture.share, 100), Answer::Wait);
    // Would fit beside the first, but the second asked before it.
    EXPECT_EQ(ReplyBudget::request(third.share, 300), Answer::Wait);

    ReplyBudget::drop(first.share);
    EXPECT_EQ(retries(), "second, third");
    EXPECT_EQ(ReplyBudget::request(second.share, 600), Answer::Granted);
    EXPECT_EQ(ReplyBudget::request(third.share, 300), Answer::Granted);
    // 900 of 1000 held: past the half a picture may use.
    EXPECT_EQ(ReplyBudget::request(picture.share, 100), Answer::Wait);

    ReplyBudget::drop(second.share);
    ReplyBudget::drop(third.share);
    EXPECT_EQ(retries(), "picture");
    EXPECT_EQ(ReplyBudget::request(picture.share, 100), Answer::Granted);
    EXPECT_EQ(ReplyBudget::takeMost(), 900);
}

TEST_F(ReplyBudgetTest, PicturesTakeAtMostHalfAndNeverStandInAScreensWay)
{
    Reply picture(&owner, "picture", true, &retried);
    Reply another(&owner, "another picture", true, &retried);
    Reply screen(&owner, "screen", false, &retried);

    EXPECT_EQ(ReplyBudget::request(picture.share, 600), Answer::TooLarge) << "alone past half the budget";
    EXPECT_EQ(ReplyBudget::request(picture.share, 400), Answer::Granted);
    EXPECT_EQ(ReplyBudget::request(another.share, 200), Answer::Wait);
    // The waiting picture is no turn of the screen's.
    EXPECT_EQ(ReplyBudget::request(screen.share, 600), Answer::Granted);
    EXPECT_EQ(ReplyBudget::total(), 1000);

    ReplyBudget::drop(picture.share);
    // 600 held, by the screen: the half is gone.
    EXPECT_EQ(retries(), "");
    ReplyBudget::drop(screen.share);
    EXPECT_EQ(retries(), "another picture");
    EXPECT_EQ(ReplyBudget::request(another.share, 200), Answer::Granted);
    EXPECT_EQ(ReplyBudget::takeMost(), 1000);
}

// When every byte held waits, one reply gives way so that the others can
// go on: a picture held in memory before a screen's reply, and a picture's
// ask never makes a screen's reply give way (the picture gives its own room
// up, to ask again in its turn).
TEST_F(ReplyBudgetTest, WhenAllThatHoldsWaitsAPictureGivesWayBeforeAScreensReply)
{
    {
        Reply picture(&owner, "picture", true, &retried);
        Reply screen(&owner, "screen", false, &retried);
        EXPECT_EQ(ReplyBudget::request(picture.share, 400), Answer::Granted);
        EXPECT_EQ(ReplyBudget::request(screen.share, 450), Answer::Granted);
        EXPECT_EQ(ReplyBudget::request(picture.share, 100), Answer::Wait);
        EXPECT_EQ(ReplyBudget::request(screen.share, 200), Answer::Granted);
        EXPECT_EQ(retries(), "picture gave way");
    }
    {
        Reply picture(&owner, "picture", true, &retried);
        Reply screen(&owner, "screen", false, &retried);
        EXPECT_EQ(ReplyBudget::request(picture.share, 400), Answer::Granted);
        EXPECT_EQ(ReplyBudget::request(screen.share, 450), Answer::Granted);
        EXPECT_EQ(ReplyBudget::request(screen.share, 200), Answer::Wait);
        EXPECT_EQ(ReplyBudget::request(picture.share, 100), Answer::GiveWay);
        EXPECT_EQ(picture.share.yielded, ReplyShare::Yield::ToOthers);
        EXPECT_EQ(retries(), "screen");
    }
}

// Pictures held in memory that all wait for more room than there is: the
// one holding most, of equals the one asked last, gives its room up to the
// others (it asks again from the start, in its turn), whichever of them
// asks; one that holds nothing only waits; and one that alone cannot fit
// fails.
TEST_F(ReplyBudgetTest, WhenAllPicturesHoldingRoomWaitTheOneHoldingMostGivesItUp)
{
    struct Case {
        const char* name;
        int asksLast; // of the three pictures, the one whose ask finds all waiting
        Answer answer;
        const char* retried;
    };
    const Case cases[] = {
        {"the oldest asks last", 0, Answer::Granted, "third gave way, second"},
        {"the youngest asks last", 2, Answer::GiveWay, "first, second"},
    };
    {
        SCOPED_TRACE("an older one holds most");
        Reply older(&owner, "older", true, &retried);
        Reply younger(&owner, "younger", true, &retried);
        ASSERT_EQ(ReplyBudget::request(older.share, 300), Answer::Granted);
        ASSERT_EQ(ReplyBudget::request(younger.share, 150), Answer::Granted);
        ASSERT_EQ(ReplyBudget::request(younger.share, 100), Answer::Wait);
        EXPECT_EQ(ReplyBudget::request(older.share, 100), Answer::GiveWay);
        EXPECT_EQ(retries(), "younger");
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reply first(&owner, "first", true, &retried);
        Reply second(&owner, "second", true, &retried);
        Reply third(&owner, "third", true, &retried);
        Reply* pictures[] = {&first, &second, &third};
        for (Reply* picture : pictures)
            ASSERT_EQ(ReplyBudget::request(picture->share, 150), Answer::Granted);
        // 450 of the pictures' 500: each wants 100 more.
        for (int i = 0; i < 3; ++i)
            if (i != c.asksLast)
                ASSERT_EQ(ReplyBudget::request(pictures[i]->share, 100), Answer::Wait);
        EXPECT_EQ(ReplyBudget::request(pictures[c.asksLast]->share, 100), c.answer);
        EXPECT_EQ(retries(), c.retried);
        EXPECT_EQ(third.share.yielded, ReplyShare::Yield::ToOthers);
        EXPECT_EQ(first.share.yielded, ReplyShare::Yield::None);
        // Asked again, it holds nothing: it waits its turn, and makes none
        // give way.
        Reply again(&owner, "third again", true, &retried);
        again.share.order = third.share.order;
        EXPECT_EQ(ReplyBudget::request(again.share, 150), Answer::Wait);
        EXPECT_EQ(second.share.yielded, ReplyShare::Yield::None);
        retries();
    }
    Reply alone(&owner, "alone", true, &retried);
    EXPECT_EQ(ReplyBudget::request(alone.share, 501), Answer::TooLarge) << "more than the pictures' half";
}

// While a reply waits, a picture holding room keeps it only while it brings
// at least an eighth of that room over each turn of the reply waiting
// longest: one that trickles gives way whatever its server announced; one
// that came whole, one that brings enough, and one that itself waits for
// room stay.
TEST_F(ReplyBudgetTest, APictureThatBringsTooLittleForItsRoomGivesWayToAReplyThatWaits)
{
    struct Case {
        const char* name;
        qint64 broughtPerTurn; // by the picture holding 400
        bool whole;
        bool gaveWay;
    };
    const Case cases[] = {
        {"trickling", 10, false, true},
        {"silent", 0, false, true},
        {"bringing enough", 50, false, false},
        {"whole", 0, true, false},
    };
    for (const bool screensReply : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (screensReply ? ", a screen's reply waits" : ", a picture waits"));
            Reply holder(&owner, "holder", true, &retried);
            Reply waiter(&owner, "waiter", !screensReply, &retried);
            ASSERT_EQ(ReplyBudget::request(holder.share, 400), Answer::Granted);
            if (c.whole)
                ReplyBudget::arrivedWhole(holder.share);
            const qint64 wanted = screensReply ? 700 : 200;
            Answer answer = ReplyBudget::request(waiter.share, wanted);
            ASSERT_EQ(answer, Answer::Wait);
            for (int turn = 0; turn < 3 && answer == Answer::Wait; ++turn) {
                if (c.broughtPerTurn > 0)
                    ReplyBudget::moved(holder.share, c.broughtPerTurn);
                answer = ReplyBudget::request(waiter.share, wanted, true);
            }
            EXPECT_EQ(answer, c.gaveWay ? Answer::Granted : Answer::Wait);
            EXPECT_EQ(holder.share.yielded, c.gaveWay ? ReplyShare::Yield::Slow : ReplyShare::Yield::None);
            retries();
        }
    }
}

// A reply whose body came whole and waits only to be handed over (its sink
// still takes the last bytes, on a busy file worker) is not silent however
// long that takes: a reply waiting for room never makes it give way, while
// one that stopped halfway still does.
TEST_F(ReplyBudgetTest, AReplyThatCameWholeNeverGivesWayAsSilent)
{
    Reply whole(&owner, "whole", true, &retried);
    Reply stopped(&owner, "stopped", true, &retried);
    Reply screen(&owner, "screen", false, &retried);
    EXPECT_EQ(ReplyBudget::request(whole.share, 200), Answer::Granted);
    EXPECT_EQ(ReplyBudget::request(stopped.share, 200), Answer::Granted);
    ReplyBudget::arrivedWhole(whole.share);
    Answer answer = ReplyBudget::request(screen.share, 700);
    EXPECT_EQ(answer, Answer::Wait);
    // The screen's reply asks again on its timer's turns, however many it
    // takes the stopped one to be judged silent.
    for (int turn = 0; turn < 1000 && answer == Answer::Wait; ++turn)
        answer = ReplyBudget::request(screen.share, 700, true);
    EXPECT_EQ(answer, Answer::Granted);
    // The room it gave back wakes the screen's reply.
    EXPECT_EQ(retries(), "stopped gave way, screen");
}
