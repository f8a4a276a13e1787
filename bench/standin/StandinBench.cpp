// QoS 1 bursts from the kit through the local service (tools/standin: its kit
// HTTP API, its broker front, mosquitto), with the front keeping every
// acknowledged message through a kill of mosquitto (its journal and a save
// now and then) beside the same service started with --no-ack-journal, one
// after the other in one run:
//
//   online:  10,000 messages handed at once by the teacher's kit to a
//            parent's kit that is connected, until the sender has every
//            acknowledgement and the receiver has stored them all;
//   absent:  10,000 and then 20,000 to parents who are not connected, until
//            the sender has every acknowledgement (the broker keeps them
//            queued: its saves grow with what it holds).
//
// Each kit runs in a process of its own (this program started again with
// --kit). Each round measures both services, the one measured first taking
// turns. Prints the medians in seconds and microseconds a message, the ratios
// beside their goals (online with the journal at most 1.5 times without it;
// absent 20,000 at most 2.5 times 10,000) and the load average.
//
// Needs python3 and mosquitto. Run build/bench/standin/bench_standin [rounds] (3).
#include "app/base/DES3Util.h"
#include "imkit/VYImKit.h"
#include "imkit/messages/VYMessageText.h"
#include "platform/foundation/AppFolders.h"
#include "tests/support/ToolRun.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// --- one kit, driven line by line ----------------------------------------------
//   send <count> <peer chat id>   hands count texts at once; "acknowledged <failed>" once
//                                 every one is reported sent or failed
//   expect <count>                "stored" once count more messages were received
// The end of the input signs the kit out and ends the process.

class Counts : public WendoImKitDelegate {
public:
    void completionSendMessage(const VYMessagePtr& message) override { ++(message->mStatus == 1 ? sent : failed); }
    void recevieMessage(const VYMessagePtr&) override { ++received; }
    std::atomic<long> sent{0}, failed{0}, received{0};
};

class Connected : public WendoImKitConnectDelegate {
public:
    void didConnect(qint32 code) override
    {
        if (code == 0)
            connected = true;
    }
    void didDisConnect(qint32) override {}
    std::atomic<bool> connected{false};
};

void say(const QByteArray& text)
{
    std::printf("%s\n", text.constData());
    std::fflush(stdout);
}

int runKit()
{
    const QString login = qEnvironmentVariable("BENCH_LOGIN");
    plat::AppFolders::setHome(qEnvironmentVariable("BENCH_HOME"));
    VYImKit* kit = VYImKitInstance();
    auto counts = std::make_shared<Counts>();
    auto connected = std::make_shared<Connected>();
    kit->addMessageListener(counts);
    kit->setHttpServerAddress(qEnvironmentVariable("BENCH_CHAT"));
    kit->connectHost(QStringLiteral("127.0.0.1"), qEnvironmentVariableIntValue("BENCH_BROKER"), connected);
    kit->login(QStringLiteral("1023_") + login, DES3Util::encrypt(login), QStringLiteral("token"), false,
               [](qint32 code) {
                   if (code != 0) {
                       std::fprintf(stderr, "sign-in refused (%d)\n", code);
                       std::exit(1);
                   }
               });

    long sentTarget = -1;
    long receivedTarget = -1;
    bool announced = false;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (!announced && connected->connected) {
            announced = true;
            say("ready");
        }
        if (sentTarget >= 0 && counts->sent + counts->failed >= sentTarget) {
            say(QByteArray("acknowledged ") + QByteArray::number(counts->failed.load()));
            sentTarget = -1;
        }
        if (receivedTarget >= 0 && counts->received >= receivedTarget) {
            say("stored");
            receivedTarget = -1;
        }
    });
    check.start(2);

    QByteArray pending;
    QSocketNotifier readable(STDIN_FILENO, QSocketNotifier::Read);
    auto command = [&](const QByteArray& line) {
        const QList<QByteArray> words = line.split(' ');
        if (words[0] == "send" && words.size() == 3) {
            const long count = words[1].toLong();
            sentTarget = counts->sent + counts->failed + count;
            for (long i = 0; i < count; ++i)
                kit->sendeMessage(
                    VYMessageText::initWithChatType(0, QString::fromUtf8(words[2]), QStringLiteral("好 %1").arg(i)));
        } else if (words[0] == "expect" && words.size() == 2) {
            receivedTarget = counts->received + words[1].toLong();
        }
    };
    QObject::connect(&readable, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) { // the input ended: sign out and stop
            readable.setEnabled(false);
            kit->logout([](qint32) { QCoreApplication::quit(); });
            QTimer::singleShot(10000, [] { QCoreApplication::quit(); });
            return;
        }
        pending.append(buffer, got);
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1))
            command(pending.left(end).trimmed());
    });
    return QCoreApplication::exec();
}

