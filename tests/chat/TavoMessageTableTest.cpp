/*
 * Drives the web-socket chat's base screen in a real window: its message list, the loading of
 * earlier messages, the input bar with its keyboard, and hold-to-talk recording. A small subclass
 * records what the base hands to its overridable methods, and the tests compare that record with
 * the state of the table, the bar and the overlay. Messages may be added from other threads, and
 * some effects come later through the event loop, so those tests wait before they count. The
 * recorder is shared by the whole process, which is why the fixture cancels it before the window
 * goes.
 */
#include "tests/chat/SocketChatSupport.h"

#include "chat/socketchat/TavoMessageTableViewController.h"

#include "voice/RecorderManager.h"

#include "platform/audio/FileAudio.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Window.h"
#include "tests/support/ToolRun.h"
#include "tests/support/Waits.h"

#include <QThread>

#include <gtest/gtest.h>

using namespace socketchat;
using testsupport::waitUntil;

namespace {

// The base screen with what a subclass would add: a record of the sends
// and of the recorder's failed starts.
class Screen : public TavoMessageTableViewController {
public:
    QStringList sent;
    int failedStarts = 0;
    // Empty stands for an owner that gives no answer, which is not the same as one that says no.
    // shouldLoadMoreMessagesScrollToTop() returns it as it is.
    std::optional<bool> loadMore;
    int loadMoreAsked = 0;

    // The sender goes into the record so that a test can see that the name set on the screen
    // reaches the send.
    void didSendText(const QString& text, const QString& sender, const QDateTime&) override
    {
        sent << sender + ": " + text;
    }
    void didSendPhoto(const QImage& photo, const QString&, const QDateTime&) override
    {
        sent << QStringLiteral("photo %1x%2").arg(photo.width()).arg(photo.height());
    }
    // Only counts the request and does not mark the screen as loading. A test that wants the
    // loading state sets it itself.
    std::optional<bool> shouldLoadMoreMessagesScrollToTop() override { return loadMore; }
    void loadMoreMessagesScrollTotop() override { ++loadMoreAsked; }
    void recordingFailed(const QString& message) override
    {
        // The count comes first and the base is then called, because this override would otherwise
        // replace the screen's own handling of a failed start.
        ++failedStarts;
        TavoMessageTableViewController::recordingFailed(message);
    }
};

} // namespace

class TavoMessageTableTest : public SocketChatTest {
protected:
    void SetUp() override
    {
        SocketChatTest::SetUp();
        window = std::make_unique<plat::Window>();
        // The fixture never deletes the screen. It is handed to the navigation controller and that
        // to the window, so the pointer must not be used once the window is reset.
        screen = new Screen;
        screen->setMessageSender("李明");
        window->setRootViewController(new plat::NavigationController(screen));
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        // The recorder outlives the test and keeps the screen as its delegate, so it is stopped
        // while the screen still exists.
        RecorderManager::sharedManager()->cancelRecording();
        window.reset();
        SocketChatTest::TearDown();
    }
    void add(int count, const QString& prefix = "消息")
    {
        // Numbers start at 0 in each call, so add(12) gives "消息 0" to "消息 11".
        for (int i = 0; i < count; ++i)
            screen->addMessage(TavoMessage::initWithText(QStringLiteral("%1 %2").arg(prefix).arg(i), "", kWhen));
    }
    std::unique_ptr<plat::Window> window;
    Screen* screen = nullptr;
};

TEST_F(TavoMessageTableTest, AddingAndRemovingKeepTheTableInStep)
{
    plat::TableView* table = screen->messageTableView();
    ASSERT_TRUE(table);
    EXPECT_TRUE(screen->headerContainerView()) << "the header is there unless the owner says no";
    add(12);
    EXPECT_EQ(table->numberOfRowsInSection(0), 12);
    add(1, "第四");
    EXPECT_EQ(table->numberOfRowsInSection(0), 13);
    EXPECT_TRUE(table->indexPathsForVisibleRows().contains(plat::IndexPath::forRow(12, 0)))
        << "the new row is scrolled into view";

    // With 13 rows the last is row 12, so row 13 is one past the end and the removal changes
    // nothing.
    screen->removeMessageAtIndexPath(plat::IndexPath::forRow(13, 0));
    EXPECT_EQ(screen->messages().size(), 13);
    screen->removeMessageAtIndexPath(plat::IndexPath::forRow(0, 0));
    EXPECT_EQ(screen->messages().size(), 12);
    EXPECT_EQ(table->numberOfRowsInSection(0), 12);
    // Row 0 held "消息 0", so its removal brings "消息 1" to the front.
    EXPECT_EQ(screen->messages().front()->text(), "消息 1");
}

