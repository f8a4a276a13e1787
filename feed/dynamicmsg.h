#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

// One like of a feed item.
struct praisemsg {
    qint32 praiseuser_id = 0;
    QString sender_nickname;
};

// One comment of a feed item (the sender's id is a number here, a text in
// the item).
struct commentmsg {
    qint32 comment_id = 0;
    qint32 sender_id = 0;
    QString content;
    QString sender_nickname;
};

// One item of the class or personal feed as the list command answers it.
// Nothing of the feed is stored on the phone: every list is fetched anew.
struct dynamicmsg {
    qint32 dynid = 0;
    QString sender_id;
    QString sender_name;
    QString sender_nickname;
    QString content;
    QString audio_attachment; // comma-separated clip addresses
    QString image_attachment; // comma-separated picture addresses
    QString update_time;
    // Comma-separated length texts of the clips; only a text in the reply
    // is kept (a number there leaves the item without lengths).
    std::optional<QString> audio_lenth;
    QString video_lenth;
    QString user_avatar;
    QString type;
    QString sender_type;
    qint32 like_count = 0;
    qint32 reply_count = 0;
    qint32 like_flag = 0;
    QList<praisemsg> praiselist;
    QList<commentmsg> commentlist;

    // One item object of the reply; missing keys leave texts empty and
    // numbers 0, a null or a list where a text belongs reads as empty.
    static dynamicmsg fromReply(const QVariantMap& object);

    // Rebuilds `list` from a list reply: only a reply whose `result` reads as
    // 1 replaces the list (with the items of `dynamicList` in reply order);
    // any other reply leaves it exactly as it was. Answers whether it
    // replaced the list.
    static bool synmsg(const QVariant& reply, QList<dynamicmsg>& list);
};
