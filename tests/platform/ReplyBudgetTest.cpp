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
// ask never makes a screen's reply give way.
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
        EXPECT_EQ(ReplyBudget::request(picture.share, 100), Answer::TooLarge);
        EXPECT_EQ(retries(), "");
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
    EXPECT_EQ(retries(), "stopped gave way");
}
