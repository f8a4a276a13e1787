#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

// Loose readers of dynamic values. QVariant, QVariantMap and QVariantList
// stand for the platform's objects, dictionaries and arrays; an invalid
// QVariant is nil, a QVariant holding std::nullptr_t is the null object (what
// a JSON null parses to). Server replies are loosely typed ("1" and 1 both
// mean success where the app treats them alike), so every reader accepts
// texts, numbers, nil and null alike and never throws.
namespace plat {

// nil: no value at all (a missing key).
bool isNil(const QVariant& value);
// The null object (JSON null); distinct from nil.
bool isNull(const QVariant& value);
// The null object as a value (for replies built in code and tests).
QVariant nullValue();

bool isText(const QVariant& value);
bool isNumber(const QVariant& value); // integers, reals and booleans
bool isDictionary(const QVariant& value);
bool isArray(const QVariant& value);

// A text reads its leading number after optional white space and sign
// ("12abc" -> 12, " -3x" -> -3, "1.9" -> 1, "abc" -> 0, overflow saturates);
// a number converts (reals are truncated); anything else reads 0.
int intValue(const QVariant& value);
qint64 longLongValue(const QVariant& value);
double doubleValue(const QVariant& value);
// A text is true when, after white space, an optional sign and zeros, it
// starts with Y, y, T, t or a digit 1-9; a number is true when non-zero.
bool boolValue(const QVariant& value);

// A text as it is, a number as its description, nil and null as "".
QString stringValue(const QVariant& value);

// The text "%@" gives: nil "(null)", null "<null>", numbers as the platform
// prints them (1, 1.5, booleans 1 and 0), texts as they are, dictionaries and
// arrays in the platform's description style (or the describer installed
// below).
QString description(const QVariant& value);

// Replaces how dictionaries and arrays are described ("%@" of a collection)
// for the whole process; an empty function restores the platform's style.
using CollectionDescriber = std::function<QString(const QVariant& collection)>;
void setCollectionDescriber(CollectionDescriber describer);

// True only for a text equal to `text`: a number never equals, whatever it
// reads as.
bool isEqualWithoutConversion(const QVariant& value, const QString& text);

// The value under `key`, or nil when the key is missing.
QVariant valueForKey(const QVariantMap& map, const QString& key);
// The value under `key` when `value` is a dictionary, else nil.
QVariant valueForKey(const QVariant& value, const QString& key);

// The platform's printf-like formatting with objects:
//   %@                   description() of the argument
//   %d %i %ld %lld %u …  the argument's integer value (64-bit)
//   %f %g %e (with precision, e.g. %.2f)   its double value
//   %s                   its text
//   %x %X                its integer value in hexadecimal
//   %%                   a percent sign
// Flags and widths ("%02d", "%-5s") are honoured. A missing argument formats
// as nil would ("(null)" or 0); a text argument is never read as a format.
QString format(const QString& fmt, const QVariantList& args = {});

} // namespace plat
