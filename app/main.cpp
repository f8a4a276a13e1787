// Entry: runs the application loop with vari_ziduAppDelegate as its delegate.
#include "vari_ziduAppDelegate.h"

#include <QApplication>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    // Without a display the app still runs, on Qt's offscreen platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        std::fprintf(stderr, "vari_zidu: no display found, running on Qt's offscreen platform\n");
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("vari_zidu");
    vari_ziduAppDelegate delegate;
    if (!delegate.didFinishLaunchingWithOptions({}))
        return 1;
    return app.exec();
}
