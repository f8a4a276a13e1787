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
