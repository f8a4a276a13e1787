#include "platform/foundation/DesktopOpener.h"

#include "platform/foundation/FoundationLog.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>

namespace plat {

void DesktopOpener::open(const QUrl& address, QObject* context, std::function<void(bool taken)> answer)
{
    // Owned by the application, not the caller: a screen that closes must
    // not stop the hand-over it started.
    auto* process = new QProcess(QCoreApplication::instance());
    // xdg-open and the programs it runs print the address they were given
    // (with its query, where an app's token may travel) when they fail: what
    // they print is kept off the app's console.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    const QString target = address.isLocalFile() ? address.toLocalFile() : address.toString();
    // What the log may say of it: no query, fragment or user part.
    const QString named = address.isLocalFile()
                              ? target
                              : address.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    QPointer<QObject> guard(context);
    auto finish = [process, guard, named, answer = std::move(answer)](bool taken) {
        process->deleteLater();
        if (!taken)
            qCInfo(lcPlatform).noquote() << "the desktop has no application for" << named;
        if (guard && answer)
            answer(taken);
    };
    QObject::connect(process, &QProcess::finished, process, [finish](int code, QProcess::ExitStatus status) {
        finish(status == QProcess::NormalExit && code == 0);
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish(false);
    });
    process->start(QStringLiteral("xdg-open"), {target});
}

} // namespace plat
