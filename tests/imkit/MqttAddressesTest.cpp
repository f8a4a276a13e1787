// A broker's name with several addresses: a silent one (its SYNs dropped, as
// on a dead path) or a whole broken family must not keep the client from
// the address that answers, within the kit's connect time-out; the address
// that answered is tried first next time.
#include "imkit/mqtt/Client.h"
#include "imkit/mqtt/Clock.h"
#include "imkit/mqtt/ConnectRace.h"
#include "imkit/mqtt/Protocol.h"
#include "tests/imkit/MosquittoFixture.h"
#include "tests/support/BlackHoleListener.h"
#include "tests/support/NamedAddresses.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using plat::HostLookup;
using testsupport::BlackHoleListener;
using testsupport::waitUntil;

namespace {

HostLookup::Address addressOf(const std::string& host, quint16 port)
{
    HostLookup::Address a;
    auto* in4 = reinterpret_cast<sockaddr_in*>(&a.address);
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&a.address);
    if (inet_pton(AF_INET, host.c_str(), &in4->sin_addr) == 1) {
        a.family = in4->sin_family = AF_INET;
        in4->sin_port = htons(port);
        a.length = sizeof(sockaddr_in);
    } else {
        EXPECT_EQ(inet_pton(AF_INET6, host.c_str(), &in6->sin6_addr), 1) << host;
        a.family = in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        a.length = sizeof(sockaddr_in6);
    }
    a.socketType = SOCK_STREAM;
    return a;
}

std::string hostOf(const HostLookup::Address& a)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (a.family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a.address).sin_addr, text, sizeof text);
    else
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(a.address).sin6_addr, text, sizeof text);
    return text;
}

// A listening socket on `host` (a free port) that accepts whatever comes.
class Listener {
public:
    explicit Listener(const std::string& host)
    {
        HostLookup::Address a = addressOf(host, 0);
        fd_ = socket(a.family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        socklen_t length = a.length;
        if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&a.address), a.length) == 0 && listen(fd_, 16) == 0
            && getsockname(fd_, reinterpret_cast<sockaddr*>(&a.address), &length) == 0)
            port_ = ntohs(reinterpret_cast<sockaddr_in&>(a.address).sin_port); // same place in both families
    }
    ~Listener()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    quint16 port() const { return port_; }

private:
    int fd_ = -1;
    quint16 port_ = 0;
};

// A port of `host` nothing listens on: a connect to it is refused at once.
quint16 closedPort(const std::string& host)
{
    quint16 port;
    {
        Listener gone(host);
        port = gone.port();
    }
    return port;
}

} // namespace

