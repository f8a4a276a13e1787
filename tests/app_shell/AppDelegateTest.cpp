#include "vari_ziduAppDelegate.h"

#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "support/AppTest.h"

class AppDelegateTest : public testsupport::AppTest {};

TEST_F(AppDelegateTest, LaunchShowsThePhoneSizedWindowAndBecomesActive)
{
    vari_ziduAppDelegate delegate;
    plat::Application* app = plat::Application::sharedApplication();
    ASSERT_TRUE(app->launch(&delegate));

    ASSERT_NE(delegate.window(), nullptr);
    EXPECT_TRUE(delegate.window()->isVisible());
    EXPECT_EQ(delegate.window()->size(), QSize(320, 568));
    EXPECT_EQ(plat::Window::keyWindow(), delegate.window());
    EXPECT_EQ(app->applicationState(), plat::Application::State::Active);
}
