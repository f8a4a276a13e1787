// The app-centre requests of the community client.
#include "services/CommunityClient.h"

#include "app/base/ServerConstants.h"

#include "platform/foundation/Values.h"

// The first argument is ignored, so two calls with different values send the same request. The
// request goes to terminalURL instead of the address postCommand uses when none is given.
void CommunityClient::getappBoxList(const QString&, AppListCompletion completion)
{
    postCommand(
        QStringLiteral("getspecialapp"),
        {{QStringLiteral("advice"), QStringLiteral("I")}, {QStringLiteral("province"), QString()}},
        [completion](const QVariant& reply, const std::optional<plat::HttpError>& error) {
            // An unset completion does not stop the request; its reply is just dropped.
            if (!completion)
                return;
            if (error) {
                completion(std::nullopt, error);
                return;
            }
            QList<appItem> apps;
            const QVariant list = plat::valueForKey(reply, QStringLiteral("applist"));
            // A reply without an "applist" array still counts as success and gives an empty list.
            // Entries that are not dictionaries are passed over, so an array of two dictionaries
            // and a string gives two apps.
            if (plat::isArray(list)) {
                for (const QVariant& entry : list.toList()) {
                    if (plat::isDictionary(entry))
                        apps.append(appItem::fromDictionary(entry.toMap()));
                }
            }
            completion(apps, std::nullopt);
        },
        ServerConstants::terminalURL());
}

void CommunityClient::addAppHitWithAppId(const QString& appId, Completion completion)
{
    postCommand(QStringLiteral("app_hit"), {{QStringLiteral("appId"), appId}}, std::move(completion));
}

void CommunityClient::getAppTokenCompletion(Completion completion)
{
    postCommand(QStringLiteral("and_get_token"), {}, std::move(completion));
}
