#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

// One article of a topic list reply; every field may be missing.
struct ZXItem {
    std::optional<QString> msg_id;
    std::optional<QString> msg_title;
    std::optional<QString> msg_time;

    // A dictionary gives an item (its fields that are texts or numbers);
    // anything else gives none.
    static std::optional<ZXItem> fromJSON(const QVariant& value);
};

// A topic list reply: `result`, `desc` and `msglist` are all required, and
// every element of `msglist` must be a dictionary; a reply that lacks one
// of them gives no model.
struct ZXItemModel {
    int result = 0;
    QString desc;
    QList<ZXItem> msglist;

    static std::optional<ZXItemModel> fromJSON(const QVariant& reply);
};