// Messages handed over from several threads all arrive, in each thread's
// order, and the table always has a row for each.
TEST_F(TavoMessageTableTest, MessagesFromSeveralThreadsAllArriveInOrder)
{
    constexpr int kEach = 40;
    auto producer = [this](const QString& name) {
        // The name is captured by value, since the producer's own parameter is gone by the time
        // the thread runs. QThread::create() returns a thread that is not started and belongs to
        // the caller.
        return QThread::create([this, name] {
            for (int i = 0; i < kEach; ++i)
                screen->addMessage(TavoMessage::initWithText(QStringLiteral("%1-%2").arg(name).arg(i), "", kWhen));
        });
    };
    std::unique_ptr<QThread> a(producer("a")), b(producer("b"));
    a->start();
    b->start();
    // A finished thread has only handed its messages over, and the list may still be filling, so
    // the size is waited for separately.
    ASSERT_TRUE(waitUntil([&] { return a->isFinished() && b->isFinished(); }));
    ASSERT_TRUE(waitUntil([&] { return screen->messages().size() == 2 * kEach; }));
    // Work still queued for the main thread is run before counting, so that a message added twice
    // would show as more than 80.
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_EQ(screen->messages().size(), 2 * kEach);
    EXPECT_EQ(screen->messageTableView()->numberOfRowsInSection(0), 2 * kEach);
    // Holds the number expected next from each thread, starting at 0. "a-7" splits into "a" and 7
    // and must come when next["a"] is 7. How the two threads mix is left open.
    QMap<QString, int> next;
    for (const TavoMessagePtr& m : screen->messages()) {
        const QString name = m->text().section('-', 0, 0);
        EXPECT_EQ(m->text().section('-', 1).toInt(), next[name]++) << m->text().toStdString();
    }

    // Earlier messages come in above without moving the rows in view.
    plat::TableView* table = screen->messageTableView();
    const int before = table->contentOffset().y();
    const QList<TavoMessagePtr> older{TavoMessage::initWithText("更早 1", "", kWhen),
                                      TavoMessage::initWithText("更早 2", "", kWhen)};
    // Heights are asked for with the rows the messages will take, 0 and 1. The offset must then
    // grow by exactly their sum, which leaves the same rows under the reader's eyes.
    int height = 0;
    for (int i = 0; i < older.size(); ++i)
        height += screen->calculateCellHeightWithMessage(older[i], plat::IndexPath::forRow(i, 0));
    screen->insertOldMessages(older);
    EXPECT_EQ(screen->messages().front()->text(), "更早 1");
    EXPECT_EQ(table->numberOfRowsInSection(0), 2 * kEach + 2);
    EXPECT_EQ(table->contentOffset().y(), before + height);
}

TEST_F(TavoMessageTableTest, EarlierMessagesAreAskedForOnlyWhenTheOwnerWantsThem)
{
    // Enough rows to make the table scroll. Each step below moves to a different offset near the
    // top.
    add(30);
    plat::TableView* table = screen->messageTableView();
    table->setContentOffset(QPoint(0, 20));
    EXPECT_EQ(screen->loadMoreAsked, 0) << "an owner that does not answer is never asked";
    screen->loadMore = true;
    table->setContentOffset(QPoint(0, 10));
    EXPECT_EQ(screen->loadMoreAsked, 1);
    // The owner still answers yes, so only this flag can hold back the next request.
    screen->setLoadingMoreMessage(true);
    EXPECT_TRUE(screen->loadMoreActivityIndicatorView()->isAnimating());
    table->setContentOffset(QPoint(0, 5));
    EXPECT_EQ(screen->loadMoreAsked, 1) << "not while loading";
}

