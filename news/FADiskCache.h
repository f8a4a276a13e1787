#pragma once

#include <QString>
#include <QVariant>

// Replies kept on disk: one file a key (the MD5 of the key, lower-case hex)
// in Caches/FADiskCache, holding the parsed reply as a keyed archive.
// Entries never expire, but the folder is kept within maximumBytes(): after a
// store that goes past it, the entries written longest ago go first (the one
// just stored always stays). A file that cannot be read back counts as no
// entry. What stands in the way of a store (a folder where an entry belongs,
// a file where the folder does) is removed, with a log line: it is a cache.
class FADiskCache {
public:
    // 20 MB: some thousands of article pages and topic lists.
    static constexpr qint64 DefaultMaximumBytes = 20 * 1024 * 1024;
    static qint64 maximumBytes();
    static void setMaximumBytes(qint64 bytes);

    static QString defaultCachePath();
    // Nothing happens for no object or an empty key; a new store replaces
    // the key's file whole.
    static void storeObject(const QVariant& object, const QString& key);
    // Nothing (an invalid value) for an empty key, no file or a damaged one.
    static QVariant objectForKey(const QString& key);
    static void removeForKey(const QString& key);
    // The file a key is kept in.
    static QString pathForKey(const QString& key);
};