// The race alone, its clock given by the test: the moments the kit's time
// reaches are the table's; between two, the race waits for its sockets as
// the network step does (it ends as soon as one turns writable).
TEST(ConnectRaceTest, EachAddressHasItsShareAndTheOtherFamilyStartsSoonAfter)
{
    BlackHoleListener silent4("127.0.0.1", 0);
    BlackHoleListener silent6("::1", 0);
    ASSERT_NE(silent4.port(), 0) << "the system answered every connect";
    ASSERT_NE(silent6.port(), 0) << "the system answered every IPv6 connect";
    Listener open4("127.0.0.1");
    Listener open6("::1");
    ASSERT_NE(open4.port(), 0);
    ASSERT_NE(open6.port(), 0);
    const HostLookup::Address hole4 = addressOf("127.0.0.1", silent4.port());
    const HostLookup::Address hole6 = addressOf("::1", silent6.port());
    const HostLookup::Address listening4 = addressOf("127.0.0.1", open4.port());
    const HostLookup::Address listening6 = addressOf("::1", open6.port());
    const HostLookup::Address refused4 = addressOf("127.0.0.1", closedPort("127.0.0.1"));
    const HostLookup::Address refused6 = addressOf("::1", closedPort("::1"));

    using Outcome = mqtt::net::ConnectRace::Outcome;
    struct Case {
        const char* name;
        std::vector<HostLookup::Address> addresses;
        Outcome outcome;
        int64_t atMs; // the first moment of the table it came to that
        int winner;   // the address connected to
        int attempts;
        int error; // of the last failed attempt
    };
    const Case cases[] = {
        {"a literal IPv6 address alone", {listening6}, Outcome::Connected, 0, 0, 1, 0},
        {"the first address silent, the second listening",
         {hole4, listening4},
         Outcome::Connected,
         5000,
         1,
         2,
         ETIMEDOUT},
        {"two silent, then one listening", {hole4, hole4, listening4}, Outcome::Connected, 6666, 2, 3, ETIMEDOUT},
        {"IPv6 first and silent, IPv4 listening", {hole6, listening4}, Outcome::Connected, 250, 1, 2, 0},
        {"IPv4 first and silent, IPv6 listening", {hole4, listening6}, Outcome::Connected, 250, 1, 2, 0},
        {"the first refused at once", {refused4, listening4}, Outcome::Connected, 0, 1, 2, ECONNREFUSED},
        {"the first family refused at once", {refused6, listening4}, Outcome::Connected, 0, 1, 2, ECONNREFUSED},
        {"every address refused", {refused4, refused6}, Outcome::Failed, 0, -1, 2, ECONNREFUSED},
        {"every address silent", {hole4, hole6}, Outcome::Failed, 10000, -1, 2, ETIMEDOUT},
    };
    const int64_t moments[] = {0, 249, 250, 3332, 3333, 4999, 5000, 6665, 6666, 9999, 10000};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mqtt::net::ConnectRace race(c.addresses, mqtt::kUserTimeoutMs, 0, 10000);
        Outcome outcome = Outcome::Pending;
        int64_t at = -1;
        int fd = -1;
        for (const int64_t moment : moments) {
            outcome = race.step(moment, fd);
            if (outcome == Outcome::Pending) {
                std::vector<pollfd> fds;
                for (const int racing : race.descriptors())
                    fds.push_back({racing, POLLOUT, 0});
                poll(fds.data(), fds.size(), 100);
                outcome = race.step(moment, fd);
            }
            if (outcome != Outcome::Pending) {
                at = moment;
                break;
            }
        }
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(at, c.atMs);
        EXPECT_EQ(race.attempts(), c.attempts);
        EXPECT_EQ(race.lastError(), c.error);
        EXPECT_TRUE(race.descriptors().empty()) << "attempts left open";
        if (c.winner >= 0) {
            ASSERT_TRUE(race.winner().has_value());
            EXPECT_EQ(hostOf(*race.winner()), hostOf(c.addresses[c.winner]));
            EXPECT_NE(fd, -1);
            close(fd);
        }
    }
}

