#pragma once

#include <QObject>
#include <QUrl>

#include <functional>

namespace plat {

// Hands a file (or any address) to the desktop's application for its kind,
// through xdg-open, and answers on the main thread whether one took it:
// xdg-open exits with a failure when the desktop has none ("no method
// available"), or may not be installed at all. xdg-open can stay until the
// application it started closes, so the answer may come late; it is dropped
// when `context` went meanwhile (or not given). What xdg-open prints is
// dropped, and the log names the address without its query or fragment: an
// address handed on may carry a token.
class DesktopOpener {
public:
    static void open(const QUrl& address, QObject* context, std::function<void(bool taken)> answer);
};

} // namespace plat
