/*
 * Checks how each server address is chosen: a usable environment variable wins, then the property
 * list at configurationPath(), then a default. The tests change the environment or the file first,
 * call reload(), and only then read the addresses. The two fixtures differ in
 * VARI_ZIDU_DEFAULT_SERVER: one removes it to see the app's own defaults, the other leaves it as
 * the test process has it. The environment belongs to the whole process, so each fixture undoes
 * its changes and reloads before the next test.
 */
#include "app/base/ServerConstants.h"
#include "tests/support/AppTest.h"

#include "platform/foundation/PropertyList.h"

#include <QUrl>

namespace {
// The addresses as the app has them, the stand-in for every server that
// test executables name taken away.
class ServerConstantsTest : public testsupport::AppTest {
protected:
    // Only the variable is removed here; the tests call reload() themselves once their own
    // variables and file are in place.
    void SetUp() override
    {
        AppTest::SetUp();
        qunsetenv("VARI_ZIDU_DEFAULT_SERVER");
    }
    // The variables have to be put right before reload(), or the addresses of this test would stay
    // loaded for the next one.
    void TearDown() override
    {
        qunsetenv("VARI_ZIDU_TERMINAL_URL");
        qunsetenv("VARI_ZIDU_CONTENT_URL");
        qunsetenv("VARI_ZIDU_BROKER_URL");
        qputenv("VARI_ZIDU_DEFAULT_SERVER", standIn_);
        ServerConstants::reload();
        AppTest::TearDown();
    }

private:
    // GoogleTest builds a new fixture object for each test before it calls SetUp(), so this reads
    // the variable while it is still set.
    const QByteArray standIn_ = qgetenv("VARI_ZIDU_DEFAULT_SERVER");
};

// The addresses a test executable starts with.
class TestServerConstantsTest : public testsupport::AppTest {
protected:
    void TearDown() override
    {
        qunsetenv("VARI_ZIDU_TERMINAL_URL");
        ServerConstants::reload();
        AppTest::TearDown();
    }
};

// Gathers the values that are full web addresses. The host and port for chat, the broker and the
// push address have other forms and are compared one by one.
QStringList everyAddress()
{
    return {ServerConstants::terminalBaseURL(),  ServerConstants::chatBaseURL(),
            ServerConstants::communityBaseURL(), ServerConstants::communitySignInBaseURL(),
            ServerConstants::contentBaseURL(),   ServerConstants::storeBaseURL(),
            ServerConstants::imHttpBaseURL(),    ServerConstants::spaceBaseURL(),
            ServerConstants::positionsBaseURL(), ServerConstants::rewardsTerminalURL(),
            ServerConstants::storeLookupURL(),   ServerConstants::downloadPageURL(),
            ServerConstants::terminalURL()};
}
} // namespace

TEST_F(TestServerConstantsTest, EveryServerATestDoesNotNameIsAClosedLoopbackPort)
{
    ServerConstants::reload();
    for (const QString& address : everyAddress()) {
        const QUrl url(address);
        // Only scheme and authority are compared, because some addresses go on with a path:
        // terminalURL() adds "/classSpace/module/terminal/terminal" to its base.
        EXPECT_EQ(url.scheme() + "://" + url.authority(), "http://127.0.0.1:9") << address.toStdString();
    }
    EXPECT_EQ(ServerConstants::imHttpServerAddress(), "127.0.0.1:9");
    EXPECT_EQ(ServerConstants::brokerHost(), "127.0.0.1");
    EXPECT_EQ(ServerConstants::brokerPort(), 9);
    // The push address is the exception: it is empty instead of pointing at the loopback port.
    EXPECT_EQ(ServerConstants::pushURL(), "");

    // What a test names wins, from the environment or the file.
    qputenv("VARI_ZIDU_TERMINAL_URL", "http://127.0.0.1:28082");
    // One reload then shows the three sources side by side: terminal from the environment, content
    // from the file, and chat, which neither names, still from the default.
    ASSERT_TRUE(plat::PropertyList::write(ServerConstants::configurationPath(),
                                          QVariantMap{{"content", "http://localhost:18000"}}));
    ServerConstants::reload();
    EXPECT_EQ(ServerConstants::terminalBaseURL(), "http://127.0.0.1:28082");
    EXPECT_EQ(ServerConstants::contentBaseURL(), "http://localhost:18000");
    EXPECT_EQ(ServerConstants::chatBaseURL(), "http://127.0.0.1:9");
}

TEST_F(ServerConstantsTest, DefaultsAreTheServicesAddresses)
{
    ServerConstants::reload();
    // Only the port is pinned, so the host of a default can change without touching these lines.
    EXPECT_TRUE(ServerConstants::terminalBaseURL().endsWith(":8082"));
    EXPECT_TRUE(ServerConstants::chatBaseURL().endsWith(":9040"));
    EXPECT_TRUE(ServerConstants::communityBaseURL().endsWith(":8082"));
    EXPECT_EQ(ServerConstants::communitySignInBaseURL(), ServerConstants::communityBaseURL());
    for (const QString& url :
         {ServerConstants::terminalBaseURL(), ServerConstants::chatBaseURL(), ServerConstants::communityBaseURL(),
          ServerConstants::contentBaseURL(), ServerConstants::storeBaseURL()}) {
        EXPECT_TRUE(url.startsWith("http")) << url.toStdString();
        // Paths are appended with their own leading slash, so a base that ended in one would give
        // "//classSpace/module" in terminalURL().
        EXPECT_FALSE(url.endsWith("/")) << url.toStdString();
    }
    EXPECT_EQ(ServerConstants::terminalURL(),
              ServerConstants::terminalBaseURL() + "/classSpace/module/terminal/terminal");
    EXPECT_TRUE(ServerConstants::storeLookupURL().startsWith(ServerConstants::storeBaseURL() + "/cn/lookup?id="));
    EXPECT_TRUE(ServerConstants::downloadPageURL().startsWith(ServerConstants::contentBaseURL() + "/"));
}

