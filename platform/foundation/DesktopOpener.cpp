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
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    const QString target = address.isLocalFile() ? address.toLocalFile() : address.toString();
    QPointer<QObject> guard(context);
    auto finish = [process, guard, target, answer = std::move(answer)](bool taken) {
        process->deleteLater();
        if (!taken)
            qCInfo(lcPlatform).noquote() << "the desktop has no application for" << target;
        if (guard)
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
