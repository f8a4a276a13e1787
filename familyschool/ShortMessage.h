#pragma once

#include <QPointer>
#include <QString>

class QWidget;

namespace plat {
class ProgressHUD;
}

// The family-school screens' short outcome texts: the text alone in a
// rounded panel centred over the view (margin 10), gone after 1 s; it
// replaces the one still showing.
namespace shortmessage {
void show(QWidget* view, const QString& text);
// A spinner with a text over the view while a request runs ("加载中...");
// hide it with hideWaiting when the answer came.
QPointer<plat::ProgressHUD> showWaiting(QWidget* view, const QString& text);
void hideWaiting(const QPointer<plat::ProgressHUD>& hud);
} // namespace shortmessage