TEST_F(TavoMessageTableTest, SendingTextAndTheKeyboard)
{
    // A phone's keyboard, which the desktop's is not.
    plat::Keyboard::setSystemKeyboardHeight(plat::Keyboard::kSystemKeyboardHeight);
    ChatMessageInputView* bar = screen->inputViewchat();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->maxTextCount(), 100);
    EXPECT_EQ(bar->frame(), QRect(0, screen->view()->height() - 45, 320, 45));
    bar->textView()->typeText("今天几点放学？");
    // The bar is moved by a translation, so the same value returns to zero when the keyboard goes.
    EXPECT_EQ(bar->translation(), QPoint(0, -216)) << "the bar rides on the keyboard";
    bar->textView()->pressReturn();
    // The name is the one the fixture gave the screen. Sending also empties the field.
    EXPECT_EQ(screen->sent, QStringList{"李明: 今天几点放学？"});
    EXPECT_EQ(bar->textView()->text(), "");

    // A cell's background tap puts the keyboard away at once.
    plat::NotificationCenter::defaultCenter().postNotificationName("chatkeyboardwillhide");
    // Checked with no wait in between: a delayed or animated hiding would fail here.
    EXPECT_EQ(bar->translation(), QPoint());
    EXPECT_FALSE(bar->textView()->isFirstResponder());

    // The camera is missing here: the alert says so and nothing is sent.
    bar->multiMediabutton()->tap();
    bar->cameraButton()->tap();
    ASSERT_TRUE(plat::AlertView::current());
    EXPECT_EQ(plat::AlertView::current()->message(), "当前设备不支持此功能");
    EXPECT_EQ(plat::AlertView::current()->buttonTitleAtIndex(0), "确定");
    plat::AlertView::current()->clickButtonAtIndex(0);
    // Still the one text sent above.
    EXPECT_EQ(screen->sent.size(), 1);

    // A share-menu choice past its two items does nothing.
    screen->didSelecteShareMenuItem({}, 3);
    EXPECT_FALSE(screen->presentedViewController());

    // Growing text lifts the bar by what it grew.
    bar->textView()->setText("一\n二\n三");
    screen->layoutAndAnimateMessageInputTextView();
    // 30 is the content height the growth is counted from. If three lines came to 66, grown would
    // be 36 and the bar 45 + 36 = 81 high.
    const int grown = int(screen->previousTextViewContentHeight()) - 30;
    EXPECT_GT(grown, 0);
    EXPECT_EQ(bar->frame().height(), 45 + grown);
    // The first call stored the new content height, so the second finds no difference and must not
    // add the growth again.
    screen->layoutAndAnimateMessageInputTextView();
    EXPECT_EQ(bar->frame().height(), 45 + grown) << "an unchanged height moves nothing";
}

TEST_F(TavoMessageTableTest, LevelPictures)
{
    // An upper limit belongs to its own picture: 0.06 is still "02" and 0.0601 is "03". From 0.06
    // the limits rise by 0.07, so 0.34 is four steps on and gives "06". Zero and below give "01",
    // and above 0.83 it stays at "14". Limits summed up in floating point could miss these exact
    // values.
    const QList<std::pair<double, QString>> cases{
        {-0.1, "01"}, {0, "01"},    {0.01, "02"}, {0.06, "02"}, {0.0601, "03"}, {0.13, "03"},
        {0.2, "04"},  {0.27, "05"}, {0.34, "06"}, {0.41, "07"}, {0.48, "08"},   {0.55, "09"},
        {0.62, "10"}, {0.69, "11"}, {0.76, "12"}, {0.83, "13"}, {0.84, "14"},   {0.9, "14"},
    };
    for (const auto& [peak, picture] : cases)
        EXPECT_EQ(TavoMessageTableViewController::levelPictureName(peak), "record_animate_" + picture + ".png") << peak;
    EXPECT_TRUE(TavoMessageTableViewController::getRecorderPath().endsWith("-MySound.caf"));
}

