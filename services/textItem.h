#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// One family phone number: its name (`relation`), the number (`dn`), its
// position "1" to "5" (`number`) and `isYd`. Every key is required.
struct textItem {
    QString dn;
    QString isYd;
    QString number;
    QString relation;

    // Nothing (and the reason in *error) for an entry that lacks a key or
    // holds null in one.
    static std::optional<textItem> fromJSON(const QVariant& entry, QString* error = nullptr);
};
