// The messages tab against the local stand-in of the service
// (tools/standin/service.py): a user who has just signed in, with no chat
// yet, finds the banner of the service's recommended news over the tab.
#include "im/talkmainViewController.h"
#include "tests/appsupport/LocalService.h"
#include "tests/im/TabsTest.h"

#include "app/screens/EScrollerView.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "tests/support/Waits.h"

class MessagesTabThroughStandinTest : public TabsTest {
protected:
    void SetUp() override
    {
        TabsTest::SetUp();
        ASSERT_TRUE(service.start()) << service.output().constData();
    }

    appsupport::LocalService service;
};

TEST_F(MessagesTabThroughStandinTest, ANewcomerSeesTheServicesBannerOverTheTab)
{
    ASSERT_FALSE(appsupport::signIn("wanglaoshi").isEmpty());
    auto* tab = show(new talkmainViewController());
    ASSERT_TRUE(testsupport::waitUntil([&] { return tab->banner() != nullptr; }, 10000));
    EScrollerView* banner = tab->banner();
    EXPECT_EQ(banner->noteTitle()->text(), QStringLiteral("春季开学安全提示"));
    EXPECT_EQ(tab->tableView()->tableHeaderView(), banner);
    // The first picture comes from the service.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            plat::ImageView* first = banner->imageViewAt(1);
            return first && !first->image().isNull() && first->image().width() > 100;
        },
        10000));
    ASSERT_TRUE(testsupport::waitForHttpIdle());
    savePicture(window.get(), "im_messages_tab_standin_banner");
}
