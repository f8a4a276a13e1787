// The HTTP clients reach remote hosts through the environment's proxy, as
// the rest of the app does, while loopback and the hosts no_proxy names go
// direct.
#include "tests/support/SlowLookup.h"

#include "platform/net/HttpClient.h"
#include "platform/net/JSONRequestOperation.h"
#include "tests/support/AppTest.h"
#include "tests/support/EnvironmentValue.h"
#include "tests/support/HttpStandIn.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

using plat::HttpClient;
using plat::HttpError;
using plat::HttpResponse;
using testsupport::EnvironmentValue;
using testsupport::HttpStandIn;
using testsupport::StandInReply;
using testsupport::waitUntil;

namespace {

// A proxy that answers every request itself and records its request line.
class StandInProxy {
public:
    StandInProxy()
    {
        // With no port given the system picks a free one, which address() reads back, so the proxy
        // must be listening before its address is used.
        server_.listen(QHostAddress::LocalHost);
        // The handlers run from the event loop, so the proxy answers only while the test is
        // waiting in waitUntil.
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                // A request's head may arrive over several readyRead signals, so what came so far
                // lives on the heap, one buffer per connection, until the disconnect handler frees
                // it.
                auto* head = new QByteArray;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head] {
                    *head += socket->readAll();
                    // Nothing is answered before the blank line that ends the head. The requests
                    // here are GETs without a body, so that is the whole request.
                    if (!head->contains("\r\n\r\n"))
                        return;
                    requestLines.append(head->left(head->indexOf("\r\n")));
                    // The length of 15 is that of {"via":"proxy"}, the mark by which a test knows
                    // that its answer came from here.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 15\r\n"
                                  "Connection: close\r\n\r\n{\"via\":\"proxy\"}");
                    // Qt closes the socket only once the bytes written have gone out, so the
                    // answer is not cut short.
                    socket->disconnectFromHost();
                });
                // The socket is still emitting its signal here, so it is deleted later from the
                // event loop and not on the spot.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, head] {
                    delete head;
                    socket->deleteLater();
                });
            }
        });
    }
    QByteArray address() const { return "http://127.0.0.1:" + QByteArray::number(server_.serverPort()); }
    // Declared before server_ and so destroyed after it: the list outlives the sockets whose
    // handlers append to it.
    QList<QByteArray> requestLines;

private:
    QTcpServer server_;
};

// Both callbacks set done; whether error holds a value then tells a failure from an answer.
struct Answer {
    bool done = false;
    QVariant parsed;
    std::optional<HttpError> error;
};

// Returns at once, and the caller waits for done. Both callbacks share ownership of the answer, so
// one that runs after the test has returned still writes to live memory.
std::shared_ptr<Answer> get(HttpClient& client, const QString& address)
{
    auto answer = std::make_shared<Answer>();
    client.get(
        address, {},
        [answer](const HttpResponse&, const QVariant& parsed) {
            answer->done = true;
            answer->parsed = parsed;
        },
        [answer](const HttpResponse&, const HttpError& error) {
            answer->done = true;
            answer->error = error;
        });
    return answer;
}

} // namespace

// Each route shows in its own way: the proxy and the local server put different "via" values in
// their JSON, and a slow-lookup name that is looked up directly ends in CannotFindHost.
TEST(TransportProxyTest, RemoteHostsGoThroughTheEnvironmentsProxyAndLoopbackAndNoProxyHostsDirect)
{
    // Names of the slow-lookup domain that are looked up directly fail at
    // once: only a request through the proxy gets an answer.
    slowlookup::release();
    StandInProxy proxy;
    HttpStandIn server;
    server.onPath("/local", StandInReply::json(R"({"via":"direct"})"));
    const EnvironmentValue httpProxy("http_proxy", proxy.address());
    const EnvironmentValue noProxy("no_proxy", "near.slow-lookup.test");

    HttpClient client;
    client.setDefaultHeader("Accept", "application/json");
    client.registerOperationClass([] { return std::make_unique<plat::JSONRequestOperation>(); });

    const auto remote = get(client, QStringLiteral("http://far.slow-lookup.test/list?page=2"));
    ASSERT_TRUE(waitUntil([&] { return remote->done; }));
    ASSERT_FALSE(remote->error) << remote->error->description.toStdString();
    EXPECT_EQ(remote->parsed.toMap().value("via").toString(), QStringLiteral("proxy"));
    ASSERT_EQ(proxy.requestLines.size(), 1);
    // A request to a proxy names the whole address in its first line, where one sent straight to a
    // server would hold only "/list?page=2".
    EXPECT_EQ(proxy.requestLines.first(), "GET http://far.slow-lookup.test/list?page=2 HTTP/1.1");

    // This host is not in no_proxy, which names only near.slow-lookup.test, so it goes direct for
    // being loopback.
    const auto local = get(client, server.baseUrl() + "local");
    ASSERT_TRUE(waitUntil([&] { return local->done; }));
    ASSERT_FALSE(local->error);
    EXPECT_EQ(local->parsed.toMap().value("via").toString(), QStringLiteral("direct"));

    const auto named = get(client, QStringLiteral("http://near.slow-lookup.test/list"));
    ASSERT_TRUE(waitUntil([&] { return named->done; }));
    ASSERT_TRUE(named->error);
    EXPECT_EQ(named->error->code, HttpError::CannotFindHost);
    // Still the one line of the far request: neither the local nor the near one passed through the
    // proxy.
    EXPECT_EQ(proxy.requestLines.size(), 1);
    slowlookup::hold();
}

// The no_proxy forms curl does not know itself: "*.domain" for the hosts
// below it, and "host:port" for that host on that port only.
TEST(TransportProxyTest, NoProxyEntriesWithAWildcardOrAPortAreFollowed)
{
    slowlookup::release();
    StandInProxy proxy;
    const EnvironmentValue httpProxy("http_proxy", proxy.address());
    // The blank after the comma is part of the test: the second entry must match although it
    // starts with a space.
    const EnvironmentValue noProxy("no_proxy", "*.near.slow-lookup.test, far.slow-lookup.test:8080");
    HttpClient client;
    client.setDefaultHeader("Accept", "application/json");
    client.registerOperationClass([] { return std::make_unique<plat::JSONRequestOperation>(); });

    struct Case {
        const char* address;
        bool direct;
    };
    // The first address falls under the wildcard and the second matches host and port. The last
    // two name the same host on the default port 80 and on 8081, which the entry for 8080 must not
    // cover.
    for (const Case& each :
         {Case{"http://a.near.slow-lookup.test/list", true}, Case{"http://far.slow-lookup.test:8080/list", true},
          Case{"http://far.slow-lookup.test/list", false}, Case{"http://far.slow-lookup.test:8081/list", false}}) {
        SCOPED_TRACE(each.address);
        // The proxy's list grows through all the cases, so each compares with the count at its own
        // start: unchanged when direct, one more when proxied.
        const qsizetype before = proxy.requestLines.size();
        const auto answer = get(client, QString::fromLatin1(each.address));
        ASSERT_TRUE(waitUntil([&] { return answer->done; }));
        if (each.direct) {
            // Looked up directly, which fails at once.
            ASSERT_TRUE(answer->error);
            EXPECT_EQ(answer->error->code, HttpError::CannotFindHost);
            EXPECT_EQ(proxy.requestLines.size(), before);
        } else {
            ASSERT_FALSE(answer->error) << answer->error->description.toStdString();
            EXPECT_EQ(proxy.requestLines.size(), before + 1);
        }
    }
    slowlookup::hold();
}
