// A finger holding the chat while a message arrives through the broker: the
// chat goes to the newest message, and the drag goes on from there, moved
// only by what the finger does afterwards, up to its release and whatever
// momentum the release gives. Without an arrival the drag is as it always
// was; an arrival with no finger down goes to the newest message.
#include "tests/chat/ChatScreenTestSupport.h"
#include "tests/chat/PeerMessages.h"

#include "imkit/messages/VYMessageText.h"
#include "tests/support/WindowClicks.h"

#include <optional>

#include <gtest/gtest.h>

using testsupport::waitUntil;

namespace {

const QString kMe = QStringLiteral("1023_501");
const QString kTeacher = QStringLiteral("1023_7");

// The finger's pace: slow moves are stamped far apart (no flick at the
// release), quick ones close together (a flick).
constexpr int kSlowMs = 200;
constexpr int kQuickMs = 5;

class ChatDragTest : public ChatScreenTest {
protected:
    void receiveText(const QString& body)
    {
        auto message = chattest::fromPeer<VYMessageText>(kTeacher, kMe);
        message->messageText = body;
        broker.send(testsupport::MqttTestBroker::publish("u/m/" + kMe.toUtf8(), chattest::wire(*message), 1, ++mid));
    }

    static int offsetOf(ChatMainView* view) { return view->m_table->contentOffset().y(); }
    static int newestOffsetOf(ChatMainView* view) { return view->m_table->maximumContentOffset().y(); }

    quint16 mid = 0;
};

} // namespace

TEST_F(ChatDragTest, ADragGoesOnFromTheNewestMessageWhenOneArrivesUnderTheFinger)
{
    for (int i = 0; i < 30; ++i)
        store(row(1000 + i, 1, i % 2, QStringLiteral("第%1条消息").arg(i),
                  QStringLiteral("2016-05-04 09:%1:00").arg(i, 2, 10, QChar('0'))));
    signIn();
    ChatMainViewController* screen = push(opening(kTeacher));
    ChatMainView* view = screen->m_mainView();
    plat::TableView* table = view->m_table;
    ASSERT_EQ(view->m_arrMsg().size(), 30);
    ASSERT_GT(newestOffsetOf(view), 400) << "the chat is taller than its view";
    ASSERT_EQ(offsetOf(view), newestOffsetOf(view)) << "opened at the newest message";

    struct Case {
        const char* name;
        bool arrives;
        // The finger's move after the arrival (none: released at once),
        // and how quickly it moves then.
        int movedAfter;
        int afterMs;
        // Where the release leaves the chat, below the newest message.
        int settledBelowNewest;
    };
    const QList<Case> cases{
        // No arrival: the chat follows the finger down 150 and then 40
        // more, and stays where it was let go.
        {"no arrival", false, 40, kSlowMs, 190},
        // The arrival takes the chat to the newest message; the next move
        // of 40 moves it 40 from there.
        {"arrival, slow move", true, 40, kSlowMs, 40},
        // A flick after the arrival throws the chat on by about as much
        // as the finger moved since then, not since it went down.
        {"arrival, flick", true, 40, kQuickMs, 80},
        // Let go at once after the arrival, while still moving quickly:
        // the chat stays at the newest message.
        {"arrival, released at once", true, 0, kQuickMs, 0},
    };
    int received = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        table->scrollToRowAtIndexPath({int(view->m_arrMsg().size()) - 1, 0}, plat::TableViewScrollPosition::Bottom,
                                      false);
        const int start = offsetOf(view);
        ASSERT_EQ(start, newestOffsetOf(view));
        // The finger goes down in the chat and draws it down 150, to older
        // messages; quickly when a flick ends the case.
        testsupport::WindowDrag finger(table, table->rect().center());
        ASSERT_TRUE(finger.isDown());
        finger.moveBy(QPoint(0, 150), 10, c.afterMs);
        ASSERT_TRUE(table->isDragging());
        EXPECT_EQ(offsetOf(view), start - 150) << "the chat follows the finger";

        if (c.arrives) {
            const qsizetype rows = view->m_arrMsg().size();
            receiveText(QStringLiteral("新消息%1").arg(++received));
            ASSERT_TRUE(waitUntil([&] { return view->m_arrMsg().size() == rows + 1; }, 10000));
            ASSERT_TRUE(table->isDragging()) << "the finger is still down";
            EXPECT_EQ(offsetOf(view), newestOffsetOf(view)) << "the newest message is shown at its arrival";
            if (c.movedAfter == 40 && c.afterMs == kSlowMs)
                window->grab().save(testsupport::screenshotFolder() + "/chat_drag_arrival.png");
        }
        const int base = offsetOf(view);
        if (c.movedAfter != 0) {
            finger.moveBy(QPoint(0, c.movedAfter), 4, c.afterMs);
            EXPECT_EQ(offsetOf(view), base - c.movedAfter) << "moved by the finger's move alone";
        }
        finger.release();
        QCoreApplication::processEvents();
        EXPECT_FALSE(table->isDragging());
        EXPECT_EQ(offsetOf(view), newestOffsetOf(view) - c.settledBelowNewest) << "where the release left it";
        if (c.movedAfter == 40 && c.afterMs == kSlowMs && c.arrives)
            window->grab().save(testsupport::screenshotFolder() + "/chat_drag_after_arrival.png");
    }

    // A message arriving with no finger down takes the chat to it.
    table->setContentOffset(QPoint(0, 100));
    const qsizetype rows = view->m_arrMsg().size();
    receiveText(QStringLiteral("没按着的时候"));
    ASSERT_TRUE(waitUntil([&] { return view->m_arrMsg().size() == rows + 1; }, 10000));
    EXPECT_EQ(offsetOf(view), newestOffsetOf(view));
}
