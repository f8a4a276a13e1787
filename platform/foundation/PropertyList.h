#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

// Property lists (XML and binary) through libplist. Types map as:
// dictionary QVariantMap, array QVariantList, text QString, integer qint64,
// real double, boolean bool, date QDateTime, data QByteArray.
// Unreadable or garbage input gives nil with ok = false, never a crash.
// nil, the null object and other types have no property-list form: writing
// a value that holds one fails as a whole (nothing partial is written).
namespace plat::PropertyList {

enum class Format { Xml, Binary };

QVariant fromData(const QByteArray& data, bool* ok = nullptr);
// An empty array when the value cannot be written as a property list.
QByteArray toData(const QVariant& value, Format format = Format::Xml);
// Whether `value` (with everything inside it) has a property-list form.
bool isPropertyListValue(const QVariant& value);

// Reads a file in either format (detected from its first bytes).
QVariant read(const QString& path, bool* ok = nullptr);
// The items of a file whose top level is a dictionary, in the order the file
// lists them (a QVariantMap would sort them by key). Empty with ok = false
// when the file is missing, unreadable or not a dictionary.
using DictionaryEntries = QList<QPair<QString, QVariant>>;
DictionaryEntries readDictionaryEntries(const QString& path, bool* ok = nullptr);
// Writes atomically: the old file stays whole until the new one is complete.
bool write(const QString& path, const QVariant& value, Format format = Format::Xml);

} // namespace plat::PropertyList
