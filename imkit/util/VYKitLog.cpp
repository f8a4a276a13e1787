#include "imkit/util/VYKitLog.h"

#include "imkit/ImkitLog.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/foundation/AppFolders.h"
#include "platform/foundation/DateFormatter.h"

#include <QDir>
#include <QFile>

#include <memory>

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
        if (!opened_) {
            opened_ = true;
            open();
        }
        if (file_)
            file_->write(line);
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
        file_ = std::move(file);
    }

    bool opened_ = false;
    std::unique_ptr<QFile> file_;
};

struct KitLog {
    plat::SerialQueue queue{QStringLiteral("kit.log")};
    LogFile file;
};

KitLog& kitLog()
{
    // Kept to the end of the process so that late lines still find it.
    static KitLog* log = new KitLog;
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
    qCInfo(lcImkit).noquote() << text;
    QByteArray line = VYKitLogTimePrefix(plat::now().toLocalTime()) + text.toUtf8() + '\n';
    KitLog& log = kitLog();
    log.queue.async([&log, line = std::move(line)] { log.file.write(line); });
}

void VYKitLogFlush()
{
    KitLog& log = kitLog();
    log.queue.sync([] {});
}
