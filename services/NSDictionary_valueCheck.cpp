/*
 * Signs form fields and reads single values out of parsed replies. addSigdic hashes the text from
 * inputStrWithDic, which puts the fields in dictionarySort's order, and appends the digest to the
 * fields in their given order. The digest depends on each byte of that text, so a change to
 * sorting or escaping changes the signature.
 */
#include "services/NSDictionary_valueCheck.h"

#include "app/base/ZELKEncrypt.h"

#include "platform/foundation/Values.h"

#include <algorithm>

namespace {

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// A run of digits compared by value: leading zeros aside, the longer run is
// the larger number, runs of one length compare digit by digit.
int compareDigitRuns(QStringView a, QStringView b)
{
    // One digit is left standing, so "000" compares as "0".
    while (a.size() > 1 && a.front() == QLatin1Char('0'))
        a = a.mid(1);
    while (b.size() > 1 && b.front() == QLatin1Char('0'))
        b = b.mid(1);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    // At equal length, text order is number order, so long runs need no conversion that could
    // overflow.
    return a.compare(b);
}

} // namespace

int NSDictionary_valueCheck::compareNumeric(const QString& a, const QString& b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            qsizetype endA = i;
            qsizetype endB = j;
            while (endA < a.size() && isDigit(a[endA]))
                ++endA;
            while (endB < b.size() && isDigit(b[endB]))
                ++endB;
            // Runs of equal value do not decide: "a02" and "a2" pass here and end up equal.
            if (const int order = compareDigitRuns(QStringView(a).mid(i, endA - i), QStringView(b).mid(j, endB - j)))
                return order < 0 ? -1 : 1;
            i = endA;
            j = endB;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    // All compared parts were equal, so the text with something left over is the larger: "a1b"
    // comes after "a1".
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

plat::FormFields NSDictionary_valueCheck::dictionarySort(const plat::FormFields& fields)
{
    plat::FormFields sorted = fields;
    // Stable, so names that compare equal, such as "a02" and "a2", keep their given order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& x, const auto& y) { return compareNumeric(x.first, y.first) < 0; });
    return sorted;
}

QString NSDictionary_valueCheck::inputStrWithDic(const plat::FormFields& fields)
{
    QString text;
    for (const auto& [name, value] : dictionarySort(fields))
        text += name + QLatin1Char('=') + plat::description(value);
    text += QLatin1String(kRequestSigSecret);
    // The first list keeps * as it is; the second forces ~ to "%7E", which Qt would otherwise
    // leave alone.
    QString encoded = QString::fromLatin1(text.toUtf8().toPercentEncoding("*", "~"));
    // A plus sign in the fields is already "%2B" by now, so each + written here stands for a
    // blank.
    return encoded.replace(QLatin1String("%20"), QLatin1String("+"));
}

plat::FormFields NSDictionary_valueCheck::addSigdic(const plat::FormFields& fields)
{
    plat::FormFields signedFields = fields;
    signedFields.append({QStringLiteral("sig"), ZELKEncrypt::ZELKmd5(inputStrWithDic(fields))});
    return signedFields;
}

QVariant NSDictionary_valueCheck::stringWithFilted(const QVariantMap& dictionary, const QString& key)
{
    const QVariant value = plat::valueForKey(dictionary, key);
    // Only null is caught here; a missing key falls through to the last return and stays nil.
    if (plat::isNull(value))
        return QString();
    if (plat::isNumber(value))
        return QString::number(plat::longLongValue(value));
    return value;
}

QString NSDictionary_valueCheck::stringForKey(const QVariantMap& dictionary, const QString& key)
{
    const QVariant value = plat::valueForKey(dictionary, key);
    if (plat::isNil(value) || plat::isNull(value))
        return QString();
    return plat::description(value);
}
