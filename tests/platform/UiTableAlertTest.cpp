/*
 * Checks a box with a table of choices: while it is shown the page beneath gets no taps, and it
 * closes on a chosen row, on cancel or on a call that tells nobody. One Choices object supplies
 * the rows and records what the box reports, across all three boxes of the test, so the list at
 * the end covers the whole run.
 */
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableAlertView.h"
#include "platform/ui/Window.h"
#include "tests/support/AppTest.h"

#include <QPointer>

namespace {

class Choices : public plat::TableViewDataSource, public plat::TableAlertViewDelegate {
public:
    QStringList names{QStringLiteral("张老师"), QStringLiteral("李家长")};
    QStringList heard;

    int numberOfRowsInSection(plat::TableView*, int) override { return int(names.size()); }
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView* table, const plat::IndexPath& ip) override
    {
        auto* cell = table->dequeueReusableCellWithIdentifier("c");
        if (!cell)
            cell = new plat::TableViewCell(plat::TableViewCellStyle::Default, "c");
        // Set on each call, since a dequeued cell may still hold another row's text.
        cell->textLabel()->setText(names[ip.row]);
        return cell;
    }
    void didSelectRowAtIndexPath(plat::TableAlertView*, const plat::IndexPath& ip) override
    {
        heard << "chose " + names[ip.row];
    }
    void tableAlertCancel(plat::TableAlertView*) override { heard << "cancel"; }
};

} // namespace

class TableAlertTest : public testsupport::AppTest {};

TEST_F(TableAlertTest, ChoosingARowOrCancellingTellsTheDelegateAndClosesTheBoxWhichCoversThePage)
{
    plat::Window window;
    auto* behind = new plat::Button(QRect(10, 10, 100, 40), &window);
    window.makeKeyAndVisible();
    Choices choices;

    // A QPointer turns null by itself should the box be deleted.
    QPointer<plat::TableAlertView> alert =
        new plat::TableAlertView(QStringLiteral("选择"), QStringLiteral("取消"), &choices, &choices);
    alert->show();
    EXPECT_EQ(plat::TableAlertView::current(), alert);
    EXPECT_FALSE(behind->tap()); // the box takes the page's touches
    ASSERT_TRUE(alert->tapRowAtIndexPath({0, 1}));
    EXPECT_EQ(choices.heard, QStringList{QStringLiteral("chose 李家长")});
    EXPECT_EQ(plat::TableAlertView::current(), nullptr);
    // The same button that refused the tap above takes it once the box is closed.
    EXPECT_TRUE(behind->tap());

    auto* second = new plat::TableAlertView(QStringLiteral("选择"), QStringLiteral("取消"), &choices, &choices);
    second->show();
    ASSERT_TRUE(second->clickCancelButton());
    auto* third = new plat::TableAlertView(QStringLiteral("选择"), QStringLiteral("取消"), &choices, &choices);
    third->show();
    third->dismissWithChoice(); // closes without a word
    // Three boxes, two entries: row 1 was chosen in the first, the second was cancelled, the third
    // added nothing.
    EXPECT_EQ(choices.heard, (QStringList{QStringLiteral("chose 李家长"), "cancel"}));
    EXPECT_EQ(plat::TableAlertView::current(), nullptr);
}
