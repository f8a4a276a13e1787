#include "tests/appsupport/LocalService.h"

#include "services/SpeHttpClicent.h"

#include "app/base/LoginUserUtil.h"
#include "app/base/ServerConstants.h"
#include "app/base/ZELKEncrypt.h"
#include "app/base/globinfo.h"

#include "tests/appsupport/ScreenTest.h"
#include "tests/support/AppTest.h"

#include <QJsonDocument>

namespace appsupport {

namespace {
// The service's addresses (JSON) handed to a peer process.
constexpr const char* kPeerAddresses = "VZ_LOCAL_SERVICE_ADDRESSES";
} // namespace

bool LocalService::start()
{
    addresses_ = service_.start(&output_);
    if (addresses_.isEmpty())
        return false;
    use(addresses_);
    return true;
}

bool LocalService::startPeer(testsupport::PeerProcess& peer, const QString& name, QProcessEnvironment environment) const
{
    environment.insert(kPeerAddresses, QString::fromUtf8(QJsonDocument(addresses_).toJson(QJsonDocument::Compact)));
    return peer.start(name, environment);
}

void LocalService::use(const QJsonObject& addresses)
{
    for (auto it = addresses.begin(); it != addresses.end(); ++it)
        qputenv(QStringLiteral("VARI_ZIDU_%1_URL").arg(it.key().toUpper()).toUtf8(), it.value().toString().toUtf8());
    ServerConstants::reload();
}

bool LocalService::usePeerService()
{
    const QJsonObject addresses = QJsonDocument::fromJson(qgetenv(kPeerAddresses)).object();
    if (addresses.isEmpty())
        return false;
    use(addresses);
    return true;
}

QVariantMap signIn(const QString& loginName, const QString& password)
{
    globinfo& info = globinfo::getInstance();
    const plat::FormFields form{
        {"commandtype", "login_sync"},
        {"origin", info.origin()},
        {"extend", info.getextend()},
        {"username", loginName},
        {"password", ZELKEncrypt::ZELKmd5(password)},
        {"classid", "0"},
    };
    auto answer = std::make_shared<QVariant>();
    auto done = std::make_shared<bool>(false);
    SpeHttpClicent::sharedClient().loginSyncWith(
        form,
        [answer, done](const QVariant& reply) {
            *answer = reply;
            *done = true;
        },
        [done](const QVariant&, const plat::HttpError&) { *done = true; });
    if (!testsupport::waitUntil([&] { return *done; }, 20000))
        return {};
    const QVariantMap reply = answer->toMap();
    if (reply.value("result").toInt() != 1)
        return {};
    keepSignIn(reply);
    return reply;
}

} // namespace appsupport
