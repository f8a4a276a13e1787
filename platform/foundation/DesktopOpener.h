#pragma once

#include <QObject>
#include <QUrl>

#include <functional>

namespace plat {

// Hands a file (or any address) to the desktop's application for its kind
// (DesktopApplications) and answers whether one took it: true once that
// application was started, on its own (detached: its later life and exit
// change nothing); false when the desktop has none for the kind or it could
// not be started. The answer comes at once, on the calling thread (the
// caller's `context` is alive then). The file's name is handed over as one argument,
// never through a shell; nothing the application prints reaches the app's
// own output.
class DesktopOpener {
public:
    static void open(const QUrl& address, QObject* context, std::function<void(bool taken)> answer);
};

} // namespace plat
