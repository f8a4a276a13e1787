/*
 * Reads the picture list reply and its entries through JSONModelReader. The list reader calls the
 * entry reader for each element, and one failed entry fails the whole list.
 */
#include "Imagelist.h"

#include "JSONModelReader.h"

std::optional<ImageItem> ImageItem::fromJSON(const QVariant& object, QString* error)
{
    JSONModelReader in(object, QStringLiteral("picture"));
    ImageItem item;
    item.msg_id = in.int32(QStringLiteral("msg_id"), JSONModelReader::Required);
    item.msg_title = in.text(QStringLiteral("msg_title"), JSONModelReader::Optional);
    item.msg_url = in.text(QStringLiteral("msg_url"), JSONModelReader::Optional);
    item.msg_image = in.text(QStringLiteral("msg_image"), JSONModelReader::Optional);
    return in.finish(item, error);
}

std::optional<Imagelist> Imagelist::fromJSON(const QVariant& reply, QString* error)
{
    JSONModelReader in(reply);
    Imagelist list;
    // Kept as received: a list is returned whatever number stands here, so judging it is left to
    // the caller.
    list.result = in.int32(QStringLiteral("result"), JSONModelReader::Required);
    list.desc = in.text(QStringLiteral("desc"), JSONModelReader::Optional);
    list.msglist = in.list<ImageItem>(QStringLiteral("msglist"), JSONModelReader::Required);
    return in.finish(list, error);
}
