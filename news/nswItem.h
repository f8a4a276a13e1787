#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

// One entry of a pushed news record: its picture, title, page and summary.
struct MessageItem {
    QString fileurl;
    QString title;
    QString weburl;
    QString summary;

    // Only the four keys above are read; others are logged and dropped.
    static MessageItem fromDictionary(const QVariantMap& entry);
};

// One record of the pushed-news history. `msgtype` chooses the card: "1"
// one article, "2" a group of articles, "3" a text notice, "4" a picture.
struct nswItem {
    QString newsId;
    QString msgtype;
    QString create_date;
    QVariantList messageList; // entry dictionaries, as received

    // A history entry; values are read as their "%@" text.
    static nswItem fromDictionary(const QVariantMap& entry);
    // The records of a reply's `list` in reply order (none without one);
    // entries that are not objects are left out.
    static QList<nswItem> listFromReply(const QVariant& reply);

    // The entries as records, in order; entries that are not objects read
    // as empty ones so that indexes keep matching the card's buttons.
    QList<MessageItem> messageItems() const;
};
