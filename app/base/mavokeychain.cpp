/*
 * Keeps one generic-password item as an in-memory map and mirrors it to the keychain. Construction
 * looks the item up in two steps, attributes first and then the value, and fills keychainData;
 * myObjectForKey() reads that map alone. A change goes into the map first, then the whole map is
 * written back, as an update when the query still finds the item and as an add otherwise. While
 * keychainData is unset after a failed lookup, mySetObject() and writeToKeychain() do nothing.
 */
#include "app/base/mavokeychain.h"

#include "app/base/AppLog.h"
#include "app/base/TextBytes.h"

#include "platform/keychain/Keychain.h"

using plat::Keychain;

const QByteArray mavokeychain::kGenericAttribute = QByteArrayLiteral("com.varizidu");

mavokeychain::mavokeychain()
{
    // Asks for the attributes without the value; secItemFormatToDictionary() fetches that in a
    // second lookup. The limit of one makes the answer a single map, which toMap() below needs.
    genericPasswordQuery = {
        {Keychain::Class, Keychain::GenericPassword},
        {Keychain::Generic, kGenericAttribute},
        {Keychain::MatchLimit, Keychain::MatchLimitOne},
        {Keychain::ReturnAttributes, true},
    };
    QVariant attributes;
    const int status = Keychain::defaultKeychain().copyMatching(genericPasswordQuery, &attributes);
    if (status == Keychain::Success) {
        keychainData = secItemFormatToDictionary(attributes.toMap());
    } else if (status == Keychain::ItemNotFound) {
        // Fills the map only; the item reaches the keychain with the first mySetObject() that
        // changes something.
        resetKeychainItem();
    } else {
        qCWarning(lcApp) << "keychain lookup failed with status" << status;
    }
}

QVariant mavokeychain::myObjectForKey(const QString& key) const
{
    return keychainData ? keychainData->value(key) : QVariant();
}

void mavokeychain::mySetObject(const QVariant& value, const QString& key)
{
    if (!value.isValid() || !keychainData)
        return;
    // Setting an equal value again costs no keychain write.
    if (keychainData->value(key) == value)
        return;
    keychainData->insert(key, value);
    writeToKeychain();
}

void mavokeychain::resetKeychainItem()
{
    if (!keychainData)
        keychainData = QVariantMap();
    keychainData->insert(Keychain::Label, QStringLiteral("Item label"));
    keychainData->insert(Keychain::Description, QStringLiteral("Item description"));
    keychainData->insert(Keychain::Account, QStringLiteral("Account"));
    keychainData->insert(Keychain::Service, QStringLiteral("Service"));
    keychainData->insert(Keychain::Comment, QStringLiteral("Your comment here."));
}

QVariantMap mavokeychain::dictionaryToSecItemFormat(const QVariantMap& dictionary) const
{
    QVariantMap item = dictionary;
    item.insert(Keychain::Generic, kGenericAttribute);
    item.insert(Keychain::Class, Keychain::GenericPassword);
    if (item.contains(Keychain::ValueData))
        item.insert(Keychain::ValueData, item.value(Keychain::ValueData).toString().toUtf8());
    return item;
}

QVariantMap mavokeychain::secItemFormatToDictionary(const QVariantMap& attributes) const
{
    // The attributes just found become the query, so this lookup aims at that same item.
    QVariantMap query = attributes;
    query.insert(Keychain::ReturnData, true);
    query.insert(Keychain::Class, Keychain::GenericPassword);
    QVariant data;
    if (Keychain::defaultKeychain().copyMatching(query, &data) != Keychain::Success)
        return attributes;
    QVariantMap dictionary = attributes;
    const QString text = utf8TextOrNil(data.toByteArray());
    // Bytes that give no text add no ValueData here, so the map keeps just the attributes.
    if (!text.isNull())
        dictionary.insert(Keychain::ValueData, text);
    return dictionary;
}

void mavokeychain::writeToKeychain()
{
    if (!keychainData)
        return;
    Keychain keychain = Keychain::defaultKeychain();
    const QVariantMap item = dictionaryToSecItemFormat(*keychainData);
    int status = keychain.copyMatching(genericPasswordQuery);
    if (status == Keychain::Success) {
        // The item is there but its value could not be read: put ours in.
        QVariantMap changes = item;
        // The class belongs to the query that picks the item, not to the changes.
        changes.remove(Keychain::Class);
        status = keychain.update(genericPasswordQuery, changes);
    } else {
        status = keychain.add(item);
    }
    if (status != Keychain::Success)
        qCWarning(lcApp) << "keychain write failed with status" << status;
}
