/*
 * Runs a local service for a test and steers it while the app talks to it. start() keeps the map
 * of roles to addresses, and use() turns it into environment variables and reloads
 * ServerConstants. The hold and release calls post through curl to the terminal address in that
 * map, so they need a successful start() first. A peer process receives the same map as JSON in
 * its environment, while signIn() goes through the app's own HTTP client.
 */
#include "tests/appsupport/LocalService.h"

#include "services/SpeHttpClicent.h"

#include "app/base/LoginUserUtil.h"
#include "app/base/ServerConstants.h"
#include "app/base/ZELKEncrypt.h"
#include "app/base/globinfo.h"

#include "tests/appsupport/ScreenTest.h"
#include "tests/support/AppTest.h"
#include "tests/support/ToolRun.h"

#include <QJsonDocument>

namespace appsupport {

namespace {
// The service's addresses (JSON) handed to a peer process.
constexpr const char* kPeerAddresses = "VZ_LOCAL_SERVICE_ADDRESSES";

// A control request to the service's terminal server (curl, a real client);
// its JSON answer, empty when there was none.
QJsonObject control(const QJsonObject& addresses, const QString& action, const QStringList& fields = {})
{
    QStringList arguments{"-s", "--max-time", "20", "-X", "POST"};
    // curl encodes only the part after the first equals sign, so path=/ClientAPI/x keeps its field
    // name and has its slashes escaped.
    for (const QString& field : fields)
        arguments << "--data-urlencode" << field;
    arguments << addresses.value("terminal").toString() + "/standin/" + action;
    const testsupport::ToolRun run = testsupport::runTool("curl", arguments);
    // Without a fail option curl exits with 0 even on an HTTP error status, so callers look for a
    // key in the answer instead of relying on this check.
    if (!run.finished || run.exitCode != 0)
        return {};
    return QJsonDocument::fromJson(run.out).object();
}
} // namespace

bool LocalService::start()
{
    addresses_ = service_.start(&output_);
    if (addresses_.isEmpty())
        return false;
    use(addresses_);
    return true;
}

bool LocalService::holdReplies(const QString& commandtype, int count) const
{
    return control(addresses_, "hold", {"commandtype=" + commandtype, "count=" + QString::number(count)})
        .contains("holding");
}

bool LocalService::holdRepliesToPath(const QString& path, int count) const
{
    return control(addresses_, "hold", {"path=" + path, "count=" + QString::number(count)}).contains("holding");
}

bool LocalService::holdRequestsToPath(const QString& path, int count) const
{
    return control(addresses_, "hold", {"path=" + path, "count=" + QString::number(count), "before=1"})
        .contains("holding");
}

bool LocalService::releaseHeld() const
{
    return control(addresses_, "release").contains("held");
}

bool LocalService::releaseHeld(int count) const
{
    return control(addresses_, "release", {"count=" + QString::number(count)}).contains("held");
}

int LocalService::heldCount() const
{
    const QJsonObject state = control(addresses_, "held");
    return state.contains("held") ? state.value("held").toInt() : -1;
}

bool LocalService::startPeer(testsupport::PeerProcess& peer, const QString& name, QProcessEnvironment environment) const
{
    environment.insert(kPeerAddresses, QString::fromUtf8(QJsonDocument(addresses_).toJson(QJsonDocument::Compact)));
    return peer.start(name, environment);
}

void LocalService::use(const QJsonObject& addresses)
{
    // A role named terminal sets VARI_ZIDU_TERMINAL_URL; the reload waits until the loop has set
    // every address.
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
    // Both callbacks share ownership of these, because a reply may still arrive after the wait
    // below has given up and this function has returned.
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
    // After an HTTP error the answer is still an invalid QVariant, which converts to an empty map,
    // so result reads as 0 and the sign-in counts as failed.
    const QVariantMap reply = answer->toMap();
    if (reply.value("result").toInt() != 1)
        return {};
    keepSignIn(reply);
    return reply;
}

} // namespace appsupport
