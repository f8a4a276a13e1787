// Entry: runs the application with vari_ziduAppDelegate as its delegate.
#include "app/shell/vari_ziduAppDelegate.h"

#include "platform/foundation/AppFolders.h"
#include "platform/foundation/InstanceLock.h"
#include "platform/ui/Application.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    // Without a display the app still runs, on Qt's offscreen platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        std::fprintf(stderr, "vari_zidu: no display found, running on Qt's offscreen platform\n");
    }
    // Two processes in one home would each rewrite the whole user defaults
    // and stores, the last writer winning: one runs, a second start ends.
    plat::InstanceLock instance(plat::AppFolders::library() + QStringLiteral("/vari_zidu.lock"));
    if (!instance.tryLock()) {
        std::fprintf(stderr, "vari_zidu: already running for the home %s (process %s); only one may run at a time\n",
                     qPrintable(plat::AppFolders::home()),
                     instance.holder().isEmpty() ? "unknown" : qPrintable(instance.holder()));
        return 1;
    }
    plat::Application app(argc, argv);
    QApplication::setApplicationName("vari_zidu");
    QApplication::setApplicationDisplayName("vari_zidu");
    vari_ziduAppDelegate delegate;
    vari_ziduAppDelegate::usePushServer();
    return app.run(&delegate);
}
