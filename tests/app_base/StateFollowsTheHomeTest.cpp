#include "app/base/FenwoUDID.h"
#include "app/base/LoginUserUtil.h"
#include "app/base/ServerConstants.h"
#include "app/base/globinfo.h"
#include "app/base/vari_ziduSettingInfo.h"
#include "tests/support/AppTest.h"

#include "platform/foundation/AppFolders.h"
#include "platform/foundation/PropertyList.h"
#include "platform/keychain/Keychain.h"

#include <QFileInfo>
#include <QTemporaryDir>

// The device identifier, the settings file, the sign-in state, the shell's
// operations and the server configuration are kept for the process, but
// they are those of the home's user: when the home moves (as every test of a
// test process moves it) the next use finds the new home's, as a launch in
// that home would.
namespace {

class StateFollowsTheHomeTest : public testsupport::AppTest {
protected:
    void TearDown() override
    {
        plat::AppFolders::setHome(homePath());
        AppTest::TearDown();
    }
    void moveHome() { plat::AppFolders::setHome(otherHome.path()); }

    QTemporaryDir otherHome;
};

} // namespace

TEST_F(StateFollowsTheHomeTest, TheDeviceIdentifierIsTheNewHomesOwn)
{
    const QString first = FenwoUDID::value();
    ASSERT_EQ(globinfo::getInstance().imei(), first.left(14));
    moveHome();
    ASSERT_FALSE(QFileInfo::exists(plat::Keychain::defaultKeychain().filePath()));

    const QString second = FenwoUDID::value();
    EXPECT_NE(second, first);
    EXPECT_TRUE(QFileInfo::exists(plat::Keychain::defaultKeychain().filePath()));
    EXPECT_EQ(globinfo::getInstance().imei(), second.left(14));
}

TEST_F(StateFollowsTheHomeTest, TheSignInAndTheSettingsStartOverInTheNewHome)
{
    vari_ziduSettingInfo& settings = vari_ziduSettingInfo::getInstance();
    settings.setUsername("wanglaoshi");
    ASSERT_TRUE(settings.savesetting());
    globinfo& state = globinfo::getInstance();
    state.initLogininfo({{"access_token", "8f2c"}, {"id", "4711"}, {"type", "1"}});
    ASSERT_EQ(state.imuser_id(), "4711");
    LoginUserUtil::setSignedOut(true);
    int shellCalls = 0;
    globinfo::setShellOperations([&] { ++shellCalls; }, [&] { ++shellCalls; });
    globinfo::saveContacts();
    ASSERT_EQ(shellCalls, 1);

    moveHome();
    ASSERT_FALSE(QFileInfo::exists(vari_ziduSettingInfo::storedPath()));
    EXPECT_EQ(&vari_ziduSettingInfo::getInstance(), &settings);
    EXPECT_EQ(settings.username(), "");
    EXPECT_TRUE(QFileInfo::exists(vari_ziduSettingInfo::storedPath()));
    EXPECT_EQ(&globinfo::getInstance(), &state);
    EXPECT_EQ(state.token(), "");
    EXPECT_TRUE(state.user_id().isNull());
    EXPECT_TRUE(state.imuser_id().isNull());
    EXPECT_EQ(state.grouplist(), nullptr);
    EXPECT_FALSE(LoginUserUtil::isSignedOut());
    globinfo::saveContacts();
    globinfo::launchFromPushInfo();
    EXPECT_EQ(shellCalls, 1); // the earlier launch's shell is not called

    // Back in the first home its settings file still has the name.
    plat::AppFolders::setHome(homePath());
    EXPECT_EQ(vari_ziduSettingInfo::getInstance().username(), "wanglaoshi");
}

TEST_F(StateFollowsTheHomeTest, TheServerAddressesAreReadFromTheNewHomesConfiguration)
{
    ASSERT_TRUE(plat::PropertyList::write(ServerConstants::configurationPath(),
                                          QVariantMap{{"terminal", "http://127.0.0.1:18082"}}));
    ServerConstants::reload();
    ASSERT_EQ(ServerConstants::terminalBaseURL(), "http://127.0.0.1:18082");

    moveHome();
    ASSERT_TRUE(plat::PropertyList::write(ServerConstants::configurationPath(),
                                          QVariantMap{{"terminal", "http://127.0.0.1:28082"}}));
    EXPECT_EQ(ServerConstants::terminalBaseURL(), "http://127.0.0.1:28082");
}
