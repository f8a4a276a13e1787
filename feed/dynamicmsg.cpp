/*
 * Turns the decoded answer of the feed's list command into dynamicmsg items. synmsg checks the
 * result first, then hands each entry of dynamicList to fromReply, which reads the fields through
 * textOf, intOf and listOf. textOf and listOf absorb missing or wrongly typed values, so one odd
 * field costs its own value and not the whole item.
 */
#include "feed/dynamicmsg.h"

#include "platform/foundation/Values.h"

namespace {

QString textOf(const QVariantMap& object, const QString& key)
{
    const QVariant value = object.value(key);
    // Only texts and numbers carry a text; a null, a list or an object
    // must not stop the item from being read.
    if (plat::isText(value) || plat::isNumber(value))
        return plat::stringValue(value);
    return QString();
}

qint32 intOf(const QVariantMap& object, const QString& key)
{
    return plat::intValue(object.value(key));
}

QVariantList listOf(const QVariantMap& object, const QString& key)
{
    const QVariant value = object.value(key);
    // A value that is not an array counts as an empty list, so the callers' loops simply do not
    // run.
    return plat::isArray(value) ? value.toList() : QVariantList();
}

} // namespace

dynamicmsg dynamicmsg::fromReply(const QVariantMap& object)
{
    dynamicmsg item;
    item.dynid = intOf(object, QStringLiteral("id"));
    item.sender_id = textOf(object, QStringLiteral("sender_id"));
    item.sender_name = textOf(object, QStringLiteral("sender_name"));
    item.sender_nickname = textOf(object, QStringLiteral("sender_nickname"));
    item.content = textOf(object, QStringLiteral("content"));
    item.audio_attachment = textOf(object, QStringLiteral("audio_attachment"));
    item.image_attachment = textOf(object, QStringLiteral("image_attachment"));
    item.update_time = textOf(object, QStringLiteral("update_time"));
    // Read without textOf, which would turn a number into text: 12 sent as a number leaves
    // audio_lenth unset, while "12" sent as text is kept.
    const QVariant lengths = object.value(QStringLiteral("audio_length"));
    if (plat::isText(lengths))
        item.audio_lenth = lengths.toString();
    item.video_lenth = textOf(object, QStringLiteral("video_lentgh"));
    item.user_avatar = textOf(object, QStringLiteral("user_avatar"));
    item.type = textOf(object, QStringLiteral("type"));
    item.sender_type = textOf(object, QStringLiteral("sender_type"));
    item.like_count = intOf(object, QStringLiteral("like_count"));
    item.reply_count = intOf(object, QStringLiteral("reply_count"));
    item.like_flag = intOf(object, QStringLiteral("like_flag"));

    const QVariantList praises = listOf(object, QStringLiteral("praiseList"));
    // Room for at least five likes. reserve changes only the capacity, so two entries still give a
    // list of size two.
    item.praiselist.reserve(qMax<qsizetype>(5, praises.size()));
    for (const QVariant& entry : praises) {
        // An entry that is not an object becomes an empty map and is still appended, as a like
        // with id 0 and no name.
        const QVariantMap map = entry.toMap();
        item.praiselist.append(
            {intOf(map, QStringLiteral("praiseuser_id")), textOf(map, QStringLiteral("sender_nickname"))});
    }
    const QVariantList comments = listOf(object, QStringLiteral("commentList"));
    item.commentlist.reserve(qMax<qsizetype>(5, comments.size()));
    for (const QVariant& entry : comments) {
        const QVariantMap map = entry.toMap();
        item.commentlist.append({intOf(map, QStringLiteral("comment_id")), intOf(map, QStringLiteral("sender_id")),
                                 textOf(map, QStringLiteral("content")),
                                 textOf(map, QStringLiteral("sender_nickname"))});
    }
    return item;
}

bool dynamicmsg::synmsg(const QVariant& reply, QList<dynamicmsg>& list)
{
    if (plat::intValue(plat::valueForKey(reply, QStringLiteral("result"))) != 1)
        return false;
    // From here the old items are gone: a reply with result 1 but no dynamicList array leaves the
    // list empty and still answers true.
    list.clear();
    for (const QVariant& entry : listOf(reply.toMap(), QStringLiteral("dynamicList")))
        list.append(fromReply(entry.toMap()));
    return true;
}