TEST(ConnectRaceTest, TheAddressThatAnsweredLastIsTriedFirst)
{
    const HostLookup::Address a6 = addressOf("2001:db8::1", 2443);
    const HostLookup::Address b6 = addressOf("2001:db8::2", 2443);
    const HostLookup::Address a4 = addressOf("192.0.2.1", 2443);
    const HostLookup::Address b4 = addressOf("192.0.2.2", 2443);
    struct Case {
        const char* name;
        std::optional<HostLookup::Address> preferred;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"none answered yet", std::nullopt, {"2001:db8::1", "2001:db8::2", "192.0.2.1", "192.0.2.2"}},
        {"an IPv4 address", b4, {"192.0.2.2", "2001:db8::1", "2001:db8::2", "192.0.2.1"}},
        {"the first already", a6, {"2001:db8::1", "2001:db8::2", "192.0.2.1", "192.0.2.2"}},
        {"the same host on another port",
         addressOf("2001:db8::2", 1883),
         {"2001:db8::2", "2001:db8::1", "192.0.2.1", "192.0.2.2"}},
        {"one the lookup no longer gives",
         addressOf("192.0.2.9", 2443),
         {"2001:db8::1", "2001:db8::2", "192.0.2.1", "192.0.2.2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> order;
        for (const HostLookup::Address& a : mqtt::net::preferringLastAnswered({a6, b6, a4, b4}, c.preferred))
            order.push_back(hostOf(a));
        EXPECT_EQ(order, c.expected);
    }
}

namespace {

// One name, two addresses on mosquitto's port: first a silent one, then
// mosquitto's own (127.0.0.1). Each list has a name of its own, since an
// answer serves its name for a while.
class MqttAddressesTest : public MosquittoFixture {
protected:
    void SetUp() override
    {
        MosquittoFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        callbacks->connect = [this](int code) { connects.append(code); };
        callbacks->disconnect = [this](int code) { disconnects.append(code); };
        callbacks->publish = [this](int mid) { published.append(mid); };
        callbacks->log = [this](mqtt::LogLevel, const char* line) { lines.append(QString::fromUtf8(line)); };
        wire(raw);
    }
    void TearDown() override
    {
        raw.setCallbacks(nullptr);
        MosquittoFixture::TearDown();
    }

    // The client's events go to the lists below.
    void wire(mqtt::Client& client)
    {
        client.setCallbacks(callbacks);
        client.setProtocolName("MQIsdp");
    }

    // Connects `client` through the name, the kit's clock moved on a second
    // at a time while no connection is made: the kit seconds it took, or -1
    // when it was given up. `meanwhile` runs once the connect has begun.
    int connectThroughTheName(mqtt::Client& client, const std::string& name,
                              const std::function<void()>& meanwhile = {})
    {
        EXPECT_EQ(client.connect(name, mosquitto.port(), 600), mqtt::Success);
        if (meanwhile)
            meanwhile();
        EXPECT_TRUE(waitUntil([&] { return namedaddresses::lookups(name) > 0; }));
        int seconds = 0;
        for (;;) {
            // A step does what is due at this moment (an address whose turn
            // came); the next ones wait for what that began, a loopback
            // handshake, and end as soon as it is made.
            for (int step = 0; step < 5 && !client.hasSocket() && disconnects.isEmpty(); ++step)
                client.loop(100);
            if (client.hasSocket() || !disconnects.isEmpty() || seconds > mqtt::kConnectTimeoutSeconds)
                break;
            mqtt::clock::advanceForTesting(1);
            ++seconds;
        }
        EXPECT_TRUE(waitUntil([&] {
            client.loop(10);
            return !connects.isEmpty() || !disconnects.isEmpty();
        })) << lines.join('\n').toStdString();
        return disconnects.isEmpty() ? seconds : -1;
    }

    std::shared_ptr<mqtt::Callbacks> callbacks = std::make_shared<mqtt::Callbacks>();
    mqtt::Client raw{"1023_42", true};
    QList<int> connects;
    QList<int> disconnects;
    QList<int> published;
    QStringList lines;
};

} // namespace

TEST_F(MqttAddressesTest, ABrokerBehindASilentAddressIsReachedWithinTheConnectTimeOut)
{
    struct Case {
        const char* name;
        const char* silent;
        const char* brokerName;
        int withinSeconds;
    };
    const Case cases[] = {
        {"another IPv4 address listed first", "127.0.0.2", "broker.silent-ipv4-first.test",
         mqtt::kConnectTimeoutSeconds / 2},
        {"an IPv6 address listed first", "::1", "broker.silent-ipv6-first.test", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlackHoleListener hole(c.silent, mosquitto.port());
        ASSERT_NE(hole.port(), 0) << "the system answered every connect";
        const std::string name = c.brokerName;
        namedaddresses::Scope named(name, {c.silent, "127.0.0.1"});
        // A client of its own: one that connected before would go first to
        // the address that answered then, past the silent one.
        mqtt::Client client{"1023_42", true};
        wire(client);
        connects.clear();
        disconnects.clear();
        lines.clear();
        // A text sent while the connects are under way goes out once one is
        // made. The other family starts 250 ms after the first: a thread
        // slower than that (under a thread sanitizer) finds the connection
        // made already, and the text goes out at once.
        int mid = 0;
        const int seconds = connectThroughTheName(client, name, [&] {
            const int rc = client.publish("t/p8", nullptr, 0, 1, false, &mid);
            EXPECT_TRUE(rc == mqtt::NoConnection || rc == mqtt::Success) << rc;
        });
        EXPECT_EQ(connects, QList<int>{0});
        EXPECT_TRUE(lines.join('\n').contains("after 2 connects begun"))
            << "the silent address was never tried: " << lines.join('\n').toStdString();
        EXPECT_TRUE(waitUntil([&] {
            client.loop(10);
            return published.contains(mid);
        })) << "the text sent meanwhile was never written";
        EXPECT_TRUE(disconnects.isEmpty()) << "given up: " << lines.join('\n').toStdString();
        EXPECT_GE(seconds, 0);
        EXPECT_LE(seconds, c.withinSeconds);
        client.disconnect();
        client.loop(0);
        client.setCallbacks(nullptr);
    }
}

// The address that answered is tried first at the next connect: the dead
// path is not waited on again.
TEST_F(MqttAddressesTest, AReconnectionGoesFirstToTheAddressThatAnswered)
{
    BlackHoleListener hole("::1", mosquitto.port());
    ASSERT_NE(hole.port(), 0) << "the system answered every IPv6 connect";
    namedaddresses::Scope name("broker.ipv6-first.test", {"::1", "127.0.0.1"});
    ASSERT_GE(connectThroughTheName(raw, "broker.ipv6-first.test"), 0);
    ASSERT_TRUE(lines.join('\n').contains("after 2 connects begun")) << lines.join('\n').toStdString();

    lines.clear();
    connects.clear();
    ASSERT_EQ(raw.reconnect(), mqtt::Success);
    ASSERT_TRUE(waitUntil([&] {
        raw.loop(10);
        return !connects.isEmpty() || !disconnects.isEmpty();
    }));
    EXPECT_EQ(connects, QList<int>{0});
    EXPECT_FALSE(lines.join('\n').contains("connects begun")) << lines.join('\n').toStdString();
    raw.disconnect();
    raw.loop(0);
}

// The broker's name moved to another address and the old one refuses every
// connect. An answer kept from an earlier attempt is asked for again once
// its addresses refused: the next attempt reaches the broker where the name
// points now, not the old address for the rest of the answer's minute.
TEST_F(MqttAddressesTest, AMovedBrokerIsReachedAtTheAttemptAfterTheOldAddressRefused)
{
    const std::string name = "broker.moved.test";
    std::optional<namedaddresses::Scope> named;
    // The name's answer, asked for at the first attempt: the old address,
    // where nothing listens any more.
    named.emplace(name, std::vector<std::string>{"127.0.0.2"});
    EXPECT_EQ(connectThroughTheName(raw, name), -1);
    ASSERT_TRUE(connects.isEmpty());
    // The name points at the broker now.
    named.reset();
    named.emplace(name, std::vector<std::string>{"127.0.0.1"});
    // Attempts as the kit makes them after a failure: each ends connected,
    // refused or given up.
    const auto attempt = [&] {
        connects.clear();
        disconnects.clear();
        lines.clear();
        const int rc = raw.reconnect();
        EXPECT_TRUE(waitUntil([&] {
            raw.loop(10);
            return rc != mqtt::Success || !connects.isEmpty() || !disconnects.isEmpty();
        }));
        return rc == mqtt::Success && connects == QList<int>{0};
    };
    // The answer kept from the first attempt: the old address refuses.
    EXPECT_FALSE(attempt());
    EXPECT_EQ(namedaddresses::lookups(name), 0);
    // The next attempt asks the name again and reaches the broker.
    EXPECT_TRUE(attempt()) << lines.join('\n').toStdString();
    EXPECT_EQ(namedaddresses::lookups(name), 1) << "the name was not asked again";
    raw.disconnect();
    raw.loop(0);
}
