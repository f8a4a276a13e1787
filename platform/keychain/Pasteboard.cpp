/*
 * Passes the general string straight to Qt's clipboard, and keeps each named pasteboard as a
 * binary property list that maps types to data. An object holds only its name: its reads and
 * writes go back to the file, so two objects of one name see the same content. One mutex
 * serializes this file work for all names within the process.
 */
#include "platform/keychain/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>

#include "platform/foundation/AppFolders.h"
#include "platform/foundation/FoundationLog.h"
#include "platform/foundation/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QUrl>
#include <QVariantMap>

namespace plat {

QString Pasteboard::generalString()
{
    return QGuiApplication::clipboard()->text();
}

void Pasteboard::setGeneralString(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
}

namespace {
// Not recursive: a method that holds it must not call another that takes it, such as dataForType()
// from setData(), or the thread deadlocks.
QMutex& pasteboardLock()
{
    static QMutex mutex;
    return mutex;
}

// The content of a pasteboard file: type -> data. A missing or unreadable
// file reads as empty.
QVariantMap readContent(const QString& path)
{
    bool ok = false;
    const QVariant content = PropertyList::read(path, &ok);
    if (!ok || content.typeId() != QMetaType::QVariantMap)
        return {};
    return content.toMap();
}
} // namespace

QString Pasteboard::pathFor(const QString& name)
{
    // Any name maps to one safe file name.
    const QString fileName = QString::fromLatin1(QUrl::toPercentEncoding(name, "._-"));
    // The name a/b becomes a%2Fb.plist, so a slash does not lead into another folder.
    return AppFolders::library() + QStringLiteral("/Pasteboards/") + fileName + QStringLiteral(".plist");
}

Pasteboard::Pasteboard(const QString& name) : name_(name) {}

std::optional<Pasteboard> Pasteboard::withName(const QString& name, bool create)
{
    if (name.isEmpty())
        return std::nullopt;
    QMutexLocker locker(&pasteboardLock());
    const QString path = pathFor(name);
    if (!QFileInfo::exists(path)) {
        if (!create)
            return std::nullopt;
        QDir().mkpath(QFileInfo(path).absolutePath());
        // The empty dictionary marks the pasteboard as existing, so a later call without create
        // finds it.
        if (!PropertyList::write(path, QVariantMap(), PropertyList::Format::Binary)) {
            qCWarning(lcPlatform) << "pasteboard cannot be created:" << name;
            return std::nullopt;
        }
    }
    return Pasteboard(name);
}

bool Pasteboard::remove(const QString& name)
{
    QMutexLocker locker(&pasteboardLock());
    return QFile::remove(pathFor(name));
}

QByteArray Pasteboard::dataForType(const QString& type) const
{
    QMutexLocker locker(&pasteboardLock());
    return readContent(pathFor(name_)).value(type).toByteArray();
}

bool Pasteboard::setData(const QByteArray& data, const QString& type)
{
    QMutexLocker locker(&pasteboardLock());
    const QString path = pathFor(name_);
    // The whole dictionary is read and rewritten under one lock, so other types keep their data
    // when two threads store at once.
    QVariantMap content = readContent(path);
    content.insert(type, data);
    QDir().mkpath(QFileInfo(path).absolutePath());
    return PropertyList::write(path, content, PropertyList::Format::Binary);
}

} // namespace plat
