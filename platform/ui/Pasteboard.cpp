/*
 * Passes text straight to and from the system clipboard through QApplication and keeps no copy of
 * its own.
 */
#include "platform/ui/Pasteboard.h"

#include <QApplication>
#include <QClipboard>

namespace plat {

Pasteboard& Pasteboard::generalPasteboard()
{
    static Pasteboard* const instance = new Pasteboard;
    return *instance;
}

QString Pasteboard::string() const
{
    return QApplication::clipboard()->text();
}

void Pasteboard::setString(const QString& text)
{
    QApplication::clipboard()->setText(text);
}

} // namespace plat
