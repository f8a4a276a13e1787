#pragma once

#include <QMutex>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace plat {

// The app's user defaults: one property-list file of keys and values,
// written (atomically) whenever a value changes, read back at start.
// Meant for the main thread, but safe to read from any thread.
class UserDefaults {
public:
    // The app's defaults, <Library>/Preferences/vari_zidu.plist under the
    // app's home: when the home moves (AppFolders::setHome), they are read
    // from the new home's file from then on.
    static UserDefaults& standard();

    explicit UserDefaults(const QString& plistPath);

    // nil when the key is absent.
    QVariant objectForKey(const QString& key) const;
    // The text under `key` (a number reads as its description); a null
    // QString when the key is absent or holds something else.
    QString stringForKey(const QString& key) const;

    // Stores a value that has a property-list form (texts, numbers, dates,
    // data and dictionaries or arrays of them); a nil value removes the key.
    // Anything else is refused with a log line and changes nothing.
    void setObject(const QVariant& value, const QString& key);
    void removeObjectForKey(const QString& key);

    // Writes the values to the file; true when the file holds them.
    bool synchronize();

    QString path() const;

private:
    // Reads the values of the file at `path` (held lock).
    void loadLocked(const QString& path);
    bool writeLocked();

    mutable QMutex mutex_;
    QString path_;
    QVariantMap values_;
    bool dirty_ = false;
};

} // namespace plat
