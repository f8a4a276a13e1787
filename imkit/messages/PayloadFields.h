#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

// Checked readers of the elements of a received payload.
namespace PayloadFields {

bool isRaw(const QVariant& value);
bool isNumber(const QVariant& value);
bool isArray(const QVariant& value);

// A number's integer value, a float truncated toward zero; nothing for a
// non-number or a float that no 64-bit integer holds.
std::optional<qint64> integer(const QVariant& value);

// A raw decoded as UTF-8; a raw that is not valid UTF-8 gives "".
QString text(const QVariant& value);

// A short description of a parsed payload for the log: numbers as they are,
// byte strings (texts, ids, addresses) by their size only.
QString describe(const QVariant& value);

} // namespace PayloadFields