TEST_F(ServerConstantsTest, TheBrokerTakesAnMqttAddress)
{
    qputenv("VARI_ZIDU_BROKER_URL", "mqtt://127.0.0.1:18443");
    ServerConstants::reload();
    EXPECT_EQ(ServerConstants::brokerHost(), "127.0.0.1");
    EXPECT_EQ(ServerConstants::brokerPort(), 18443);

    qputenv("VARI_ZIDU_BROKER_URL", "http://127.0.0.1:18443"); // a web address is no broker address
    ServerConstants::reload();
    // A refused address is dropped whole: the port falls back to 8443 as well, instead of keeping
    // the 18443 written in it.
    EXPECT_NE(ServerConstants::brokerHost(), "127.0.0.1");
    EXPECT_EQ(ServerConstants::brokerPort(), 8443);

    // The tcp scheme is accepted like mqtt, and an address without a port gets 8443.
    qputenv("VARI_ZIDU_BROKER_URL", "tcp://localhost");
    ServerConstants::reload();
    EXPECT_EQ(ServerConstants::brokerHost(), "localhost");
    EXPECT_EQ(ServerConstants::brokerPort(), 8443);
}

TEST_F(ServerConstantsTest, TheEnvironmentWinsOverTheFileAndBadValuesAreIgnored)
{
    // Each key is a case of its own: a trailing slash, a plain address, a scheme that is not a web
    // one, and a number where text is expected.
    ASSERT_TRUE(plat::PropertyList::write(ServerConstants::configurationPath(),
                                          QVariantMap{{"terminal", "http://127.0.0.1:18082/"},
                                                      {"chat", "http://127.0.0.1:19040"},
                                                      {"community", "ftp://nowhere"},
                                                      {"content", 42}}));
    qputenv("VARI_ZIDU_CONTENT_URL", "http://localhost:8000");
    ServerConstants::reload();
    // The slash at the end of the file's value is cut off on loading.
    EXPECT_EQ(ServerConstants::terminalBaseURL(), "http://127.0.0.1:18082");
    EXPECT_EQ(ServerConstants::chatBaseURL(), "http://127.0.0.1:19040");
    EXPECT_EQ(ServerConstants::contentBaseURL(), "http://localhost:8000");
    EXPECT_TRUE(ServerConstants::communityBaseURL().endsWith(":8082")); // the default

    qputenv("VARI_ZIDU_TERMINAL_URL", "http://127.0.0.1:28082");
    ServerConstants::reload();
    EXPECT_EQ(ServerConstants::terminalBaseURL(), "http://127.0.0.1:28082");
    // A bad variable counts as not set, so the next source is asked: the file's 18082 comes back,
    // not the default 8082.
    qputenv("VARI_ZIDU_TERMINAL_URL", "not a url");
    ServerConstants::reload();
    EXPECT_EQ(ServerConstants::terminalBaseURL(), "http://127.0.0.1:18082");
}

TEST_F(ServerConstantsTest, TheChatServersAreAHostAndPortForTheKitAndAnMqttBroker)
{
    // The first reload must see neither variable, so their values are kept here and put back at
    // the end.
    const QByteArray http = qgetenv("VARI_ZIDU_IM_HTTP_URL");
    const QByteArray broker = qgetenv("VARI_ZIDU_BROKER_URL");
    qunsetenv("VARI_ZIDU_IM_HTTP_URL");
    qunsetenv("VARI_ZIDU_BROKER_URL");
    ServerConstants::reload();
    EXPECT_TRUE(ServerConstants::imHttpServerAddress().endsWith(":80"));
    EXPECT_EQ(ServerConstants::brokerPort(), 8443);

    // Neither address names a port, so the web one gets 80, written out in the host and port text,
    // and the broker gets 8443.
    ASSERT_TRUE(
        plat::PropertyList::write(ServerConstants::configurationPath(),
                                  QVariantMap{{"imhttp", "http://127.0.0.1"}, {"broker", "mqtt://broker.test"}}));
    ServerConstants::reload();
    EXPECT_EQ(ServerConstants::imHttpServerAddress(), "127.0.0.1:80");
    EXPECT_EQ(ServerConstants::brokerHost(), "broker.test");
    EXPECT_EQ(ServerConstants::brokerPort(), 8443);

    qputenv("VARI_ZIDU_IM_HTTP_URL", "http://localhost:18080/");
    qputenv("VARI_ZIDU_BROKER_URL", "mqtt://127.0.0.1:18443");
    ServerConstants::reload();
    EXPECT_EQ(ServerConstants::imHttpServerAddress(), "localhost:18080");
    EXPECT_EQ(ServerConstants::brokerHost(), "127.0.0.1");
    EXPECT_EQ(ServerConstants::brokerPort(), 18443);
    qputenv("VARI_ZIDU_BROKER_URL", "http://127.0.0.1:18443"); // no broker address
    ServerConstants::reload();
    // With a broker in the file, a refused variable leads to the file's host and not to the
    // default one.
    EXPECT_EQ(ServerConstants::brokerHost(), "broker.test");

    qputenv("VARI_ZIDU_IM_HTTP_URL", http);
    qputenv("VARI_ZIDU_BROKER_URL", broker);
}
