#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

// The log text of dictionaries (and, with NSArray_Log, of arrays): one entry
// a line, texts as they are, nested collections written the same way.
class NSDictionary_Log {
public:
    // "{", a line break, then "\t<key> = <value>," and a line break for each
    // entry, then "}"; the last "," of the whole text is removed.
    static QString descriptionWithLocale(const QVariantMap& dictionary);

    // Makes this (and NSArray_Log) the text "%@" gives for dictionaries and
    // arrays everywhere in the process. Called once at start-up.
    static void install();

    // Either collection's log text; a value of another kind as "%@" gives it.
    static QString describe(const QVariant& value);

    // The text without its last ",".
    static QString withoutLastComma(QString text);
};