TEST_F(TavoMessageTableTest, HoldToTalkRecordsOnceAndCancelsOutside)
{
    const QString speech = homePath() + "/mic.wav";
    // The recorder is fed from a spoken file that espeak-ng writes, so the test needs no
    // microphone.
    ASSERT_EQ(testsupport::runTool("espeak-ng", {"-w", speech, "明天见"}).exitCode, 0);
    plat::FileAudio::use({speech, {}, false});
    RecorderManager* recorder = RecorderManager::sharedManager();
    screen->didStartRecordingVoiceAction();
    ASSERT_TRUE(screen->isRecording());
    ASSERT_TRUE(screen->recordingHUD());
    EXPECT_EQ(screen->recordingHUD()->labelText(), "手指上划,取消发送");
    EXPECT_EQ(recorder->delegate(), screen);
    const QString file = recorder->filename();
    screen->didStartRecordingVoiceAction();
    EXPECT_EQ(recorder->filename(), file) << "a second press starts no second recording";

    const QImage level9 = plat::Image::named("record_animate_09").toImage();
    // If the picture were missing, two empty images would compare equal and the wait below would
    // prove nothing.
    ASSERT_FALSE(level9.isNull());
    EXPECT_EQ(screen->recordingImageView()->image().toImage(), plat::Image::named("record_animate_01").toImage());
    // 0.5 lies above 0.48 and not above 0.55, which is picture "09".
    screen->levelMeterChanged(0.5f);
    ASSERT_TRUE(waitUntil([&] { return screen->recordingImageView()->image().toImage() == level9; }));

    // Rows to show behind the overlay in the saved picture, with the keyboard put away.
    add(3, "早上好");
    screen->inputViewchat()->textView()->resignFirstResponder();
    ASSERT_TRUE(plat::snapshot(window.get(), 2).save(screenshotFolder() + "/socketchat_recording.png"));

    // Released outside: the overlay goes and the recorder drops the clip.
    screen->didCancelRecordingVoiceAction();
    // Recording has to stop at once on both sides, while the overlay may take a moment to go and
    // is waited for.
    EXPECT_FALSE(screen->isRecording());
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_TRUE(waitUntil([&] { return !screen->recordingHUD(); }));

    // The next press shows its own overlay and picture.
    screen->didStartRecordingVoiceAction();
    ASSERT_TRUE(screen->recordingHUD() && screen->recordingImageView());
    EXPECT_TRUE(screen->recordingImageView()->isVisible());
    // Ends the second recording the ordinary way, by letting go inside.
    screen->didFinishRecoingVoiceAction();
}

// A microphone that does not start is tried again a few times, never after
// the finger is lifted, and then the user is told.
TEST_F(TavoMessageTableTest, AFailedStartIsRetriedAFewTimesThenShown)
{
    // No sound file is named, so every start in this test fails.
    plat::FileAudio::use({{}, {}, false});
    screen->didStartRecordingVoiceAction();
    ASSERT_TRUE(waitUntil([&] { return !screen->isRecording(); }));
    // The first try and each retry report one failure, so the count is one more than the limit.
    EXPECT_EQ(screen->failedStarts, 1 + TavoMessageTableViewController::kMaxRecordingRetries);
    ASSERT_TRUE(screen->recordingHUD());
    EXPECT_EQ(screen->recordingHUD()->labelText(), "程序错误，无法继续录音，请重启程序试试");
    // Lets delayed work come due, to show that no further try was waiting. The count has to stay
    // where it was.
    ASSERT_TRUE(testsupport::waitForDelays());
    EXPECT_EQ(screen->failedStarts, 1 + TavoMessageTableViewController::kMaxRecordingRetries);

    // Lifted before the retry came due: nothing starts again.
    screen->failedStarts = 0;
    screen->didStartRecordingVoiceAction();
    // Nothing runs the event loop between press and release, so the retry is still pending when
    // the finger lifts. Only the press's own failure may be counted.
    screen->didFinishRecoingVoiceAction();
    ASSERT_TRUE(testsupport::waitForDelays());
    EXPECT_EQ(screen->failedStarts, 1);
    EXPECT_FALSE(RecorderManager::sharedManager()->isRecording());
}
