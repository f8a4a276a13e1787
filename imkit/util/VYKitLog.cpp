#include "imkit/util/VYKitLog.h"

#include "imkit/ImkitLog.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/foundation/AppFolders.h"
#include "platform/foundation/DateFormatter.h"

#include <QDir>
#include <QFile>

#include <limits>
#include <memory>
#include <mutex>

namespace {

constexpr int kLogFiles = 31;

QString logPath(const QString& folder, int number)
{
    return QStringLiteral("%1/application-%2.log").arg(folder).arg(number);
}

// Lives on the logging queue only.
class LogFile {
public:
    void write(const QByteArray& line)
    {
        if (line.isEmpty())
            return;
        if (!opened_) {
            opened_ = true;
            open();
        }
        if (file_)
            file_->write(line);
    }

    bool isOpen() const { return file_ != nullptr; }

    // The next line opens (and rotates) the files in the home of that time.
    void close()
    {
        file_.reset();
        opened_ = false;
    }

private:
    void open()
    {
        const QString folder = plat::AppFolders::documents();
        QFile::remove(logPath(folder, kLogFiles - 1));
        for (int i = kLogFiles - 2; i >= 0; --i) {
            if (QFile::exists(logPath(folder, i)))
                QFile::rename(logPath(folder, i), logPath(folder, i + 1));
        }
        auto file = std::make_unique<QFile>(logPath(folder, 0));
        if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
            qCWarning(lcImkit) << "kit log file cannot be opened:" << file->errorString();
            return;
        }
        file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file_ = std::move(file);
    }

    bool opened_ = false;
    std::unique_ptr<QFile> file_;
};

// Lines wait in `pending` until the logging queue writes them: a burst of
// lines becomes one task and one write, not one of each per line.
struct KitLog {
    plat::SerialQueue queue{QStringLiteral("kit.log")};
    LogFile file; // on the queue only

    std::mutex mutex; // guards what follows
    QByteArray pending;
    bool writeQueued = false;
    // The time stamp of the last second logged: local time is worked out
    // once a second, not for every line.
    qint64 stampSecond = std::numeric_limits<qint64>::min();
    QByteArray stamp;

    void appendStamp(const QDateTime& now)
    {
        const qint64 ms = now.toMSecsSinceEpoch();
        const qint64 second = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
        if (second != stampSecond) {
            stampSecond = second;
            stamp = VYKitLogTimePrefix(QDateTime::fromMSecsSinceEpoch(second * 1000).toLocalTime());
        }
        const int milliseconds = static_cast<int>(ms - second * 1000);
        const qsizetype at = pending.size() + stamp.size() - 4; // "nnn " ends the stamp
        pending += stamp;
        pending[at] = char('0' + milliseconds / 100);
        pending[at + 1] = char('0' + milliseconds / 10 % 10);
        pending[at + 2] = char('0' + milliseconds % 10);
    }

    // On the queue: the lines waiting so far, in one write.
    void writePending()
    {
        QByteArray lines;
        {
            std::lock_guard lock(mutex);
            lines.swap(pending);
            writeQueued = false;
        }
        file.write(lines);
    }

    // The log is a file of the app's home: lines logged before the home
    // moved end in the file they were logged to (when it is open), later
    // ones start the files of the new home.
    void followHome()
    {
        queue.sync([this] {
            if (file.isOpen())
                writePending();
            file.close();
        });
    }
};

KitLog& kitLog()
{
    // Kept to the end of the process so that late lines still find it.
    static KitLog* log = [] {
        auto* made = new KitLog;
        plat::AppFolders::whenHomeMoves([made] { made->followHome(); });
        return made;
    }();
    return *log;
}

} // namespace

QByteArray VYKitLogTimePrefix(const QDateTime& localTime)
{
    const QTime time = localTime.time();
    return localTime.toString(QStringLiteral("yyyy-MM-dd HH:mm")).toLatin1() + QByteArray(":")
           + QByteArray::number(time.second()).rightJustified(2, ' ') + QByteArray(".")
           + QByteArray::number(time.msec()).rightJustified(3, '0') + QByteArray(" ");
}

void VYKitLog(const QString& text)
{
    qCDebug(lcImkit).noquote() << text;
    const QByteArray body = text.toUtf8();
    const QDateTime now = plat::now();
    KitLog& log = kitLog();
    {
        std::lock_guard lock(log.mutex);
        log.appendStamp(now);
        log.pending += body;
        log.pending += '\n';
        if (log.writeQueued)
            return;
        log.writeQueued = true;
    }
    log.queue.async([&log] { log.writePending(); });
}

void VYKitLogFlush()
{
    KitLog& log = kitLog();
    log.queue.sync([] {});
}
