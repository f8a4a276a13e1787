/*
 * Turns the JSON of a topic list into typed values. The list parser checks the outer dictionary
 * first and then gives each element of the list to the article parser. The two differ in
 * strictness: an article field that is missing is just left empty, while a faulty outer part
 * rejects the whole reply.
 */
#include "news/ZXItem.h"

#include "platform/foundation/Values.h"

namespace {

// A text field of a reply: a text as it is, a number as its digits.
std::optional<QString> textField(const QVariantMap& map, const QString& key)
{
    const QVariant value = map.value(key);
    if (plat::isText(value))
        return value.toString();
    if (plat::isNumber(value))
        return plat::stringValue(value);
    return std::nullopt;
}

} // namespace

std::optional<ZXItem> ZXItem::fromJSON(const QVariant& value)
{
    if (!plat::isDictionary(value))
        return std::nullopt;
    const QVariantMap map = value.toMap();
    return ZXItem{textField(map, QStringLiteral("msg_id")), textField(map, QStringLiteral("msg_title")),
                  textField(map, QStringLiteral("msg_time"))};
}

std::optional<ZXItemModel> ZXItemModel::fromJSON(const QVariant& reply)
{
    if (!plat::isDictionary(reply))
        return std::nullopt;
    const QVariantMap map = reply.toMap();
    const QVariant result = map.value(QStringLiteral("result"));
    const std::optional<QString> desc = textField(map, QStringLiteral("desc"));
    const QVariant list = map.value(QStringLiteral("msglist"));
    // A numeric desc passes too, as textField has already turned it into digits. An empty msglist
    // is valid and gives a model without articles.
    if (!(plat::isNumber(result) || plat::isText(result)) || !desc || !plat::isArray(list))
        return std::nullopt;
    ZXItemModel model;
    model.result = plat::intValue(result);
    model.desc = *desc;
    for (const QVariant& entry : list.toList()) {
        std::optional<ZXItem> item = ZXItem::fromJSON(entry);
        // One bad element discards the articles collected so far, so callers get a whole page or
        // none.
        if (!item)
            return std::nullopt;
        model.msglist.append(*item);
    }
    return model;
}
