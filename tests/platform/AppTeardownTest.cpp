// No thread of the platform's outlives the application object: a worker
// still running (or half torn down) while the process exits is what the leak
// checker of a sanitizer's build can crash on at exit. And what is destroyed
// with the application (a download it owns) ends without a crash. The process checked is
// this test executable again, running the peer test below: it leaves its
// application with transfers under way and the platform's pools used, and
// looks at its threads once main's application object is gone. Some of its
// platform threads end slowly, as a thread whose thread-local objects take
// time to go does: gone all the same before the check.
#include "platform/dispatch/Dispatch.h"
#include "platform/graphics/PictureDecoder.h"
#include "platform/net/CurlExchange.h"
#include "platform/net/FileDownload.h"
#include "platform/net/HttpClient.h"
#include "tests/support/AppTest.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/PicturesOfSize.h"

#include <QCoreApplication>
#include <QUrl>

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

using testsupport::StandInReply;

namespace {

constexpr const char* kPeer = "AppTeardownTest.LeavesWorkUnderWay";

class AppTeardownTest : public testsupport::AppTest {
protected:
    testsupport::HttpStandIn server;
};

// A thread-local object whose destruction takes a while, as a library's
// per-thread state may (freeing caches, closing handles): Qt counts its
// thread as finished before it, so it widens the time a joined thread is
// still there for the system.
struct SlowThreadExit {
    ~SlowThreadExit() { ::usleep(300 * 1000); }
};

void slowTheExitOfThisThread()
{
    thread_local SlowThreadExit slow;
    (void)slow;
}

// The names of this process's threads but the main one.
std::string otherThreads()
{
    std::string names;
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return "(no /proc/self/task)";
    const std::string self = std::to_string(::getpid());
    while (const dirent* task = ::readdir(tasks)) {
        const std::string id = task->d_name;
        if (id == "." || id == ".." || id == self)
            continue;
        std::ifstream comm("/proc/self/task/" + id + "/comm");
        std::string name;
        std::getline(comm, name);
        names += (names.empty() ? "" : ", ") + name;
    }
    ::closedir(tasks);
    return names;
}

// Runs at the process's exit, after main's application object went: any
// thread left fails the peer, named on its standard error.
void failOnThreadsLeft()
{
    const std::string left = otherThreads();
    if (left.empty())
        return;
    std::fprintf(stderr, "THREADS LEFT AT EXIT: %s\n", left.c_str());
    std::fflush(stderr);
    ::_exit(3);
}

// A loopback listener that takes connections and never answers; neither it
// nor what it takes is closed, so a request to it is still under way when the
// process ends. Answers its port (0 when none could be had).
int silentListener(int* port)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0
        || ::listen(listener, 8) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    *port = ntohs(address.sin_port);
    return listener;
}

} // namespace

PEER_TEST_F(AppTeardownTest, LeavesWorkUnderWay)
{
    std::atexit(failOnThreadsLeft);

    // Process-wide clients, never destroyed, as the app's shared ones: a
    // download (the transport's thread, the file workers, the reply judge)...
    server.onPath("/picture.png", StandInReply::text(testsupport::pngOfSize(QSize(300, 200)), "image/png"));
    static plat::HttpClient* const client = new plat::HttpClient(QUrl(server.baseUrl()));
    bool downloaded = false;
    client->download(
        "picture.png", homePath() + "/Documents/picture.png",
        [&](const plat::HttpResponse&, const QVariant&) { downloaded = true; },
        [](const plat::HttpResponse&, const plat::HttpError&) {});
    ASSERT_TRUE(testsupport::waitUntil([&] { return downloaded; }));

    // ... a decode on the decoder's threads, whose thread ends slowly ...
    std::atomic<bool> decoded = false;
    plat::PictureDecoder::decodeLater(testsupport::pngOfSize(QSize(300, 200)), "a picture", {},
                                      [&](const QImage&, plat::PictureDecoder::Refusal) {
                                          slowTheExitOfThisThread();
                                          decoded = true;
                                      });
    ASSERT_TRUE(testsupport::waitUntil([&] { return decoded.load(); }));

    // ... the transport's thread, which ends slowly too ...
    static QObject* const onTransport = new QObject;
    onTransport->moveToThread(plat::detail::CurlEngine::transportThread(plat::detail::TransportUse::Requests));
    std::atomic<bool> slowed = false;
    QMetaObject::invokeMethod(onTransport, [&] {
        slowTheExitOfThisThread();
        slowed = true;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return slowed.load(); }));

    // ... and the global queue's, on Qt's own pool.
    std::atomic<bool> queued = false;
    plat::globalQueue().async([&] {
        slowTheExitOfThisThread();
        queued = true;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return queued.load(); }));

    // ... and a request still under way when the application goes.
    int port = 0;
    const int listener = silentListener(&port);
    ASSERT_GE(listener, 0);
    static plat::HttpClient* const waiting =
        new plat::HttpClient(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
    waiting->get(
        "never", {}, [](const plat::HttpResponse&, const QVariant&) {},
        [](const plat::HttpResponse&, const plat::HttpError&) {});
    ASSERT_TRUE(testsupport::waitUntil([&] { return ::accept(listener, nullptr, nullptr) >= 0; }));

    // ... and a file's download under way on the downloads' own thread.
    static auto* const file = new plat::FileDownload(QUrl(QStringLiteral("http://127.0.0.1:%1/file").arg(port)),
                                                     homePath() + "/Documents/download/file.bin", false);
    file->start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return ::accept(listener, nullptr, nullptr) >= 0; }));

    // ... and one under way whose owner is the application: it is destroyed
    // as the application tears down, after the shared pool went.
    auto* owned =
        new plat::FileDownload(QUrl(QStringLiteral("http://127.0.0.1:%1/owned").arg(port)),
                               homePath() + "/Documents/download/owned.bin", false, QCoreApplication::instance());
    owned->start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return ::accept(listener, nullptr, nullptr) >= 0; }));

    testsupport::tellPeerParent(QString::fromStdString("THREADS WHILE RUNNING: " + otherThreads()));
}

TEST_F(AppTeardownTest, NoThreadOfThePlatformOutlivesTheApplication)
{
    testsupport::PeerProcess peer;
    ASSERT_TRUE(peer.start(kPeer));
    // The check sees the platform's threads while the application lives.
    const QString running = peer.waitForReport("THREADS WHILE RUNNING:");
    EXPECT_TRUE(running.contains("net transport")) << running.toStdString();
    EXPECT_TRUE(running.contains("net downloads")) << running.toStdString();
    ASSERT_TRUE(peer.waitForExit());
    EXPECT_EQ(peer.exitCode(), 0) << peer.errors().toStdString();
    EXPECT_TRUE(peer.output().contains("[  PASSED  ] 1 test")) << peer.output().toStdString();
}
