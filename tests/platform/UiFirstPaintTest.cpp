// Work put after the first paint: it waits for the key window's first
// paint, and runs at once when there is no window to wait for or one
// painted already.
#include "platform/ui/Window.h"
#include "tests/support/AppTest.h"

#include <QEvent>

#include <vector>

namespace {

class FirstPaintTest : public testsupport::AppTest {};

// The order of the first paint and the work, as the window and the work see it.
class Journal : public QObject {
public:
    std::vector<QString> entries;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !painted_) {
            painted_ = true;
            entries.push_back(QStringLiteral("paint"));
        }
        return false;
    }

private:
    bool painted_ = false;
};

} // namespace

TEST_F(FirstPaintTest, WorkWaitsForTheFirstPaintOfTheShownWindowOnly)
{
    Journal journal;
    plat::Window::afterFirstPaint([&] { journal.entries.push_back(QStringLiteral("before any window")); });
    ASSERT_EQ(journal.entries, std::vector<QString>{QStringLiteral("before any window")});

    plat::Window window;
    window.installEventFilter(&journal);
    window.makeKeyAndVisible();
    plat::Window::afterFirstPaint([&] { journal.entries.push_back(QStringLiteral("first")); });
    plat::Window::afterFirstPaint([&] { journal.entries.push_back(QStringLiteral("second")); });
    EXPECT_EQ(journal.entries.size(), 1u);

    ASSERT_TRUE(testsupport::waitUntil([&] { return journal.entries.size() >= 4; }));
    EXPECT_EQ(journal.entries, (std::vector<QString>{QStringLiteral("before any window"), QStringLiteral("paint"),
                                                     QStringLiteral("first"), QStringLiteral("second")}));

    plat::Window::afterFirstPaint([&] { journal.entries.push_back(QStringLiteral("after")); });
    EXPECT_EQ(journal.entries.back(), QStringLiteral("after"));
}

// A window shown after another one painted (a second launch in one process)
// still has its own first paint waited for.
TEST_F(FirstPaintTest, EachShownWindowHasItsOwnFirstPaintWaitedFor)
{
    for (const QString& name : {QStringLiteral("first window"), QStringLiteral("second window")}) {
        SCOPED_TRACE(name.toStdString());
        Journal journal;
        plat::Window window;
        window.installEventFilter(&journal);
        window.makeKeyAndVisible();
        plat::Window::afterFirstPaint([&] { journal.entries.push_back(QStringLiteral("work")); });
        EXPECT_TRUE(journal.entries.empty()) << "the work ran before the window painted";
        ASSERT_TRUE(testsupport::waitUntil([&] { return journal.entries.size() >= 2; }));
        EXPECT_EQ(journal.entries, (std::vector<QString>{QStringLiteral("paint"), QStringLiteral("work")}));
    }
}

// Work that waited for a window closed before it painted still runs.
TEST_F(FirstPaintTest, WorkWaitingForAWindowClosedUnpaintedStillRuns)
{
    bool ran = false;
    {
        plat::Window window;
        window.makeKeyAndVisible();
        plat::Window::afterFirstPaint([&] { ran = true; });
    }
    EXPECT_TRUE(testsupport::waitUntil([&] { return ran; }));
}
