// One messaging kit driven line by line from its standard input, for
// scripts/kit-faults: it signs in on the local service, sends bursts, and
// reports what it sent and what its store received. Never run by CTest (a
// disabled test); the script starts it with its settings in the environment:
//   VZ_FAULT_CHAT   host:port of the kit's HTTP API
//   VZ_FAULT_BROKER port of the broker (or of the script's relay in front of it)
//   VZ_FAULT_LOGIN  the sign-in name ("4711", "limingjz")
//   VZ_FAULT_HOME   the app home to keep between runs (the store survives a restart)
//   VZ_FAULT_FULL_MS  (optional) every file write fails for that many milliseconds from
//                   the start, sign-in included, as on a full disk
// Commands, one a line:
//   send <count> <peer chat id> <tag> [<first>]
//                                       texts "<tag> <n>", n = first ... first+count-1
//                                       (first 0 when not given), handed at once
//   same <count> <peer chat id> <text>  the same text count times, handed at once
//   voice <count> <peer chat id> <tag> <bytes>
//                                       voice messages of <bytes> bytes each, handed at
//                                       once; file n begins with the line "<tag> <n> <bytes>"
//   counts                              "sent <ok> <failed>": the sends reported so far
//   report <tag>                        "sent <ok> <failed>", then "failed <text>" for every
//                                       message it reported failed whose text starts with
//                                       the tag, "ok <text>" for every one it reported sent,
//                                       "row <text>" for every received message
//                                       whose text starts with the tag, in the order
//                                       stored, "own <n>": its own messages whose text starts
//                                       with the tag stored as sent, then "end"; a voice
//                                       message counts as "<tag> <n>" when its file is whole
//   full <ms>                           every file write of this process fails for ms
//                                       milliseconds, as on a full disk
//   connects                            "connects <accepted> <refused with 4> <other refusals>"
//   delete <peer chat id>               deletes the chat with the peer as the chat list does;
//                                       "deleted" once done
//   signout                             signs the kit out (mid-burst, say); "signed out" once done
//   exit                                ends the process as a window close does: the sign-out
//                                       started, the process gone (status 0) before it is answered
//   quit
#include "app/base/DES3Util.h"
#include "imkit/VYImKit.h"
#include "imkit/messages/VYMessageText.h"
#include "imkit/messages/VYMessageVoice.h"
#include "imkit/store/MTDatabase.h"
#include "imkit/store/VYChatManager.h"
#include "imkit/util/SorelUtil.h"
#include "platform/foundation/AppFolders.h"
#include "tests/kitsupport/KitTestSupport.h"
#include "tests/support/FullDisk.h"
#include "tests/support/PeerProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <atomic>
#include <deque>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

using testsupport::waitUntil;

namespace {

std::mutex linesMutex;
std::deque<std::string> lines;
bool inputEnded = false;

// Each line read (and the end of the input) wakes the main thread's event
// loop with an empty posted call, so the driver sleeps while it waits: the
// fault script measures the wake-ups of an idle kit.
void wakeMainThread()
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
}

void readInput()
{
    std::string line;
    while (std::getline(std::cin, line)) {
        {
            std::lock_guard lock(linesMutex);
            lines.push_back(line);
        }
        wakeMainThread();
    }
    {
        std::lock_guard lock(linesMutex);
        inputEnded = true;
    }
    wakeMainThread();
}

