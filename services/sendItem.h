#pragma once

#include <QString>
#include <QVariantMap>

// One recipient row of a sent family-school message's delivery report.
struct sendItem {
    QString content;
    QString timestamp;
    QString status;
    QString cnt;
    QString msg_id;
    QString receiver; // the recipient's name

    static sendItem fromDictionary(const QVariantMap& entry);
};
