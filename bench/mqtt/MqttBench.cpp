// QoS 1 publishing on loopback through the Debian mosquitto broker, started
// on a free port for the run: the kit's client (with the standard protocol
// name) beside mosquitto_pub and mosquitto_sub doing the same work, and at
// the end their ratios.
//
//   publish: 20000 QoS 1 messages of 100 bytes, timed until the last PUBACK
//            (the kit, connected: didPublish; mosquitto_pub -l: its exit,
//            which waits for the last acknowledgement, less the median time
//            of a run with one message, which is the tool's start-up,
//            connection and exit).
//   round trip: one QoS 1 message from publisher to subscriber through the
//            broker (the kit: one client subscribed to its own topic;
//            the tools: a line into mosquitto_pub -l until mosquitto_sub prints it).
//   burst:   10,000 QoS 1 messages handed at once, through the broker, until
//            the receiver has them all (the kit: stored in its store).
//   sender's store: 10,000 texts handed at once to the signed-in kit (the
//            tests' broker, which speaks the kit's protocol, acknowledging
//            them), and how long after the last acknowledgement reported
//            her store holds every state: her sign-out, asked then, ends once
//            it does.
//
// Needs the packages mosquitto and mosquitto-clients.
#include "imkit/MosquittoClient.h"
#include "imkit/VYImKit.h"
#include "imkit/messages/VYMessageText.h"
#include "imkit/store/MTDatabase.h"
#include "platform/foundation/AppFolders.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/MqttTestBroker.h"
#include "tests/support/ToolRun.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int kMessages = 20000;
constexpr int kPayloadBytes = 100;

testsupport::MosquittoProcess* broker = nullptr;
std::map<std::string, double> secondsPerMessage; // for the ratios

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class Counter : public MosquittoClientDelegate {
public:
    void didConnect(int32_t code) override
    {
        change([&] { connectCode = code; });
    }
    void didDisconnect(int32_t) override {}
    void didPublish(uint64_t) override
    {
        change([&] { ++published; });
    }
    void didReceiveMessage(const QByteArray&, const QString&) override
    {
        change([&] { ++received; });
    }
    void didSubscribe(uint64_t, const QList<int>&) override
    {
        change([&] { subscribed = true; });
    }

    bool waitFor(const std::function<bool()>& condition)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), condition);
    }
    long publishedNow()
    {
        std::lock_guard lock(mutex);
        return published;
    }
    long receivedNow()
    {
        std::lock_guard lock(mutex);
        return received;
    }

    std::mutex mutex;
    std::condition_variable changed;
    int connectCode = -1;
    long published = 0;
    long received = 0;
    bool subscribed = false;

private:
    void change(const std::function<void()>& update)
    {
        {
            std::lock_guard lock(mutex);
            update();
        }
        changed.notify_all();
    }
};

std::unique_ptr<MosquittoClient> connectKit(Counter& counter, const QString& id)
{
    auto client = std::make_unique<MosquittoClient>(id);
    client->setProtocolName("MQIsdp");
    client->setPort(broker->port());
    client->setDelegate(&counter);
    if (client->connectToHost("127.0.0.1") != 0 || !counter.waitFor([&] { return counter.connectCode == 0; }))
        return nullptr;
    return client;
}

QStringList toolArguments(const QString& id, const QString& topic)
{
    return {"-h", "127.0.0.1", "-p", QString::number(broker->port()), "-V", "mqttv31", "-q", "1", "-i",
            id,   "-t",        topic};
}

void record(benchmark::State& state, const std::string& name, double seconds, long messages)
{
    state.SetItemsProcessed(messages);
    if (messages > 0)
        secondsPerMessage[name] = seconds / double(messages);
}

