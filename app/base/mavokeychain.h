#pragma once

#include <QVariant>
#include <QVariantMap>

#include <optional>

// The keychain generic-password item that keeps the device identifier
// across launches. Its value (the identifier as text) sits in keychainData
// under plat::Keychain::ValueData.
class mavokeychain {
public:
    // The generic attribute that finds the item (12 bytes).
    static const QByteArray kGenericAttribute;

    // Builds the query and loads the item: when found, its attributes and
    // its value; when there is none, the default attributes; after any other
    // answer of the keychain, nothing (keychainData stays nil).
    mavokeychain();

    // The value of keychainData under `key` (nil when there is none).
    QVariant myObjectForKey(const QString& key) const;

    // A nil value is ignored; a value that differs from the kept one is kept
    // and the item written. Nothing happens while keychainData is nil.
    void mySetObject(const QVariant& value, const QString& key);

    // The default label, description, account, service and comment.
    void resetKeychainItem();

    // keychainData as an item: generic attribute and class added, the value
    // text turned into UTF-8 data.
    QVariantMap dictionaryToSecItemFormat(const QVariantMap& dictionary) const;

    // Found attributes completed with the item's value (as text) when it can
    // be read; unchanged otherwise.
    QVariantMap secItemFormatToDictionary(const QVariantMap& attributes) const;

    // Adds the item when the query finds none; otherwise replaces the found
    // item's value and attributes with keychainData's.
    void writeToKeychain();

    std::optional<QVariantMap> keychainData;
    QVariantMap genericPasswordQuery;
};
