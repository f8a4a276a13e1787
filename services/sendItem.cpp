/*
 * Builds a delivery report row from a map, leaving the filling to `keyvaluefill::fill` and giving
 * only the pairs of key and member.
 */
#include "sendItem.h"

#include "KeyValueFill.h"

sendItem sendItem::fromDictionary(const QVariantMap& entry)
{
    // The names are plain strings, so the compiler will not notice a misspelt key.
    return keyvaluefill::fill<sendItem>(entry,
                                        {{"content", &sendItem::content},
                                         {"timestamp", &sendItem::timestamp},
                                         {"status", &sendItem::status},
                                         {"cnt", &sendItem::cnt},
                                         {"msg_id", &sendItem::msg_id},
                                         {"receiver", &sendItem::receiver}},
                                        "sendItem");
}
