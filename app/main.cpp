// Entry: runs the application with vari_ziduAppDelegate as its delegate.
#include "app/shell/vari_ziduAppDelegate.h"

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
    plat::Application app(argc, argv);
    QApplication::setApplicationName("vari_zidu");
    QApplication::setApplicationDisplayName("vari_zidu");
    vari_ziduAppDelegate delegate;
    return app.run(&delegate);
}
