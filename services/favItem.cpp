/*
 * Builds a favourite from a map by handing `keyvaluefill::fill` a table of keys and the members
 * they set.
 */
#include "favItem.h"

#include "KeyValueFill.h"

favItem favItem::fromDictionary(const QVariantMap& entry)
{
    // Each key is spelled like its member; a new field needs its own pair here.
    return keyvaluefill::fill<favItem>(entry,
                                       {{"content", &favItem::content},
                                        {"id", &favItem::id},
                                        {"favorite_at", &favItem::favorite_at},
                                        {"content_user_name", &favItem::content_user_name},
                                        {"content_user_id", &favItem::content_user_id},
                                        {"favorite_by", &favItem::favorite_by}},
                                       "favItem");
}
