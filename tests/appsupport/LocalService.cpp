#include "tests/appsupport/LocalService.h"

#include "services/SpeHttpClicent.h"

#include "app/base/LoginUserUtil.h"
#include "app/base/ServerConstants.h"
#include "app/base/ZELKEncrypt.h"
#include "app/base/globinfo.h"

#include "tests/support/AppTest.h"

namespace appsupport {

bool LocalService::start()
{
    addresses_ = service_.start(&output_);
    if (addresses_.isEmpty())
        return false;
    for (auto it = addresses_.begin(); it != addresses_.end(); ++it)
        qputenv(QStringLiteral("VARI_ZIDU_%1_URL").arg(it.key().toUpper()).toUtf8(), it.value().toString().toUtf8());
    ServerConstants::reload();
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
    info.initLogininfo(reply);
    LoginUserUtil::writeDictionaryToPlist(*answer);
    return reply;
}

} // namespace appsupport
