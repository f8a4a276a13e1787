/*
 * Renames a damaged file to a numbered, timestamped copy in the same folder and finds such copies
 * again. Both public functions go through copiesOf, whose order by number gives the list its
 * sequence and the next copy its number.
 */
#include "platform/foundation/SetAside.h"

#include "platform/foundation/FoundationLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace plat {

namespace {

const QString kMarker = QStringLiteral(".broken-");

// The number of a copy of `fileName` named "<fileName>.broken-<n>-<time>",
// or 0 when `entry` is none (a companion, another file).
int copyNumber(const QString& fileName, const QString& entry)
{
    // The whole tail must match, so a companion, which carries its suffix after the time, is not
    // counted as a copy.
    static const QRegularExpression tail(QStringLiteral("^(\\d+)-\\d{8}T\\d{6}$"));
    if (!entry.startsWith(fileName + kMarker))
        return 0;
    const auto match = tail.match(entry.mid(fileName.size() + kMarker.size()));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

struct Copy {
    int number;
    QString path;
};

std::vector<Copy> copiesOf(const QString& path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    std::vector<Copy> copies;
    const QStringList entries =
        QDir(info.absolutePath()).entryList({name + kMarker + QLatin1Char('*')}, QDir::Files | QDir::Hidden);
    for (const QString& entry : entries) {
        if (const int number = copyNumber(name, entry); number > 0)
            copies.push_back({number, info.absolutePath() + QLatin1Char('/') + entry});
    }
    // Sorting by number puts copy 10 after copy 9, where the folder's order by name would put it
    // before.
    std::sort(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) { return a.number < b.number; });
    return copies;
}

} // namespace

QStringList setAsideCopiesOf(const QString& path)
{
    QStringList paths;
    for (const Copy& copy : copiesOf(path))
        paths << copy.path;
    return paths;
}

QString setAsideDamagedFile(const QString& path, const QString& why, const QStringList& companionSuffixes)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return {};
    const std::vector<Copy> earlier = copiesOf(path);
    // Counts on from the highest number, not from how many copies exist: with copies 1 and 4 left,
    // the next is 5.
    const int number = earlier.empty() ? 1 : earlier.back().number + 1;
    const QString aside = path + kMarker + QString::number(number) + QLatin1Char('-')
                          + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
    // The main file moves first; if that fails, the companions stay beside it.
    if (!QFile::rename(path, aside)) {
        qCWarning(lcPlatform).noquote() << "damaged file" << path << "(" << why << ") cannot be set aside";
        return {};
    }
    for (const QString& suffix : companionSuffixes) {
        // A companion that cannot move is only logged, as the main file has already gone and its
        // new path must still be returned.
        if (QFileInfo::exists(path + suffix) && !QFile::rename(path + suffix, aside + suffix))
            qCWarning(lcPlatform).noquote() << "companion" << path + suffix << "cannot be set aside";
    }
    qCWarning(lcPlatform).noquote() << "damaged file" << path << "(" << why << ") set aside as" << aside;
    return aside;
}

} // namespace plat
