#include "platform/foundation/DesktopOpener.h"

#include "platform/foundation/DesktopApplications.h"
#include "platform/foundation/FoundationLog.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>

namespace plat {

namespace {

// The kind of what is opened: a file's by its content and name, an
// address's by its scheme.
QString kindOf(const QUrl& address)
{
    if (address.isLocalFile())
        return QMimeDatabase().mimeTypeForFile(address.toLocalFile()).name();
    return address.scheme().isEmpty() ? QString() : QStringLiteral("x-scheme-handler/") + address.scheme().toLower();
}

bool start(const QStringList& command)
{
    if (command.isEmpty())
        return false;
    QProcess process;
    process.setProgram(command.first());
    process.setArguments(command.mid(1));
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

} // namespace

void DesktopOpener::open(const QUrl& address, QObject*, std::function<void(bool taken)> answer)
{
    const QString kind = kindOf(address);
    const std::optional<DesktopApplications::Application> app = DesktopApplications::forType(kind);
    // The log names the kind and the application, never the address: an
    // address may carry a token.
    bool taken = false;
    if (!app) {
        qCInfo(lcPlatform).noquote() << "the desktop has no application for" << kind;
    } else {
        const QString target = address.isLocalFile() ? QFileInfo(address.toLocalFile()).absoluteFilePath()
                                                     : address.toString(QUrl::FullyEncoded);
        taken = start(DesktopApplications::commandFor(*app, target));
        if (taken)
            qCInfo(lcPlatform).noquote() << "handed a" << kind << "to" << app->id;
        else
            qCInfo(lcPlatform).noquote() << app->id << "could not be started for a" << kind;
    }
    if (answer)
        answer(taken);
}

} // namespace plat
