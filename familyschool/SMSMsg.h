#pragma once

#include <QString>
#include <QVariantMap>

// One family-school message of a box listing. Every property is a text;
// a missing key or a JSON null leaves it empty.
struct SMSMsg {
    QString msg_id; // also the paging cursor of box listings
    QString content;
    QString timestamp;
    QString sendername;
    QString senderid; // from the reply's `sendUserId`
    QString msg_type;
    QString student_id;
    QString receiver; // receivers as a display text (sent messages)
    QString cnt;
    QString senderidd; // from the reply's `senderid`
    QString receviceid;
    QString weburl; // a web page attached to the message

    // The server names two keys crosswise: `sendUserId` is the sender's id
    // and `senderid` lands in senderidd.
    static SMSMsg fromDictionary(const QVariantMap& entry);
};
