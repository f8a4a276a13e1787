/*
 * Keeps an ordered list of text pairs together with a hash from each key to its position. The list
 * serves reads by position and the hash serves lookups by key. Both are filled only in the
 * constructor, which fromBundle() also goes through, so they stay in step.
 */
#include "emoji/EmojiTable.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Values.h"

EmojiTable::EmojiTable(const Entries& entries)
{
    for (const auto& entry : entries) {
        if (index_.contains(entry.first))
            continue;
        // The size before the append is the position the entry is about to take; swapping these
        // two lines would make each index one too high.
        index_.insert(entry.first, entries_.size());
        entries_.append(entry);
    }
}

EmojiTable EmojiTable::fromBundle(const QString& name)
{
    const QString path = plat::Bundle::pathForResource(name, QStringLiteral("plist"));
    if (path.isEmpty())
        return {};
    Entries entries;
    for (const auto& [key, value] : plat::PropertyList::readDictionaryEntries(path)) {
        if (plat::isText(value))
            entries.append({key, value.toString()});
    }
    return EmojiTable(entries);
}

QString EmojiTable::value(const QString& key) const
{
    const auto it = index_.constFind(key);
    // Null means the key is absent, so callers can tell it from an entry whose text is empty but
    // not null.
    return it == index_.constEnd() ? QString() : entries_.at(*it).second;
}

QStringList EmojiTable::keys() const
{
    QStringList out;
    out.reserve(entries_.size());
    for (const auto& entry : entries_)
        out.append(entry.first);
    return out;
}

QStringList EmojiTable::values() const
{
    QStringList out;
    out.reserve(entries_.size());
    for (const auto& entry : entries_)
        out.append(entry.second);
    return out;
}
