#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

// One picture of the content server's picture list.
struct ImageItem {
    int msg_id = 0; // required
    QString msg_title;
    QString msg_url;
    QString msg_image;

    static std::optional<ImageItem> fromJSON(const QVariant& object, QString* error = nullptr);
};

// The content server's picture list ("cms/client/getimagelist/"): a reply
// without `result` or `msglist`, or with an entry without `msg_id`, gives
// no list.
struct Imagelist {
    int result = 0; // required
    QString desc;
    QList<ImageItem> msglist; // required

    static std::optional<Imagelist> fromJSON(const QVariant& reply, QString* error = nullptr);
};
