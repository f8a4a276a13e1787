// Signing in to chat through the manager: the kit's HTTP sign-in, the broker,
// the signed-in flag, the network and the delegate slot.
#include "ImTest.h"

#include "app/base/LoginUserUtil.h"
#include "app/base/NotificationKeys.h"
#include "imkit/VYImKit.h"
#include "platform/foundation/AppFolders.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "tests/support/Waits.h"

#include <QTemporaryDir>

using testsupport::spinFor;
using testsupport::StandInReply;
using testsupport::waitUntil;

namespace {

constexpr quint8 kConnect = 0x10;

class SignInTest : public ImTest {};

} // namespace

TEST_F(SignInTest, TheChatAccountIsTheTeachersIdOrTheLoginAccountAndItsPasswordIsEncrypted)
{
    struct Case {
        const char* name;
        int type;
        QString account;
        QString userpwd; // md5(md5(triple-DES text) + md5(account)), by the openssl command
    };
    const Case cases[] = {
        {"teacher", 1, "1023_4711", "d17ae7772e6fd046caf6839fb7dee56d"},
        {"parent", 3, "1023_parent8", "d1f58cb8b549de035277af07e1ef8752"},
    };
    plat::UserDefaults::standard().setObject(QStringLiteral("parent8"), QStringLiteral("account"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoginUserUtil::writeDictionaryToPlist(QVariantMap{{"id", 4711}, {"type", c.type}});
        chatServer.clearRequests();
        chat().loginIM();
        ASSERT_TRUE(waitUntil([&] { return chatRequests("/ClientAPI/checkuserpwd").size() == 1; }));
        const auto request = chatRequests("/ClientAPI/checkuserpwd").first();
        EXPECT_EQ(request.field("account"), c.account);
        EXPECT_EQ(request.field("userpwd"), c.userpwd);
        // The push token, or the fixed one while none is stored.
        EXPECT_EQ(request.field("devicetoken"), QString::fromLatin1(kFallbackDeviceToken));
        EXPECT_EQ(request.field("nobadge"), "1");
        ASSERT_TRUE(waitUntil([] { return chat().isImLogined(); }));
        signOut();
    }
    // Teacher and parent signed in with the identity and session the server
    // returned, on the configured broker.
    const auto connects = broker.packets(kConnect);
    ASSERT_EQ(connects.size(), 2);
    EXPECT_TRUE(connects.first().body.endsWith(QByteArray("\x00\x09"
                                                          "1023_4711\x00\x09"
                                                          "1023_4711\x00\x02s1",
                                                          26)));
}

// Before: the flag was set by the HTTP sign-in, before the broker answered,
// and signing out left it set, so messages were accepted while signed out.
TEST_F(SignInTest, TheFlagFollowsTheBrokerConnectionNotTheHttpSignInAndEndsWithSigningOut)
{
    // The HTTP sign-in succeeded; the broker has not answered yet.
    broker.setAnswerConnect(false);
    chat().loginIM();
    ASSERT_TRUE(waitUntil([&] { return broker.packets(kConnect).size() == 1; }));
    spinFor(300);
    EXPECT_FALSE(chat().isImLogined());
    signOut();

    // The broker refuses: chat stays down.
    broker.setAnswerConnect(true);
    broker.setConnackCode(2);
    chat().loginIM();
    ASSERT_TRUE(waitUntil([&] { return broker.packets(kConnect).size() == 2; }));
    spinFor(300);
    EXPECT_FALSE(chat().isImLogined());
    ADTChatMessage text;
    text.m_contentType = ADTChatMessage::kContentText;
    text.m_strMessageBody = QStringLiteral("你好");
    chat().createCoversation(QStringLiteral("1023_5001"), 0);
    EXPECT_FALSE(sendThroughManager(text));

    broker.setConnackCode(0);
    signIn();
    EXPECT_TRUE(chat().wasImLogined());
    EXPECT_TRUE(sendThroughManager(text));

    chat().logoutFromIMServer();
    EXPECT_FALSE(chat().isImLogined());
    EXPECT_FALSE(sendThroughManager(text));
    // Kept for the app's return to the front.
    EXPECT_TRUE(chat().wasImLogined());
}

// A sign-in is the user's of one home: in another home chat is signed out
// (nothing is sent on the old user's sign-in), until its own sign-in.
TEST_F(SignInTest, ASignInStaysWithTheHomeItWasMadeIn)
{
    signIn();
    chat().createCoversation(QStringLiteral("1023_5001"), 0);
    ADTChatMessage text;
    text.m_contentType = ADTChatMessage::kContentText;
    text.m_strMessageBody = QStringLiteral("你好");

    QTemporaryDir otherHome;
    ASSERT_TRUE(otherHome.isValid());
    plat::AppFolders::setHome(otherHome.path());
    EXPECT_FALSE(chat().isImLogined());
    EXPECT_FALSE(chat().isTryLogin());
    EXPECT_FALSE(chat().wasImLogined());
    EXPECT_EQ(chat().conversation(), nullptr);
    EXPECT_FALSE(sendThroughManager(text));
    // A late report of the old sign-in's connection changes nothing.
    chat().didConnect(0);
    EXPECT_FALSE(chat().isImLogined());

    // The kit lets the old connection go; the home's own user signs in.
    signOut();
    LoginUserUtil::writeDictionaryToPlist(
        QVariantMap{{"id", 4711}, {"type", 1}, {"access_token", "tok-4711"}, {"login_name", "wanglaoshi"}});
    signIn();
    chat().createCoversation(QStringLiteral("1023_5001"), 0);
    EXPECT_TRUE(sendThroughManager(text));
    plat::AppFolders::setHome(homePath());
}

TEST_F(SignInTest, AFailedHttpSignInStillAsksForTheBrokerAndLeavesChatDown)
{
    chatServer.onPath("/ClientAPI/checkuserpwd", StandInReply::json(R"({"result":3})"));
    chat().loginIM();
    ASSERT_TRUE(chatServer.waitForHandled("/ClientAPI/checkuserpwd", {}));
    EXPECT_FALSE(chat().isImLogined());
    EXPECT_EQ(broker.connectionCount(), 0); // the kit connects only after a sign-in
}

TEST_F(SignInTest, TheAccountUsedElsewhereSignsOutAndIsAnnouncedOnce)
{
    int announced = 0;
    QObject observer;
    plat::NotificationCenter::defaultCenter().addObserver(&observer, KEY_RELOGIN_ACCOUNT_USED,
                                                          [&](const plat::Notification&) { ++announced; });
    broker.setConnackCode(4);
    chat().loginIM();
    ASSERT_TRUE(waitUntil([&] { return announced == 1; }));
    ASSERT_TRUE(waitUntil([&] { return chatRequests("/ClientAPI/cancellationuserinfo").size() == 1; }));
    // A late report of the same refusal is not announced again.
    chat().didConnect(4);
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_EQ(announced, 1);
    EXPECT_FALSE(chat().isImLogined());
    EXPECT_FALSE(chat().wasImLogined());
}

TEST_F(SignInTest, TheNetworkComingBackSignsInAgainOnlyWhileChatIsWanted)
{
    auto signIns = [&] { return chatRequests("/ClientAPI/checkuserpwd").size(); };
    // Before any sign-in the kit only learns the address again.
    plat::Reachability::setStatusForTesting(plat::Reachability::NotReachable);
    plat::Reachability::setStatusForTesting(plat::Reachability::ReachableViaWiFi);
    ASSERT_TRUE(waitUntil([&] { return chatRequests("/ClientAPI/gettime").size() == 1; }));
    EXPECT_EQ(signIns(), 0);

    signIn();
    plat::Reachability::setStatusForTesting(plat::Reachability::NotReachable);
    EXPECT_TRUE(chat().isImLogined()); // losing the network signs nothing out
    plat::Reachability::setStatusForTesting(plat::Reachability::ReachableViaWWAN);
    ASSERT_TRUE(waitUntil([&] { return signIns() == 2; }));
    ASSERT_TRUE(waitUntil([] { return chat().isImLogined(); }));

    // Signed out (the app went to the background, or the user left): the
    // network coming back leaves chat signed out.
    signOut();
    plat::Reachability::setStatusForTesting(plat::Reachability::NotReachable);
    plat::Reachability::setStatusForTesting(plat::Reachability::ReachableViaWiFi);
    ASSERT_TRUE(testsupport::waitForHttpIdle());
    EXPECT_EQ(signIns(), 2);
}

TEST_F(SignInTest, OneDelegateAtATimeAndOnlyItsHolderGivesItUp)
{
    auto list = std::make_unique<RecordingScreen>();
    auto chatScreen = std::make_unique<RecordingScreen>();
    chat().setIMDelegate(list.get());
    chat().setIMDelegate(chatScreen.get());
    EXPECT_EQ(chat().delegate(), chatScreen.get());
    chat().releaseIMDelegate(list.get());
    EXPECT_EQ(chat().delegate(), chatScreen.get());
    chat().releaseIMDelegate(chatScreen.get());
    EXPECT_EQ(chat().delegate(), nullptr);

    // A screen destroyed without giving the slot up leaves it empty.
    chat().setIMDelegate(list.get());
    list.reset();
    EXPECT_EQ(chat().delegate(), nullptr);
}
