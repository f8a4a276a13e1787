#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// Reads one JSON object into a model, property by property: each property
// takes the key of its own name; texts and numbers convert into each other
// where the property asks for it; a list is read element by element with the
// entry's own reader. A required key that is missing (or null), and any
// value that cannot be converted, makes the whole model fail; an optional
// key that is missing or null leaves its property empty.
//
//   JSONModelReader in(reply);
//   model.code = in.text("code", Required);
//   ...
//   return in.finish(model, error);
class JSONModelReader {
public:
    enum Presence { Optional, Required };

    explicit JSONModelReader(const QVariant& object, const QString& where = QString());

    // A text: texts as they are, numbers in decimal. Empty (null) when absent.
    QString text(const QString& key, Presence presence);
    // A 32-bit integer: numbers (fractions cut off), and texts that read
    // wholly as a number ("2", " 2 ", "-3", "1.5"). 0 when absent.
    int int32(const QString& key, Presence presence);

    // A list of entries read by Entry::fromJSON(const QVariant&, QString*).
    template <typename Entry>
    QList<Entry> list(const QString& key, Presence presence)
    {
        QList<Entry> out;
        const QVariant value = present(key, presence);
        if (!value.isValid())
            return out;
        if (value.typeId() != QMetaType::QVariantList) {
            fail(key, QStringLiteral("is not a list"));
            return out;
        }
        const QVariantList items = value.toList();
        for (qsizetype i = 0; i < items.size(); ++i) {
            QString error;
            std::optional<Entry> entry = Entry::fromJSON(items[i], &error);
            if (!entry) {
                fail(QStringLiteral("%1[%2]").arg(key).arg(i), error);
                return {};
            }
            out.append(std::move(*entry));
        }
        return out;
    }

    // A nested object read by Entry::fromJSON; a default Entry when absent.
    template <typename Entry>
    Entry object(const QString& key, Presence presence)
    {
        const QVariant value = present(key, presence);
        if (!value.isValid())
            return Entry();
        QString error;
        std::optional<Entry> entry = Entry::fromJSON(value, &error);
        if (!entry) {
            fail(key, error);
            return Entry();
        }
        return std::move(*entry);
    }

    bool ok() const { return error_.isEmpty(); }
    QString error() const { return error_; }

    // The model when every property was read, else nothing (and the first
    // problem in *error).
    template <typename Model>
    std::optional<Model> finish(Model model, QString* error) const
    {
        if (error)
            *error = error_;
        if (!ok())
            return std::nullopt;
        return model;
    }

private:
    // The value under the key, or an invalid QVariant when it is absent
    // (missing or null), noting the failure when it is required.
    QVariant present(const QString& key, Presence presence);
    void fail(const QString& key, const QString& problem);

    QVariantMap object_;
    QString where_;
    QString error_;
};
