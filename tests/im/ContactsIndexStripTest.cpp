// The A–Z index strip of the contacts tab's "全部" view, driven through the
// window: a finger sliding along the letters goes from letter to letter and
// the table under the strip does not scroll with it.
#include "im/friendmainViewController.h"

#include "tests/im/TabsTest.h"
#include "tests/support/Waits.h"
#include "tests/support/WindowClicks.h"

#include "platform/ui/SectionIndexBar.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TableView.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using testsupport::StandInReply;
using testsupport::waitUntil;

namespace {

// One parent for each of these surnames, one letter each.
const QStringList kNames{"安欣", "白雪", "陈晨", "丁一", "范小", "高山", "黄河", "金星", "孔明", "李四",
                         "马跃", "潘安", "钱多", "任远", "孙悟", "唐僧", "王五", "徐风", "杨柳", "张三"};

// Builds the reply for one group whose members get the user ids 600, 601 and so on, up to 619 for
// the twenty names. The ids must differ, because the contacts tab keeps one person per user id.
StandInReply oneGroupOf(const QStringList& names)
{
    QJsonArray members;
    for (int i = 0; i < names.size(); ++i)
        members.append(QJsonObject{{"userid", QString::number(600 + i)},
                                   {"name", names.at(i)},
                                   {"usertype", 3},
                                   {"groupType", 0},
                                   {"role", 1},
                                   {"groupid", "88"}});
    const QJsonObject group{{"id", "88"},
                            {"name", QStringLiteral("三年级(2)班")},
                            {"type", 0},
                            {"role", 1000},
                            {"count", names.size()},
                            {"memberlist", members}};
    return StandInReply::json(QJsonDocument(QJsonObject{{"code", "0"}, {"value", ""}, {"list", QJsonArray{group}}})
                                  .toJson(QJsonDocument::Compact));
}

// The middle of the strip's title at `index`, in the strip's coordinates.
QPoint titleCentre(plat::SectionIndexBar* strip, int index)
{
    // Walks down the middle column of the strip. The first y that belongs to the title is its top
    // edge, and the middle lies 7 below it: a title starting at y 30 gives 37.
    for (int y = 0; y < strip->height(); ++y)
        if (strip->indexAt(QPoint(strip->width() / 2, y)) == index)
            return QPoint(strip->width() / 2, y + 7);
    // A title that isn't found gives the point (0, 0), which looks like a place on the strip.
    // Callers make sure beforehand that the index exists.
    return {};
}

// Every test starts in the "全部" view with all persons loaded and the index strip in place. The
// reply has to be registered before the tab is shown, and the list has to be complete before the
// strip is fetched.
class ContactsIndexStripTest : public TabsTest {
protected:
    void SetUp() override
    {
        TabsTest::SetUp();
        server.onCommand("iclass_group_list", oneGroupOf(kNames));
        tab = show(new friendmainViewController());
        ASSERT_TRUE(waitUntil([&] { return tab->friendslist().size() == kNames.size(); }));
        ASSERT_TRUE(tab->segment()->tapSegmentAtIndex(1));
        table = tab->alltable();
        strip = table->sectionIndexBar();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use strip
        // without checking it.
        ASSERT_NE(strip, nullptr);
        // Lets pending layout finish, since the tests measure positions on the strip.
        QApplication::processEvents();
    }

    friendmainViewController* tab = nullptr;
    plat::TableView* table = nullptr;
    plat::SectionIndexBar* strip = nullptr;
};

} // namespace

TEST_F(ContactsIndexStripTest, SlidingAlongTheLettersJumpsFromLetterToLetterAndTheRowsStillScroll)
{
    // The positions are looked up and not counted from the alphabet, as letters without a person
    // shift them: none of the surnames falls under E.
    const int from = int(strip->titles().indexOf("B"));
    const int to = int(strip->titles().indexOf("H"));
    ASSERT_GE(from, 0);
    // indexOf gives -1 for a missing letter, and the slide below has to run downwards.
    ASSERT_GT(to, from);
    // Where a tap on "H" puts the table.
    ASSERT_TRUE(strip->tapIndex(to));
    const QPoint atH = table->contentOffset();
    // If the table stayed at the top for "H" as well, a slide that did nothing would pass the
    // comparisons below.
    ASSERT_GT(atH.y(), 0);
    table->setContentOffset(QPoint(0, 0));
    QApplication::processEvents();

    // The offset is what the table must show after the slide. For the tap, whose by is null, it
    // isn't used: the loop works out the expected place itself.
    struct Case {
        const char* what;
        QPoint by; // from "B"
        QPoint offset;
    };
    // The second slide ends 60 to the left of "H" and must land at the same offset, so a finger
    // that has left the strip sideways still chooses by its height.
    const Case cases[] = {
        {"down the letters to H", titleCentre(strip, to) - titleCentre(strip, from), atH},
        {"down the letters and sideways off the strip",
         titleCentre(strip, to) - titleCentre(strip, from) + QPoint(-60, 0), atH},
        {"a tap on B", {0, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Back to the top in each round, or the offset left by the first slide would let the
        // second one pass without moving anything.
        table->setContentOffset(QPoint(0, 0));
        QApplication::processEvents();
        const QPoint start = titleCentre(strip, from);
        {
            // The braces end the finger's life before the offset is read, so the checks see the
            // table after the drag and not in the middle of it.
            testsupport::WindowDrag finger(strip, start);
            ASSERT_TRUE(finger.isDown());
            finger.moveBy(c.by, 12, 40);
            // Taken while the finger is still down, and just for the straight slide: the other two
            // cases have a sideways part or no movement.
            if (c.by.x() == 0 && c.by.y() > 0)
                savePicture(window.get(), "im_contacts_index_sliding");
        }
        QApplication::processEvents();
        if (c.by.isNull()) {
            // Asks the strip directly for "B" to learn the right offset, goes back to the top,
            // then clicks the same title through the window. Both ways must end at the same place.
            ASSERT_TRUE(strip->tapIndex(from));
            const QPoint atB = table->contentOffset();
            table->setContentOffset(QPoint(0, 0));
            ASSERT_TRUE(testsupport::clickThroughWindow(strip, start));
            EXPECT_EQ(table->contentOffset(), atB);
        } else {
            EXPECT_EQ(table->contentOffset(), c.offset);
        }
        // The table must not have taken the finger on the strip for the start of a scroll of its
        // own.
        EXPECT_FALSE(table->isDragging());
    }

    // A drag up the rows beside the strip still scrolls the table.
    table->setContentOffset(QPoint(0, 0));
    // Starts at x 100, on the rows and away from the strip. The finger goes up by 120 and the
    // offset must grow by exactly 120, so the rows follow it one to one and don't run on after it
    // lifts.
    ASSERT_TRUE(testsupport::dragThroughWindow(table, QPoint(100, 300), QPoint(0, -120), 12, 50));
    EXPECT_EQ(table->contentOffset(), QPoint(0, 120));
}
