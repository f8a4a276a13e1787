/*
 * Reads a `textItem` from JSON with all four texts required. No read is checked on its own;
 * `finish` gives the outcome for the whole entry.
 */
#include "textItem.h"

#include "JSONModelReader.h"

std::optional<textItem> textItem::fromJSON(const QVariant& entry, QString* error)
{
    JSONModelReader in(entry, QStringLiteral("textItem"));
    textItem item;
    item.dn = in.text(QStringLiteral("dn"), JSONModelReader::Required);
    item.isYd = in.text(QStringLiteral("isYd"), JSONModelReader::Required);
    item.number = in.text(QStringLiteral("number"), JSONModelReader::Required);
    item.relation = in.text(QStringLiteral("relation"), JSONModelReader::Required);
    return in.finish(item, error);
}
