#include "app/base/LoginUserUtil.h"

#include "app/base/AppLog.h"
#include "app/base/NotificationKeys.h"
#include "app/base/ServerConstants.h"
#include "app/base/globinfo.h"

#include "platform/foundation/AppFolders.h"
#include "platform/foundation/FileWatch.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Values.h"
#include "platform/net/HttpClient.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMutex>

#include <atomic>
#include <memory>

namespace {

// The sign-out is of the home's user: a moved home starts signed in, as a
// launch does.
std::atomic<bool>& signedOut()
{
    static std::atomic<bool>* const flag = [] {
        auto* made = new std::atomic<bool>(false);
        plat::AppFolders::whenHomeMoves([made] { *made = false; });
        return made;
    }();
    return *flag;
}

// The record is read on every store statement (the signed-in user's id), from
// several threads: parsing the property list each time cost more than the
// statement itself, and even a look at the file on disk for each question was
// a quarter of a stored row. The parsed record is kept, and a watch on its
// folder tells when the file changes.
struct ParsedRecord {
    std::unique_ptr<plat::FileWatch> watch;
    std::optional<QVariantMap> record;
};
QMutex parsedLock;
ParsedRecord parsed;

QVariant recordValue(const QString& key)
{
    const auto record = LoginUserUtil::readDictionartFromPlist();
    return record ? record->value(key) : QVariant();
}

} // namespace

QString LoginUserUtil::pathOfCurrentLoginer()
{
    const QString path = plat::AppFolders::documents() + QStringLiteral("/currentLoginUser.plist");
    if (!QFileInfo::exists(path))
        plat::PropertyList::write(path, QVariantMap());
    return path;
}

std::optional<QVariantMap> LoginUserUtil::readDictionartFromPlist()
{
    const QString path = plat::AppFolders::documentsPath() + QStringLiteral("/currentLoginUser.plist");
    QMutexLocker locker(&parsedLock);
    if (!parsed.watch || parsed.watch->path() != path)
        parsed.watch = std::make_unique<plat::FileWatch>(path);
    else if (!parsed.watch->changed())
        return parsed.record;
    // Watched from before the read on: a change made while it reads is told
    // at the next question.
    parsed.watch->changed();
    bool ok = false;
    const QVariant content = plat::PropertyList::read(pathOfCurrentLoginer(), &ok);
    parsed.record.reset();
    if (ok && plat::isDictionary(content))
        parsed.record = content.toMap();
    return parsed.record;
}

QVariantMap LoginUserUtil::checkValueValid(const QVariantMap& dictionary)
{
    QVariantMap checked = dictionary;
    for (auto it = checked.begin(); it != checked.end(); ++it) {
        if (plat::isNull(it.value()))
            it.value() = QStringLiteral("");
    }
    return checked;
}

bool LoginUserUtil::writeDictionaryToPlist(const QVariant& reply)
{
    if (!plat::isDictionary(reply))
        return false;
    const QVariantMap entries = reply.toMap();
    QVariantMap record;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        const QVariant& value = it.value();
        if (plat::isText(value) || plat::isNumber(value)) {
            record.insert(it.key(), value);
        } else if (plat::isDictionary(value) || plat::isArray(value)) {
            const QJsonDocument json = plat::isDictionary(value) ? QJsonDocument::fromVariant(value.toMap())
                                                                 : QJsonDocument::fromVariant(value.toList());
            record.insert(it.key(), QString::fromUtf8(json.toJson(QJsonDocument::Compact)));
        }
    }
    const bool written = plat::PropertyList::write(pathOfCurrentLoginer(), checkValueValid(record));
    if (!written)
        qCWarning(lcApp) << "login record not written";
    return written;
}

QString LoginUserUtil::userId()
{
    const QVariant id = recordValue(QStringLiteral("id"));
    return plat::isNil(id) ? QStringLiteral("") : plat::description(id);
}

QString LoginUserUtil::userType()
{
    return QString::number(plat::longLongValue(recordValue(QStringLiteral("type"))));
}

bool LoginUserUtil::isTeacher()
{
    return plat::intValue(recordValue(QStringLiteral("type"))) == 1;
}

QString LoginUserUtil::accessToken()
{
    const QVariant token = recordValue(QStringLiteral("access_token"));
    return plat::isNil(token) ? QString() : plat::stringValue(token);
}

QString LoginUserUtil::accountOfCurrentLoginer()
{
    return plat::UserDefaults::standard().stringForKey(QStringLiteral("account"));
}

QString LoginUserUtil::deviceToken()
{
    const QString stored = plat::UserDefaults::standard().stringForKey(KEY_PUSH_DEVICE_TOKEN);
    return stored.isEmpty() ? QString::fromLatin1(kFallbackDeviceToken) : stored;
}

QString LoginUserUtil::imageOfUserWith(const QString& key)
{
    const QString userKey = key.mid(key.lastIndexOf(QLatin1Char('_')) + 1);
    return ServerConstants::terminalBaseURL() + QStringLiteral("/classSpace/upload/header/small/") + userKey
           + QStringLiteral(".jpg");
}

QUrl LoginUserUtil::headUrl()
{
    globinfo& state = globinfo::getInstance();
    const QString key = state.type() == QLatin1String("3") ? state.teacherAccount() : userId();
    return QUrl(imageOfUserWith(key));
}

bool LoginUserUtil::isSignedOut()
{
    return signedOut();
}

void LoginUserUtil::setSignedOut(bool value)
{
    signedOut() = value;
    // The session's cookies go with it: a second account signed in within
    // this process must not send the first one's.
    if (value)
        plat::HttpClient::clearAllCookies();
}