// --- the run ----------------------------------------------------------------------

constexpr int kOnline = 10000;
constexpr int kAbsent = 10000;
constexpr int kAbsentLarge = 20000;

// A process spoken to line by line.
class Child {
public:
    // `environment`: "NAME=value" entries beside this process's own. Its
    // errors go to the file `errors`, or to this process's own.
    bool start(const QString& program, const QStringList& arguments, const QStringList& environment,
               const QString& errors = {})
    {
        testsupport::ChildSetup setup;
        setup.environment = environment;
        if (errors.isEmpty()) {
            setup.errorsToTestLog = true;
            return process.start(program, arguments, setup);
        }
        // Into a file through the shell: the child keeps writing there
        // while nobody reads it.
        return process.start(QStringLiteral("sh"),
                             QStringList{"-c", R"(exec "$@" 2>"$0")", errors, program} + arguments, setup);
    }
    // The next line that starts with `prefix`; empty if the process ended first or after the timeout.
    QByteArray expect(const char* prefix, int timeoutMs = 600000)
    {
        QElapsedTimer timer;
        timer.start();
        bool ended = false;
        while (timer.elapsed() < timeoutMs) {
            for (QByteArray line; !(line = process.takeLine()).isEmpty();)
                if (line.trimmed().startsWith(prefix))
                    return line.trimmed();
            if (ended)
                return {};
            if (!process.waitForLine(100) && !process.isRunning()) {
                process.collect(); // what it wrote before it ended
                ended = true;
            }
        }
        return {};
    }
    void say(const QByteArray& line) { process.write(line + '\n'); }
    void stop()
    {
        process.closeInput();
        if (!process.waitForExit(30000))
            process.kill();
    }
    testsupport::ChildProcess process;
};

struct Figures {
    double online = -1;     // seconds until acknowledged and stored
    double onlineAcks = -1; // seconds until acknowledged
    double absent = -1;
    double absentLarge = -1;
    int saves = 0; // of mosquitto's whole database, in the run (the last one at its exit)
};

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).section(' ', 0, 2) : QString();
}

double secondsOf(QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e9;
}