// The next line of the input; empty once it ended.
std::string nextLine()
{
    for (;;) {
        {
            std::lock_guard lock(linesMutex);
            if (!lines.empty()) {
                std::string line = std::move(lines.front());
                lines.pop_front();
                return line;
            }
            if (inputEnded)
                return {};
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

void say(const QString& text)
{
    std::printf("%s\n", qPrintable(text));
    std::fflush(stdout);
}

// The voice file a sender hands: its first line names it, padded to `bytes`.
QString writeVoiceFile(const QString& tag, int n, int bytes)
{
    const QString name = QStringLiteral("upload/%1-%2.opus").arg(tag).arg(n);
    const QString path = SorelUtil::voicePathFromFileName(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QByteArray data = QStringLiteral("%1 %2 %3\n").arg(tag).arg(n).arg(bytes).toUtf8();
    data.append(QByteArray(std::max<qsizetype>(0, bytes - data.size()), 'v'));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return {};
    return name;
}

// What a message says for the report: a text's text; a received voice's first
// line "<tag> <n>" when its file is there whole, a sent one's from its name.
QString reportedText(const VYMessagePtr& message)
{
    if (const auto* text = dynamic_cast<const VYMessageText*>(message.get()))
        return text->messageText;
    const auto* voice = dynamic_cast<const VYMessageVoice*>(message.get());
    if (!voice)
        return {};
    if (message->mDirect == 1) {
        const QString base = QFileInfo(voice->fileName).completeBaseName();
        return base.left(base.lastIndexOf('-')) + ' ' + base.mid(base.lastIndexOf('-') + 1);
    }
    QFile file(voice->path);
    if (voice->path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    const QStringList head = QString::fromUtf8(data.left(data.indexOf('\n'))).split(' ');
    if (head.size() != 3 || head[2].toLongLong() != data.size())
        return {};
    return head[0] + ' ' + head[1];
}

} // namespace

class KitFaultDriver : public testsupport::AppTest {};

PEER_TEST_F(KitFaultDriver, Drive)
{
    const QString chat = qEnvironmentVariable("VZ_FAULT_CHAT");
    const int brokerPort = qEnvironmentVariableIntValue("VZ_FAULT_BROKER");
    const QString login = qEnvironmentVariable("VZ_FAULT_LOGIN");
    if (chat.isEmpty() || brokerPort <= 0 || login.isEmpty())
        GTEST_SKIP() << "run by scripts/kit-faults";
    if (const QString home = qEnvironmentVariable("VZ_FAULT_HOME"); !home.isEmpty())
        plat::AppFolders::setHome(home);
    if (const int fullMs = qEnvironmentVariableIntValue("VZ_FAULT_FULL_MS"); fullMs > 0) {
        auto* full = new testsupport::FullDisk;
        QTimer::singleShot(fullMs, QCoreApplication::instance(), [full] { delete full; });
    }

    VYImKit* kit = VYImKitInstance();
    auto listener = std::make_shared<RecordingListener>();
    auto connection = std::make_shared<RecordingConnectDelegate>();
    kit->addMessageListener(listener);
    kit->setHttpServerAddress(chat);
    kit->connectHost(QStringLiteral("127.0.0.1"), brokerPort, connection);
    QList<qint32> codes;
    kit->login(QStringLiteral("1023_") + login, DES3Util::encrypt(login), QStringLiteral("token"), false,
               [&](qint32 code) { codes.append(code); });
    ASSERT_TRUE(waitUntil([&] { return !codes.isEmpty(); }, 20000));
    ASSERT_EQ(codes.first(), 0);
    ASSERT_TRUE(waitUntil([&] { return connection->events().contains("connect 0"); }, 20000));
    say("ready");

    std::thread input(readInput);
    input.detach(); // blocked in a read of the input until the process ends
    for (;;) {
        const std::string line = nextLine();
        const QStringList words = QString::fromStdString(line).split(' ');
        const QString command = words.value(0);
        if (command == "quit" || line.empty())
            break;
        if ((command == "send" || command == "same") && words.size() >= 4) {
            const int count = words[1].toInt();
            const QString peer = words[2];
            const QString text = command == "send" ? words[3] : words.mid(3).join(' ');
            const int first = command == "send" ? words.value(4).toInt() : 0;
            for (int i = first; i < first + count; ++i)
                kit->sendeMessage(VYMessageText::initWithChatType(
                    0, peer, command == "send" ? QStringLiteral("%1 %2").arg(text).arg(i) : text));
            say(QStringLiteral("handed %1").arg(count));
        } else if (command == "voice" && words.size() >= 5) {
            const int count = words[1].toInt();
            for (int i = 0; i < count; ++i) {
                const QString name = writeVoiceFile(words[3], i, words[4].toInt());
                if (!name.isEmpty())
                    kit->sendeMessage(VYMessageVoice::initWithChatType(0, words[2], name, 1));
            }
            say(QStringLiteral("handed %1").arg(count));
        } else if (command == "connects") {
            const QStringList events = connection->events();
            const auto refusedOtherwise = std::count_if(events.cbegin(), events.cend(), [](const QString& event) {
                return event.startsWith("connect ") && event != "connect 0" && event != "connect 4";
            });
            say(QStringLiteral("connects %1 %2 %3")
                    .arg(events.count("connect 0"))
                    .arg(events.count("connect 4"))
                    .arg(refusedOtherwise));
        } else if (command == "delete" && words.size() >= 2) {
            std::atomic<bool> deleted = false;
            VYChatManagerInstance()->deleteConversation(words[1], 0, [&deleted] { deleted = true; });
            waitUntil([&] { return deleted.load(); }, 20000);
            say(deleted ? "deleted" : "not deleted");
        } else if (command == "signout") {
            std::atomic<bool> done = false;
            kit->logout([&done](qint32) { done = true; });
            // A store held busy is waited for up to a minute.
            waitUntil([&] { return done.load(); }, 90000);
            say(done ? "signed out" : "not signed out");
        } else if (command == "exit") {
            kit->logout(nullptr);
            std::fflush(stdout);
            std::_Exit(0);
        } else if (command == "counts") {
            const QStringList events = listener->events();
            say(QStringLiteral("sent %1 %2").arg(events.count("sent 1")).arg(events.count("sent 2")));
        } else if (command == "report" && words.size() >= 2) {
            const QString tag = words.mid(1).join(' ');
            const QStringList events = listener->events();
            say(QStringLiteral("sent %1 %2").arg(events.count("sent 1")).arg(events.count("sent 2")));
            for (const VYMessagePtr& message : listener->messages()) {
                const QString text = reportedText(message);
                if (message->mDirect == 1 && message->mStatus == 2 && text.startsWith(tag))
                    say(QStringLiteral("failed %1").arg(text));
                else if (message->mDirect == 1 && message->mStatus == 1 && text.startsWith(tag))
                    say(QStringLiteral("ok %1").arg(text));
            }
            const auto store = MTDatabase::instance();
            const QList<VYConversationPtr> conversations =
                store ? store->getConversations(1000, 0) : QList<VYConversationPtr>();
            // Every received row, oldest (first stored) first.
            int own = 0;
            for (const VYConversationPtr& conversation : conversations) {
                const QList<VYMessagePtr> messages =
                    store->getMessageByConversationId(conversation->dbConversationId(), 1000000, 0);
                for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
                    const QString text = reportedText(*it);
                    if (text.isEmpty() || !text.startsWith(tag))
                        continue;
                    if ((*it)->mDirect == 0)
                        say(QStringLiteral("row %1").arg(text));
                    else if ((*it)->mStatus == 1)
                        ++own;
                }
            }
            say(QStringLiteral("own %1").arg(own));
            say("end");
        } else if (command == "full" && words.size() >= 2) {
            auto* full = new testsupport::FullDisk;
            QTimer::singleShot(words[1].toInt(), QCoreApplication::instance(), [full] { delete full; });
            say("full");
        }
    }
    bool done = false;
    kit->logout([&](qint32) { done = true; });
    waitUntil([&] { return done; }, 20000);
}
