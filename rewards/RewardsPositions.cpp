// The handset position queries of the rewards client.
#include "rewards/RewardsClient.h"

#include "app/base/DesUtil.h"
#include "app/base/ServerConstants.h"
#include "services/ServiceHttpClient.h"
#include "services/ServicesLog.h"

#include "platform/dispatch/Dispatch.h"

#include <QPointer>

namespace RewardsClient {

namespace {

// Both public queries end here and differ only in the path. The text is enciphered into `sig`
// first, and a null result stops the query before any client is made.
void queryPositions(const QString& path, const QString& text, ItemsCompletion<PositionModel> completion)
{
    const QString sig = DesUtil::encryptUseDES32(text, QString::fromLatin1(kPositionsKey));
    const QUrl url(ServerConstants::positionsBaseURL() + path);
    if (sig.isNull()) {
        // No signature, no request: the caller still hears once.
        plat::mainQueue().async([completion, url] {
            if (completion)
                completion(std::nullopt,
                           plat::HttpError::transport(plat::HttpError::BadURL, url, QStringLiteral("no sig")));
        });
        return;
    }
    // A client of its own for every query, gone once the query answered.
    auto* client = new ServiceHttpClient(ServerConstants::positionsBaseURL());
    client->setDefaultHeader("Content-Type", "application/x-www-form-urlencoded");
    // The handlers hold the client through a guarded pointer, so releasing it does nothing if it
    // is already gone. Both of them must release it, since either one may end the query.
    QPointer<ServiceHttpClient> owner(client);
    client->getJSON(
        path, {{QStringLiteral("sig"), sig}},
        [completion, owner, url](const QVariant& reply) {
            if (owner)
                owner->deleteLater();
            if (reply.typeId() != QMetaType::QVariantList) {
                qCInfo(lcServices) << "positions reply is no list";
                if (completion)
                    completion(std::nullopt,
                               plat::HttpError::unacceptableContentType(QStringLiteral("application/json"), url));
                return;
            }
            QList<PositionModel> positions;
            for (const QVariant& element : reply.toList()) {
                // An element that cannot be read is left out without failing the query: three
                // elements, one of them lacking `child_name`, give two positions. If none can be
                // read, the result is an empty list and not an error.
                if (const std::optional<PositionModel> position = PositionModel::fromJSON(element))
                    positions.append(*position);
            }
            if (completion)
                completion(positions, std::nullopt);
        },
        [completion, owner](const plat::HttpError& error) {
            if (owner)
                owner->deleteLater();
            if (completion)
                completion(std::nullopt, error);
        });
}

} // namespace

void getPositions(const QString& text, ItemsCompletion<PositionModel> completion)
{
    queryPositions(QStringLiteral("/api/getpositions"), text, std::move(completion));
}

void getPositionHistory(const QString& text, ItemsCompletion<PositionModel> completion)
{
    queryPositions(QStringLiteral("/api/getchildpositions"), text, std::move(completion));
}

} // namespace RewardsClient
