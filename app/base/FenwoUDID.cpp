/*
 * Finds or creates one identifier and keeps it in the keychain, in the user defaults and in a row
 * of named pasteboard slots. A lookup tries the keychain, then the value cached in this process,
 * then the local record, and then the identifier most common among the slots; a fresh one is
 * generated only when none of these has any. The outcome goes to the cache and the keychain, so
 * that later lookups can stop early.
 */
#include "app/base/FenwoUDID.h"

#include "app/base/mavokeychain.h"

#include "platform/crypto/Digest.h"
#include "platform/crypto/Hex.h"
#include "platform/foundation/AppFolders.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Values.h"
#include "platform/keychain/Keychain.h"
#include "platform/keychain/Pasteboard.h"

#include <QMap>
#include <QRandomGenerator>
#include <QUuid>

// Serves both as the data type of a slot's record and as the prefix of the slot names, so changing
// it would cut off the records already written.
const QString FenwoUDID::kScheme = QStringLiteral("com.varizidu.fenwoudid");

namespace {

const QString kRecordKey = QStringLiteral("FenwoUDID");
const QString kAppUIDKey = QStringLiteral("FenwoUDID_appUID");
const QString kCreatedKey = QStringLiteral("FenwoUDID_createdTS");
const QString kSlotKey = QStringLiteral("FenwoUDID_slot");

// What this process found, as a launch keeps it. It is the home's: the
// keychain, the defaults and the slots it came from live there.
QString& processCache()
{
    // Set up once, on first use, together with the hook that empties it. The string is never
    // deleted, so the pointer held by the hook stays valid.
    static QString* const identifier = [] {
        auto* kept = new QString;
        plat::AppFolders::whenHomeMoves([kept] { kept->clear(); });
        return kept;
    }();
    return *identifier;
}

QString uuidText()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

QString FenwoUDID::slotName(int slot)
{
    return kScheme + QStringLiteral(".slot.") + QString::number(slot);
}

QString FenwoUDID::_generateFreshFenwoUDID()
{
    const QByteArray digest = plat::Digest::md5(uuidText().toUtf8());
    const quint32 random = QRandomGenerator::global()->generate();
    // The 16-byte digest gives 32 hex digits and the random number 8 more, zero-filled (255
    // becomes "000000ff"), so the result has 40 characters.
    return plat::Hex::encode(digest, plat::HexCase::Lower) + QStringLiteral("%1").arg(random, 8, 16, QLatin1Char('0'));
}

QVariantMap FenwoUDID::_getDictFromPasteboard(const plat::Pasteboard& pasteboard)
{
    const QByteArray data = pasteboard.dataForType(kScheme);
    // Missing data, unreadable data and a record that is not a dictionary all give the same empty
    // map.
    if (data.isEmpty())
        return {};
    bool ok = false;
    const QVariant record = plat::PropertyList::fromData(data, &ok);
    if (!ok || !plat::isDictionary(record))
        return {};
    return record.toMap();
}

void FenwoUDID::_setDict(const QVariantMap& dict, plat::Pasteboard& pasteboard)
{
    pasteboard.setData(plat::PropertyList::toData(dict, plat::PropertyList::Format::Binary), kScheme);
}

QString FenwoUDID::value()
{
    return valueWithError(nullptr);
}

QString FenwoUDID::valueWithError(QString*)
{
    // 1. The keychain comes first.
    mavokeychain keychain;
    const QString kept = keychain.myObjectForKey(plat::Keychain::ValueData).toString();
    if (!kept.isEmpty()) {
        // The keychain value replaces whatever was cached, so the two cannot drift apart.
        processCache() = kept;
        return kept;
    }
    // 2. Then what this process found before.
    if (!processCache().isEmpty())
        return processCache();

    // 3. Otherwise from the local record and the slots.
    plat::UserDefaults& defaults = plat::UserDefaults::standard();
    QString appUID = defaults.stringForKey(kAppUIDKey);
    if (appUID.isEmpty())
        appUID = uuidText();

    std::optional<QVariantMap> localDict;
    const QVariant stored = defaults.objectForKey(kRecordKey);
    if (plat::isDictionary(stored))
        localDict = stored.toMap();
    QString identifier = localDict ? plat::stringValue(localDict->value(kRecordKey)) : QString();
    QString mySlotName = localDict ? plat::stringValue(localDict->value(kSlotKey)) : QString();

    int availableSlot = -1;
    QMap<QString, int> counts;
    QStringList seenOrder;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const auto pasteboard = plat::Pasteboard::withName(slotName(slot), false);
        if (!pasteboard) {
            // Only the first free slot is remembered, whether its pasteboard is missing or its
            // record has no identifier.
            if (availableSlot < 0)
                availableSlot = slot;
            continue;
        }
        const QVariantMap record = _getDictFromPasteboard(*pasteboard);
        const QString slotIdentifier = plat::stringValue(record.value(kRecordKey));
        if (!slotIdentifier.isEmpty()) {
            if (!counts.contains(slotIdentifier))
                seenOrder.append(slotIdentifier);
            ++counts[slotIdentifier];
        } else if (availableSlot < 0) {
            availableSlot = slot;
        }
        // A slot that carries this app's own id overrides the slot name from the local record.
        if (plat::stringValue(record.value(kAppUIDKey)) == appUID)
            mySlotName = slotName(slot);
    }

    // The most frequent identifier; among equal counts the one seen first.
    QString mostFrequent;
    for (const QString& candidate : std::as_const(seenOrder)) {
        // The strict comparison keeps the earlier candidate on a tie: for slots holding A, B, B, A
        // both count 2 and A wins.
        if (mostFrequent.isEmpty() || counts.value(candidate) > counts.value(mostFrequent))
            mostFrequent = candidate;
    }

    bool saveLocal = false;
    if (identifier.isEmpty()) {
        // An identifier from the local record is never replaced by the slots' majority; the slots
        // are consulted only when the record gives none.
        identifier = mostFrequent.isEmpty() ? _generateFreshFenwoUDID() : mostFrequent;
        if (!localDict) {
            localDict = QVariantMap{{kRecordKey, identifier}, {kAppUIDKey, appUID}, {kCreatedKey, plat::now()}};
            saveLocal = true;
        }
    }

    // A slot is written only when this app has none yet, or when the first free slot is the very
    // one it had. With its own slot 3 still filled and slot 5 free, nothing is written.
    if (availableSlot >= 0 && (mySlotName.isEmpty() || slotName(availableSlot) == mySlotName)) {
        auto pasteboard = plat::Pasteboard::withName(slotName(availableSlot), true);
        if (pasteboard && localDict) {
            // The slot name goes in before the record is written out, so the pasteboard and the
            // local copy both carry it.
            localDict->insert(kSlotKey, slotName(availableSlot));
            saveLocal = true;
            if (!identifier.isEmpty())
                _setDict(*localDict, *pasteboard);
        }
    }

    if (localDict && saveLocal)
        defaults.setObject(*localDict, kRecordKey);

    processCache() = identifier;
    // With this stored, the next call can return at the first step without scanning the slots.
    keychain.mySetObject(identifier, plat::Keychain::ValueData);
    return processCache();
}

void FenwoUDID::resetProcessCacheForTesting()
{
    // Empties only the memory copy; the keychain, the defaults and the slots keep theirs, so the
    // next lookup may well return the same identifier.
    processCache().clear();
}
