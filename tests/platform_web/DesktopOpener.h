#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

// Takes the addresses the desktop would be asked to open (a handler for
// QDesktopServices::setUrlHandler).
class DesktopOpener : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};