bool measure(bool journal, Figures& figures)
{
    QTemporaryDir work;
    Child service;
    QStringList arguments{QStringLiteral(VZ_SOURCE_DIR "/tools/standin/service.py"), "--state-dir",
                          work.filePath("state"), "--reset", "--stop-on-eof"};
    if (!journal)
        arguments << "--no-ack-journal";
    if (!service.start(QStringLiteral("python3"), arguments, {}, work.filePath("service.log")))
        return false;
    const QByteArray ready = service.expect("standin ready ", 60000);
    if (ready.isEmpty()) {
        std::fprintf(stderr, "the local service did not start\n");
        return false;
    }
    const QJsonObject addresses = QJsonDocument::fromJson(ready.mid(14)).object();
    const QUrl chat(addresses.value("chat").toString());
    const QUrl brokerUrl(addresses.value("broker").toString());
    const QStringList environment{QStringLiteral("BENCH_CHAT=%1:%2").arg(chat.host()).arg(chat.port()),
                                  QStringLiteral("BENCH_BROKER=%1").arg(brokerUrl.port()),
                                  QStringLiteral("QT_QPA_PLATFORM=offscreen")};

    auto kit = [&](Child& child, const char* login) {
        const QStringList own =
            environment
            + QStringList{QStringLiteral("BENCH_LOGIN=") + login, QStringLiteral("BENCH_HOME=") + work.filePath(login)};
        return child.start(QCoreApplication::applicationFilePath(), {"--kit"}, own) && !child.expect("ready").isEmpty();
    };
    Child teacher;
    Child parent;
    if (!kit(teacher, "4711") || !kit(parent, "limingjz")) {
        std::fprintf(stderr, "a kit did not connect\n");
        return false;
    }

    QElapsedTimer timer;
    parent.say(QByteArray("expect ") + QByteArray::number(kOnline));
    timer.start();
    teacher.say(QByteArray("send ") + QByteArray::number(kOnline) + " 1023_5001");
    const QByteArray acks = teacher.expect("acknowledged");
    figures.onlineAcks = secondsOf(timer);
    const QByteArray stored = parent.expect("stored");
    figures.online = secondsOf(timer);
    // zhangyujz and chenxijz never connect: the broker keeps what they are sent.
    timer.start();
    teacher.say(QByteArray("send ") + QByteArray::number(kAbsent) + " 1023_5002");
    const QByteArray absent = teacher.expect("acknowledged");
    figures.absent = secondsOf(timer);
    timer.start();
    teacher.say(QByteArray("send ") + QByteArray::number(kAbsentLarge) + " 1023_5003");
    const QByteArray absentLarge = teacher.expect("acknowledged");
    figures.absentLarge = secondsOf(timer);

    teacher.stop();
    parent.stop();
    service.stop();
    QFile log(work.filePath("state/broker/mosquitto.log"));
    if (log.open(QIODevice::ReadOnly))
        figures.saves = int(log.readAll().count("Saving in-memory database"));
    // Every message acknowledged, none failed ("acknowledged 0").
    const bool whole =
        acks == "acknowledged 0" && !stored.isEmpty() && absent == "acknowledged 0" && absentLarge == "acknowledged 0";
    if (!whole) {
        work.setAutoRemove(false);
        std::fprintf(stderr, "a burst did not come through whole (see %s)\n", qPrintable(work.filePath("service.log")));
    }
    return whole;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The median of one figure over the rounds.
double medianOf(const std::vector<Figures>& rounds, double Figures::*figure)
{
    std::vector<double> values;
    for (const Figures& round : rounds)
        values.push_back(round.*figure);
    return median(values);
}

void row(const char* what, int messages, double journal, double without)
{
    std::printf("| %s | %d | %.2f | %.0f | %.2f | %.0f | %.2f |\n", what, messages, journal, journal / messages * 1e6,
                without, without / messages * 1e6, journal / without);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--kit") == 0)
        return runKit();
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    const QString loadBefore = loadAverage();
    std::vector<Figures> journal(rounds);
    std::vector<Figures> without(rounds);
    for (int round = 0; round < rounds; ++round) {
        const bool journalFirst = round % 2 == 0;
        if (!measure(journalFirst, journalFirst ? journal[round] : without[round])
            || !measure(!journalFirst, journalFirst ? without[round] : journal[round]))
            return 1;
    }
    const QString loadAfter = loadAverage();

    auto figures = [&](double Figures::*figure) {
        return std::pair{medianOf(journal, figure), medianOf(without, figure)};
    };
    const auto [online, onlineWithout] = figures(&Figures::online);
    const auto [onlineAcks, onlineAcksWithout] = figures(&Figures::onlineAcks);
    const auto [absent, absentWithout] = figures(&Figures::absent);
    const auto [absentLarge, absentLargeWithout] = figures(&Figures::absentLarge);
    std::vector<double> growth;
    for (const Figures& round : journal)
        growth.push_back(round.absentLarge / round.absent);

    std::printf("medians of %d rounds\n", rounds);
    std::printf("| burst | messages | journal s | µs/message | no journal s | µs/message | journal / none |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    row("online, acknowledged and stored", kOnline, online, onlineWithout);
    row("online, acknowledged", kOnline, onlineAcks, onlineAcksWithout);
    row("absent, acknowledged", kAbsent, absent, absentWithout);
    row("absent, acknowledged", kAbsentLarge, absentLarge, absentLargeWithout);
    std::printf("\nonline with the journal / without: %.2f (goal at most 1.5)\n", online / onlineWithout);
    std::printf("absent 20,000 / 10,000 with the journal: %.2f (goal at most 2.5); without: %.2f\n", median(growth),
                absentLargeWithout / absentWithout);
    std::printf("saves of mosquitto's database for %d messages: %d with the journal, %d without (first round)\n",
                kOnline + kAbsent + kAbsentLarge, journal[0].saves, without[0].saves);
    std::printf("load average before: %s, after: %s\n", qPrintable(loadBefore), qPrintable(loadAfter));
    return 0;
}
