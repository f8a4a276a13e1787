#include "rewards/RewardsClient.h"

#include "app/base/ServerConstants.h"
#include "services/CommunityClient.h"
#include "services/ServicesLog.h"

#include "platform/foundation/Values.h"

namespace RewardsClient {

namespace {

// The reply's `result`; a reply without a usable one counts as 0 (not
// signed, not accepted) rather than passing an empty value to the screen.
QVariant resultOf(const QVariant& reply)
{
    const QVariant result = plat::valueForKey(reply, QStringLiteral("result"));
    if (plat::isNil(result) || plat::isNull(result))
        return 0;
    return result;
}

void postResultCommand(const QString& commandtype, const plat::FormFields& own, ListCompletion completion)
{
    CommunityClient::sharedClient().postCommand(
        commandtype, own,
        [completion](const QVariant& reply, const std::optional<plat::HttpError>& error) {
            if (error) {
                if (completion)
                    completion(std::nullopt, error);
                return;
            }
            qCInfo(lcServices).noquote() << "responseObject=" + plat::description(reply);
            const QVariant result = resultOf(reply);
            qCInfo(lcServices).noquote() << "ok=====" + plat::description(result);
            if (completion)
                completion(QVariantList{result}, std::nullopt);
        },
        ServerConstants::terminalURL());
}

} // namespace

void getsign(const QString&, ListCompletion completion)
{
    postResultCommand(QStringLiteral("sign_submit"),
                      {{QStringLiteral("mood"), QStringLiteral("2")},
                       {QStringLiteral("content"), QStringLiteral("快捷签到")},
                       {QStringLiteral("sendorigin"), QStringLiteral("a01")}},
                      std::move(completion));
}

void getsignStateList(const QString&, ListCompletion completion)
{
    postResultCommand(QStringLiteral("is_sign"), {}, std::move(completion));
}

void gethistoryList(const QString&, const QString& year, const QString& month, ListCompletion completion)
{
    CommunityClient::sharedClient().postCommand(
        QStringLiteral("get_sign_date"), {{QStringLiteral("year"), year}, {QStringLiteral("month"), month}},
        [completion](const QVariant& reply, const std::optional<plat::HttpError>& error) {
            if (error) {
                if (completion)
                    completion(std::nullopt, error);
                return;
            }
            qCInfo(lcServices).noquote() << "responseObject=" + plat::description(reply);
            const QVariant list = plat::valueForKey(reply, QStringLiteral("msglist"));
            if (completion)
                completion(list.typeId() == QMetaType::QVariantList ? list.toList() : QVariantList(), std::nullopt);
        },
        ServerConstants::terminalURL());
}

} // namespace RewardsClient
