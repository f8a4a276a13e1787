#pragma once

#include <QString>

class QWidget;

// The family-school screens' short outcome texts: the text alone in a
// rounded panel centred over the view (margin 10), gone after 1 s; it
// replaces the one still showing.
namespace shortmessage {
void show(QWidget* view, const QString& text);
}
