/*
 * Keeps one table from class name to maker function for the whole process. Registering fills it;
 * making looks the name up and passes the caller's properties to the maker it finds.
 */
#include "app/screens/ScreenDirectory.h"

#include "app/base/AppLog.h"

#include <QHash>

namespace {

QHash<QString, ScreenDirectory::Maker>& makers()
{
    // Created on first use and not deleted, so registration works at any point of start-up.
    static auto* const table = new QHash<QString, ScreenDirectory::Maker>;
    return *table;
}

} // namespace

void ScreenDirectory::registerMaker(const QString& className, Maker maker)
{
    // A second registration under the same name replaces the first.
    makers().insert(className, std::move(maker));
}

plat::ViewController* ScreenDirectory::make(const QString& className, const QVariantMap& properties)
{
    const auto maker = makers().value(className);
    if (!maker) {
        qCWarning(lcApp).noquote() << "no screen registered as" << className;
        return nullptr;
    }
    return maker(properties);
}
