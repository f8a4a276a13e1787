/*
 * Maps a file's server address to a path on the phone and to the icon and size text of its row.
 * localName() takes the address's last component, shortens it with fittedName() and then tests it
 * with isPlainName(); localPath() joins it to downloadFolder(). An empty string means "no usable
 * name" along that path, and isDownloaded() tests for it before it looks at the disk.
 */
#include "netdisk/NetDiskFiles.h"

#include "app/base/globinfo.h"

#include "platform/foundation/AppFolders.h"
#include "platform/foundation/Values.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace netdiskfiles {

bool isPlainName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0))
           && name.toUtf8().size() <= kMostNameBytes;
}

QString fittedName(const QString& name)
{
    if (name.toUtf8().size() <= kMostNameBytes)
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // An "extension" as long as a name is none: then the whole is cut.
    const QString extension = dot > 0 && name.size() - dot <= 16 ? name.mid(dot) : QString();
    QString stem = name.left(name.size() - extension.size());
    // The limit counts UTF-8 bytes, while chop() removes UTF-16 units, so the size is measured
    // again after each cut. 100 Chinese characters of three bytes and ".doc" make 304 bytes: room
    // is 251, the stem stops at 83 characters (249 bytes), and the name has 253.
    const qsizetype room = kMostNameBytes - extension.toUtf8().size();
    while (!stem.isEmpty() && stem.toUtf8().size() > room) {
        stem.chop(1);
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1); // never half of a character made of two units
    }
    return stem + extension;
}

QString downloadFolder()
{
    // The user's name comes from the server: a name that is no plain folder
    // name must not lead out of the download folder.
    QString user = globinfo::getInstance().name();
    user.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    user.remove(QChar(0));
    // This test comes after the NUL is removed, since a name such as "." NUL "." only then becomes
    // "..".
    if (user == QLatin1String(".") || user == QLatin1String(".."))
        user = QStringLiteral("_");
    return plat::AppFolders::documents() + QStringLiteral("/download/") + user;
}

QString localName(const QString& fileUrl)
{
    // path() leaves out the query, and decoding comes before the split, so "a%2Fb.pdf" gives
    // "b.pdf". An invalid address is split as it stands.
    const QUrl url(fileUrl);
    QString path = url.isValid() ? url.path(QUrl::FullyDecoded) : fileUrl;
    if (path.endsWith(QLatin1Char('/')))
        return {}; // the address names a folder, not a file
    const QString name = fittedName(path.section(QLatin1Char('/'), -1));
    return isPlainName(name) ? name : QString();
}

QString localPath(const QString& fileUrl)
{
    const QString name = localName(fileUrl);
    return name.isEmpty() ? QString() : downloadFolder() + QLatin1Char('/') + name;
}

bool isDownloaded(const QString& fileUrl)
{
    const QString path = localPath(fileUrl);
    return !path.isEmpty() && QFileInfo(path).isFile();
}

QFileInfoList downloadedFiles()
{
    return QDir(downloadFolder()).entryInfoList(QDir::Files, QDir::Time);
}

QString iconName(const QString& fileUrl)
{
    // Endings are compared without a dot against the whole address, and the first match wins.
    // "docx" needs its own entry because it does not end in "doc".
    static const QList<std::pair<QStringList, QString>> icons{
        {{QStringLiteral("png"), QStringLiteral("jpg")}, QStringLiteral("wangpan_pic")},
        {{QStringLiteral("zip")}, QStringLiteral("wangpan_unknow")},
        {{QStringLiteral("doc"), QStringLiteral("docx")}, QStringLiteral("wangpan_word")},
        {{QStringLiteral("mp3")}, QStringLiteral("wangpan_music")},
        {{QStringLiteral("txt")}, QStringLiteral("wangpan_txt")},
        {{QStringLiteral("pdf")}, QStringLiteral("wangpan_pdf")},
        {{QStringLiteral("ppt")}, QStringLiteral("wangpan_ppt")},
        {{QStringLiteral("mp4")}, QStringLiteral("wangpan_video")},
    };
    for (const auto& [endings, icon] : icons) {
        for (const QString& ending : endings) {
            if (fileUrl.endsWith(ending, Qt::CaseSensitive))
                return icon;
        }
    }
    return {};
}

QString sizeText(const QVariant& fileSize)
{
    const qint64 bytes = plat::longLongValue(fileSize);
    // A file of a few bytes is not "0k".
    if (bytes > 0 && bytes < 1000)
        return QStringLiteral("1");
    // Division rounds down: 2999 gives "2", while zero and negative counts give "0".
    return QString::number(std::max<qint64>(0, bytes) / 1000);
}

} // namespace netdiskfiles
