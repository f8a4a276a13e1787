#pragma once

#include <QString>
#include <QVariantMap>

namespace plat {
class Pasteboard;
}

// The device identifier: 40 lower-case hex digits, made once on a device and
// kept in the keychain, in user defaults ("FenwoUDID") and in one of 100
// named pasteboard slots that other apps of the same scheme share.
class FenwoUDID {
public:
    // The scheme: the pasteboard type of a slot's record and the stem of the
    // slot names ("<scheme>.slot.<n>").
    static const QString kScheme;
    static constexpr int kSlotCount = 100;

    // The identifier (never empty).
    static QString value();
    // The same; no error is ever reported, so `error` is left alone.
    static QString valueWithError(QString* error);

    // A new identifier: the MD5 of a new UUID's text as 32 lower-case hex
    // digits, then a random 32-bit number as 8 lower-case hex digits.
    static QString _generateFreshFenwoUDID();

    // The record kept in a slot; empty when there is none or it cannot be
    // read as a dictionary.
    static QVariantMap _getDictFromPasteboard(const plat::Pasteboard& pasteboard);
    static void _setDict(const QVariantMap& dict, plat::Pasteboard& pasteboard);

    static QString slotName(int slot);

    // Forgets the identifier kept for this process, as a new launch would.
    static void resetProcessCacheForTesting();
};
