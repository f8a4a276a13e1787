#pragma once

#include "platform/foundation/Values.h"

#include <QString>
#include <QVariantMap>

#include <initializer_list>
#include <utility>

// Fills a record of text properties from one reply entry the way key-value
// assignment does: each key sets the property of the same name (texts as
// they are, numbers as their text, JSON null as no value); a key that names
// no property is written to the log and otherwise ignored.
namespace keyvaluefill {

void logUndefinedKey(const char* model, const QString& key);

template <typename Model>
Model fill(const QVariantMap& entry, std::initializer_list<std::pair<const char*, QString Model::*>> properties,
           const char* model)
{
    Model filled;
    for (auto it = entry.constBegin(); it != entry.constEnd(); ++it) {
        bool known = false;
        for (const auto& [name, member] : properties) {
            if (it.key() == QLatin1String(name)) {
                filled.*member = plat::stringValue(it.value());
                known = true;
                break;
            }
        }
        if (!known)
            logUndefinedKey(model, it.key());
    }
    return filled;
}

} // namespace keyvaluefill
