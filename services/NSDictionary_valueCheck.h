#pragma once

#include "platform/net/FormFields.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

// The shared secret of signed terminal requests (the attachment upload); the
// server holds the same text.
inline constexpr char kRequestSigSecret[] = "7fE2a9C40bD18e6A3c5F";

// Request signing and typed getters of parsed replies.
class NSDictionary_valueCheck {
public:
    // The fields with `sig` added at the end.
    static plat::FormFields addSigdic(const plat::FormFields& fields);

    // The text `sig` is the upper-case MD5 of: "name=value" of every field in
    // name order (dictionarySort), nothing between the pairs, then the
    // secret; all of it percent-encoded as UTF-8 (every byte but letters,
    // digits and - _ . * as "%XX"), and then every "%20" written "+".
    static QString inputStrWithDic(const plat::FormFields& fields);

    // The fields ordered by name: ascending, case-sensitive, digit runs
    // compared by their value ("a2" before "a10", "A" before "a").
    static plat::FormFields dictionarySort(const plat::FormFields& fields);
    // The order dictionarySort uses: negative, 0 or positive.
    static int compareNumeric(const QString& a, const QString& b);

    // The value under the key: nil for a missing key, "" for null, a number
    // as its integer in decimal (fractions cut off), anything else unchanged.
    static QVariant stringWithFilted(const QVariantMap& dictionary, const QString& key);
    // "" for a missing key or null, otherwise the value's text as "%@" gives it.
    static QString stringForKey(const QVariantMap& dictionary, const QString& key);
};
