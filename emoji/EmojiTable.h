#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// An emoji table of the bundle: pairs of texts (a code and what it stands
// for) in the order the file lists them. Screens that show a table as a grid
// read its keys and values by position, so entry i of keys() and of values()
// always belong together.
class EmojiTable {
public:
    using Entries = QList<QPair<QString, QString>>;

    EmojiTable() = default;
    // A key listed twice keeps its first place and its first value.
    explicit EmojiTable(const Entries& entries);

    // The bundle property list "<name>.plist", a dictionary of texts. A
    // missing or unreadable file gives an empty table; an entry whose value
    // is not a text is left out.
    static EmojiTable fromBundle(const QString& name);

    bool isEmpty() const { return entries_.isEmpty(); }
    qsizetype size() const { return entries_.size(); }
    bool contains(const QString& key) const { return index_.contains(key); }
    // The value of a key, or a null text when the table lacks it.
    QString value(const QString& key) const;
    QStringList keys() const;
    QStringList values() const;
    const Entries& entries() const { return entries_; }

    bool operator==(const EmojiTable& other) const { return entries_ == other.entries_; }

private:
    Entries entries_;
    QHash<QString, qsizetype> index_;
};