void KitPublishQos1(benchmark::State& state)
{
    Counter counter;
    auto client = connectKit(counter, "bench-kit-pub");
    if (!client) {
        state.SkipWithError("the kit's client did not connect");
        return;
    }
    const QByteArray payload(kPayloadBytes, 'k');
    double total = 0;
    long messages = 0;
    for (auto _ : state) {
        const long target = counter.publishedNow() + kMessages;
        const auto start = Clock::now();
        for (int i = 0; i < kMessages; ++i)
            client->publishData(payload, "bench/publish", 1, false);
        if (!counter.waitFor([&] { return counter.published >= target; })) {
            state.SkipWithError("acknowledgements missing");
            return;
        }
        const double elapsed = secondsSince(start);
        state.SetIterationTime(elapsed);
        total += elapsed;
        messages += kMessages;
    }
    record(state, "publish/kit", total, messages);
    client->disconnect();
}
BENCHMARK(KitPublishQos1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// One run of mosquitto_pub -l over `lines`, from its start until it exits
// (after the last acknowledgement); a negative time when it failed.
double timeMosquittoPub(const QByteArray& lines)
{
    testsupport::ChildProcess pub;
    const auto start = Clock::now();
    if (!pub.start("mosquitto_pub", toolArguments("bench-tool-pub", "bench/publish") << "-l"))
        return -1;
    pub.write(lines);
    pub.closeInput();
    if (!pub.waitForExit(60000) || pub.exitCode() != 0)
        return -1;
    return secondsSince(start);
}

// The tool's time with its start-up, connection and exit taken out: the
// median of runs carrying one message is subtracted from each run carrying
// kMessages, so what is left is the time its messages took.
void MosquittoPubQos1(benchmark::State& state)
{
    const QByteArray line = QByteArray(kPayloadBytes, 'm') + '\n';
    std::vector<double> startups;
    for (int run = 0; run < 7; ++run)
        startups.push_back(timeMosquittoPub(line));
    std::sort(startups.begin(), startups.end());
    const double startup = startups[startups.size() / 2];
    if (startups.front() < 0) {
        state.SkipWithError("mosquitto_pub failed");
        return;
    }
    const QByteArray lines = line.repeated(kMessages);
    double total = 0;
    long messages = 0;
    for (auto _ : state) {
        const double whole = timeMosquittoPub(lines);
        if (whole < 0) {
            state.SkipWithError("mosquitto_pub failed");
            return;
        }
        const double elapsed = std::max(whole - startup, 1e-9);
        state.SetIterationTime(elapsed);
        total += elapsed;
        messages += kMessages;
    }
    state.counters["startup_ms"] = startup * 1e3;
    record(state, "publish/mosquitto_pub", total, messages);
}
BENCHMARK(MosquittoPubQos1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void KitRoundTripQos1(benchmark::State& state)
{
    Counter counter;
    auto client = connectKit(counter, "bench-kit-rt");
    if (!client) {
        state.SkipWithError("the kit's client did not connect");
        return;
    }
    client->subscribe("bench/rt/kit");
    if (!counter.waitFor([&] { return counter.subscribed; })) {
        state.SkipWithError("no SUBACK");
        return;
    }
    const QByteArray payload(kPayloadBytes, 'r');
    double total = 0;
    long messages = 0;
    for (auto _ : state) {
        const long target = counter.receivedNow() + 1;
        const auto start = Clock::now();
        client->publishData(payload, "bench/rt/kit", 1, false);
        if (!counter.waitFor([&] { return counter.received >= target; })) {
            state.SkipWithError("message did not come back");
            return;
        }
        const double elapsed = secondsSince(start);
        state.SetIterationTime(elapsed);
        total += elapsed;
        ++messages;
    }
    record(state, "round trip/kit", total, messages);
    client->disconnect();
}
BENCHMARK(KitRoundTripQos1)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1000);

bool readLine(testsupport::ChildProcess& process, QByteArray& line, int timeoutMs = 5000)
{
    if (!process.waitForLine(timeoutMs))
        return false;
    line = process.takeLine();
    return true;
}

// Drops the whole lines it printed so far; answers how many there were.
int skipLines(testsupport::ChildProcess& process)
{
    int lines = 0;
    while (!process.takeLine().isEmpty())
        ++lines;
    return lines;
}

void MosquittoPubSubRoundTripQos1(benchmark::State& state)
{
    testsupport::ChildProcess sub;
    testsupport::ChildProcess pub;
    if (!sub.start("mosquitto_sub", toolArguments("bench-tool-sub", "bench/rt/tool"))
        || !pub.start("mosquitto_pub", toolArguments("bench-tool-rt", "bench/rt/tool") << "-l")) {
        state.SkipWithError("mosquitto_sub or mosquitto_pub did not start");
        return;
    }
    // The subscription is in place once a line comes through.
    const QByteArray line = QByteArray(kPayloadBytes, 't') + '\n';
    QByteArray echoed;
    bool through = false;
    for (int attempt = 0; attempt < 50 && !through; ++attempt) {
        pub.write(line);
        through = readLine(sub, echoed, 100);
    }
    if (!through) {
        state.SkipWithError("nothing came through mosquitto_sub");
        return;
    }
    sub.collect(200);
    skipLines(sub);

    double total = 0;
    long messages = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        pub.write(line);
        if (!readLine(sub, echoed)) {
            state.SkipWithError("message did not come back");
            return;
        }
        const double elapsed = secondsSince(start);
        state.SetIterationTime(elapsed);
        total += elapsed;
        ++messages;
    }
    record(state, "round trip/mosquitto", total, messages);
    pub.closeInput();
    pub.waitForExit(5000);
    sub.terminate(5000);
}
BENCHMARK(MosquittoPubSubRoundTripQos1)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1000);

