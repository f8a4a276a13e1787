#include "platform/ui/HeldKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include <utility>

namespace plat {

namespace {

// More than a quick typist gets in while a window manager holds a click.
constexpr std::size_t kMostKeys = 64;

} // namespace

HeldKeys& HeldKeys::shared()
{
    static HeldKeys* const instance = new HeldKeys;
    return *instance;
}

void HeldKeys::hold()
{
    if (!std::exchange(watching_, true))
        qApp->installEventFilter(this);
    holding_ = true;
    keys_.clear();
}

void HeldKeys::stop()
{
    holding_ = false;
    keys_.clear();
}

bool HeldKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (!holding_)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
        // A key for a window whose focus nothing holds goes nowhere.
        if (watched->isWindowType() && !QApplication::focusWidget() && keys_.size() < kMostKeys)
            keys_.push_back(std::unique_ptr<QKeyEvent>(static_cast<QKeyEvent*>(event->clone())));
        break;
    case QEvent::MouseButtonRelease: // the press went to no input
    case QEvent::ApplicationDeactivate:
        stop();
        break;
    default:
        break;
    }
    return false;
}

void HeldKeys::deliverAfter(quint64 pressTime, QWidget* editor)
{
    if (!holding_)
        return;
    const std::vector<std::unique_ptr<QKeyEvent>> keys = std::exchange(keys_, {});
    stop();
    const QPointer<QWidget> target(editor);
    for (const std::unique_ptr<QKeyEvent>& key : keys) {
        if (!target || !target->hasFocus())
            return;
        if (key->timestamp() >= pressTime)
            QCoreApplication::sendEvent(target, key.get());
    }
}

} // namespace plat