// Delivery of a burst: 10,000 QoS 1 messages handed at once by A, through
// mosquitto, until B has them all. The kit's B is the kit's whole receiving
// side (payloads read, stored in its store, listeners told, acknowledged
// after the store); its A is the kit's MQTT client publishing the packed
// messages (the connection manager's 0.5 s send tick left out). The tools:
// mosquitto_pub -l into a running mosquitto_sub -C. Both run in each
// iteration, one after the other, and the medians are compared.
class StoredCounter : public WendoImKitDelegate {
public:
    void recevieMessage(const VYMessagePtr&) override { ++stored; }
    long stored = 0; // main thread only
};

class Forwarder : public Counter {
public:
    MosquittoClient* client = nullptr;
    void didReceiveMessages(const QList<Received>& messages) override
    {
        QList<QByteArray> payloads;
        for (const Received& message : messages)
            payloads.append(message.payload);
        MosquittoClient* to = client;
        VYImKitInstance()->received(payloads, [to, messages] { to->acknowledge(messages); });
    }
};

constexpr int kBurst = 10000;

double runKitBurst(MosquittoClient& sender, StoredCounter& counter, int round)
{
    std::vector<QByteArray> payloads;
    payloads.reserve(kBurst);
    for (int i = 0; i < kBurst; ++i) {
        auto text = VYMessageText::initWithChatType(0, "B", QStringLiteral("好 %1 %2").arg(round).arg(i));
        text->fromid = "A";
        QVariantList array{1};
        payloads.push_back(text->pickerToMutableArray(array));
    }
    const long target = counter.stored + kBurst;
    const auto start = Clock::now();
    for (const QByteArray& payload : payloads)
        sender.publishData(payload, "u/m/B/A", 1, false);
    const auto deadline = start + std::chrono::seconds(120);
    while (counter.stored < target && Clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return counter.stored >= target ? secondsSince(start) : -1;
}

double runToolBurst(int round)
{
    testsupport::ChildProcess sub;
    testsupport::ChildProcess pub;
    if (!sub.start("mosquitto_sub", toolArguments(QStringLiteral("bench-burst-sub-%1").arg(round), "bench/burst")
                                        << "-C" << QString::number(kBurst + 1))
        || !pub.start("mosquitto_pub", toolArguments("bench-burst-pub", "bench/burst") << "-l"))
        return -1;
    // One line first: through once the subscription is in place.
    QByteArray echoed;
    bool through = false;
    for (int attempt = 0; attempt < 50 && !through; ++attempt) {
        pub.write("ready\n");
        through = readLine(sub, echoed, 100);
    }
    if (!through) {
        std::fprintf(stderr, "burst: no line through mosquitto_sub\n");
        return -1;
    }
    pub.closeInput();
    pub.waitForExit(5000);
    // Only the first line counted so far; ready lines that came later count too.
    sub.collect();
    const int seen = 1 + skipLines(sub);
    testsupport::ChildProcess burst;
    const QByteArray lines = (QByteArray(kPayloadBytes, 'b') + '\n').repeated(kBurst + 1 - seen);
    const auto start = Clock::now();
    if (!burst.start("mosquitto_pub", toolArguments("bench-burst-pub", "bench/burst") << "-l"))
        return -1;
    // Written and read in turns: the burst is larger than a pipe holds in
    // both directions.
    burst.write(lines);
    burst.closeInput();
    const auto deadline = start + std::chrono::seconds(120);
    while (sub.isRunning() && Clock::now() < deadline) {
        burst.collect(); // writes what its input still lacks
        sub.collect(1);
    }
    if (sub.isRunning() || sub.exitCode() != 0) {
        std::fprintf(stderr, "burst: mosquitto_sub did not end well (%d)\n", sub.exitCode());
        return -1;
    }
    const double elapsed = secondsSince(start);
    burst.waitForExit(5000);
    return elapsed;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BurstDeliveredAndStored(benchmark::State& state)
{
    QTemporaryDir home;
    plat::AppFolders::setHome(home.path());
    MTDatabase::initDatabaseWithName("MQTTIMbench");
    auto listener = std::make_shared<StoredCounter>();
    VYImKitInstance()->addMessageListener(listener);

    Forwarder receiver;
    auto b = std::make_unique<MosquittoClient>("bench-kit-b");
    b->setProtocolName("MQIsdp");
    b->setPort(broker->port());
    b->setDeferredAcknowledgement(true);
    receiver.client = b.get();
    b->setDelegate(&receiver);
    Counter senderCounter;
    auto a = connectKit(senderCounter, "bench-kit-a");
    if (!a || b->connectToHost("127.0.0.1") != 0 || !receiver.waitFor([&] { return receiver.connectCode == 0; })) {
        state.SkipWithError("the kit's clients did not connect");
        return;
    }
    b->subscribe("u/m/B/A");
    if (!receiver.waitFor([&] { return receiver.subscribed; })) {
        state.SkipWithError("no SUBACK");
        return;
    }
    std::vector<double> kit;
    std::vector<double> tools;
    int round = 0;
    for (auto _ : state) {
        const double kitSeconds = runKitBurst(*a, *listener, round);
        const double toolSeconds = runToolBurst(round);
        ++round;
        if (kitSeconds < 0 || toolSeconds < 0) {
            state.SkipWithError(kitSeconds < 0 ? "the kit's burst did not arrive whole" : "the tools' burst failed");
            return;
        }
        kit.push_back(kitSeconds);
        tools.push_back(toolSeconds);
        state.SetIterationTime(kitSeconds);
    }
    state.counters["kit_s"] = median(kit);
    state.counters["tools_s"] = median(tools);
    state.counters["kit_over_tools"] = median(kit) / median(tools);
    secondsPerMessage["burst/kit"] = median(kit) / kBurst;
    secondsPerMessage["burst/tools"] = median(tools) / kBurst;
    a->disconnect();
    b->disconnect();
    VYImKitInstance()->removeMessageListener(listener);
    MTDatabase::destroy();
}
BENCHMARK(BurstDeliveredAndStored)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The sender's kit through its whole sending side: signed in over the
// kit's HTTP API (a stand-in), connected to the tests' broker, 10,000 texts
// handed at once, each stored as being sent, published, acknowledged,
// reported and stored as sent.
class SendCounter : public WendoImKitDelegate {
public:
    void completionSendMessage(const VYMessagePtr& message) override { sent += message->mStatus == 1; }
    long sent = 0; // main thread only
};

class ConnectCounter : public WendoImKitConnectDelegate {
public:
    void didConnect(qint32 code) override { accepted += code == 0; }
    void didDisConnect(qint32) override {}
    int accepted = 0; // main thread only
};

bool runEventsUntil(const std::function<bool()>& condition, int seconds)
{
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (!condition() && Clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return condition();
}

std::vector<double> storeLags;

void SenderStoreAfterABurst(benchmark::State& state)
{
    QTemporaryDir home;
    plat::AppFolders::setHome(home.path());
    testsupport::HttpStandIn server;
    server.onPath("/ClientAPI/gettime", testsupport::StandInReply::json("{}"));
    server.onPath("/ClientAPI/cancellationuserinfo", testsupport::StandInReply::json(R"({"result":0})"));
    server.onPath("/ClientAPI/checkuserpwd",
                  testsupport::StandInReply::json(
                      R"({"result":0,"userid":7,"identification":"p7","prefix":"p","sessionid":"s1"})"));
    testsupport::MqttTestBroker kitBroker;
    VYImKit* kit = VYImKitInstance();
    kit->setHttpServerAddress(QStringLiteral("127.0.0.1:%1").arg(server.port()));
    auto connections = std::make_shared<ConnectCounter>();
    kit->connectHost("127.0.0.1", kitBroker.port(), connections);
    auto sends = std::make_shared<SendCounter>();
    kit->addMessageListener(sends);
    std::vector<double> acknowledged;
    int round = 0;
    for (auto _ : state) {
        int code = -1;
        const int accepted = connections->accepted;
        kit->login("1023_7", "secret", "token", false, [&](qint32 answer) { code = answer; });
        if (!runEventsUntil([&] { return code == 0 && connections->accepted > accepted; }, 30)) {
            state.SkipWithError("the kit did not sign in");
            return;
        }
        const long target = sends->sent + kBurst;
        const auto start = Clock::now();
        for (int i = 0; i < kBurst; ++i)
            kit->sendeMessage(VYMessageText::initWithChatType(0, "8", QStringLiteral("好 %1 %2").arg(round).arg(i)));
        if (!runEventsUntil([&] { return sends->sent >= target; }, 120)) {
            state.SkipWithError("not every text was acknowledged");
            return;
        }
        const auto lastAcknowledged = Clock::now();
        bool signedOut = false;
        kit->logout([&](qint32) { signedOut = true; });
        if (!runEventsUntil([&] { return signedOut; }, 120)) {
            state.SkipWithError("the sign-out did not end");
            return;
        }
        acknowledged.push_back(std::chrono::duration<double>(lastAcknowledged - start).count());
        storeLags.push_back(secondsSince(lastAcknowledged));
        state.SetIterationTime(acknowledged.back());
        ++round;
    }
    state.counters["acknowledged_s"] = median(acknowledged);
    state.counters["store_lag_s"] = median(storeLags);
    kit->removeMessageListener(sends);
}
BENCHMARK(SenderStoreAfterABurst)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Each figure beside its reference: what it should stay within.
void printRatio(const char* what, const std::string& kit, const std::string& tool, const char* reference)
{
    if (!secondsPerMessage.count(kit) || !secondsPerMessage.count(tool))
        return;
    const double kitSeconds = secondsPerMessage[kit];
    const double toolSeconds = secondsPerMessage[tool];
    std::printf("%-11s kit %9.1f us/message, mosquitto %9.1f us/message, kit time / mosquitto time = %.2f%s\n", what,
                kitSeconds * 1e6, toolSeconds * 1e6, kitSeconds / toolSeconds, reference);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (testsupport::MosquittoProcess::executable().isEmpty()
        || QStandardPaths::findExecutable("mosquitto_pub").isEmpty()
        || QStandardPaths::findExecutable("mosquitto_sub").isEmpty()) {
        std::fprintf(stderr, "bench_mqtt needs the packages mosquitto and mosquitto-clients\n");
        return 1;
    }
    testsupport::MosquittoProcess mosquitto;
    // A burst handed at once outruns any subscriber for a moment: the broker
    // queues it whole instead of dropping beyond its default 1,000.
    mosquitto.setExtraConfiguration("max_queued_messages 0\nset_tcp_nodelay true\n");
    QString error;
    if (!mosquitto.start(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    broker = &mosquitto;
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n");
    printRatio("publish", "publish/kit", "publish/mosquitto_pub", "");
    printRatio("round trip", "round trip/kit", "round trip/mosquitto", "");
    printRatio("burst", "burst/kit", "burst/tools", " (reference: at most 1.2)");
    if (!storeLags.empty())
        std::printf(
            "sender's store after a %d burst: %.2f s behind the last acknowledgement (reference: at most 3 s)\n",
            kBurst, median(storeLags));
    benchmark::Shutdown();
    return 0;
}
