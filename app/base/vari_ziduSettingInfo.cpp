/*
 * Loads the settings from the stored plist or the bundle's copy, hands them out as typed fields
 * and writes them back. load() picks one dictionary as working_ and unpacks it; savesetting()
 * packs the fields into that same dictionary, so other keys in it survive the round trip.
 * Construction does both in this order, which creates the stored file on a first run. The shared
 * object is refilled in place after the home moves.
 */
#include "app/base/vari_ziduSettingInfo.h"

#include "app/base/AppLog.h"

#include "platform/foundation/AppFolders.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/SetAside.h"
#include "platform/foundation/Values.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>

namespace {

// These are the keys in the plist, spelling included: with "pasword" changed here, a stored
// password would read as absent.
const QString kVersion = QStringLiteral("version");
const QString kIp = QStringLiteral("http ip");
const QString kZelkPort = QStringLiteral("zelk_port");
const QString kImPort = QStringLiteral("im_port");
const QString kFirstUse = QStringLiteral("isfirstuse");
const QString kUsername = QStringLiteral("username");
const QString kPasword = QStringLiteral("pasword");

std::optional<QVariantMap> readDictionary(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    bool ok = false;
    const QVariant content = plat::PropertyList::read(path, &ok);
    if (!ok || !plat::isDictionary(content))
        return std::nullopt;
    return content.toMap();
}

// A text value as it is; an absent value gives nil.
QString textOf(const QVariantMap& map, const QString& key)
{
    const QVariant value = map.value(key);
    return plat::isNil(value) ? QString() : plat::stringValue(value);
}

void putText(QVariantMap& map, const QString& key, const QString& value)
{
    // A null text removes its key, while an empty but non-null one is stored. textOf() gives null
    // for an absent key, so absence survives load and save.
    if (value.isNull())
        map.remove(key);
    else
        map.insert(key, value);
}

} // namespace

vari_ziduSettingInfo& vari_ziduSettingInfo::getInstance()
{
    // The file is the home's: when the home moves, the next use loads the
    // new home's file as a first use does (into the same object, which
    // callers may hold on to).
    static std::atomic<bool> stale = false;
    static vari_ziduSettingInfo* const instance = [] {
        // The callback just raises a flag; the reload waits for the next getInstance() call.
        plat::AppFolders::whenHomeMoves([] { stale = true; });
        return new vari_ziduSettingInfo;
    }();
    // exchange() reads and clears the flag in one step, so a raised flag triggers a single reload.
    // Values set but not saved before the move are dropped by the assignment.
    if (stale.exchange(false))
        *instance = vari_ziduSettingInfo();
    return *instance;
}

QString vari_ziduSettingInfo::storedPath()
{
    return plat::AppFolders::documents() + QStringLiteral("/vari_zidu/settinginfo.plist");
}

QString vari_ziduSettingInfo::bundlePath()
{
    return plat::Bundle::pathForResource(QStringLiteral("settinginfo"), QStringLiteral("plist"));
}

vari_ziduSettingInfo::vari_ziduSettingInfo()
{
    load();
    savesetting();
}

void vari_ziduSettingInfo::load()
{
    const std::optional<QVariantMap> bundled = readDictionary(bundlePath());
    const QString path = storedPath();
    if (QFileInfo::exists(path)) {
        working_ = readDictionary(path);
        if (!working_) {
            // Kept beside the new copy: it holds the remembered login.
            qCWarning(lcApp) << "settings file unreadable, starting from the bundle's copy:" << path;
            plat::setAsideDamagedFile(path, QStringLiteral("unreadable settings"));
        }
    } else {
        // savesetting() writes into this folder later, so it must exist by then.
        QDir().mkpath(QFileInfo(path).absolutePath());
    }

    // Another version in the bundle replaces every stored value.
    const QVariant bundledVersion = bundled ? bundled->value(kVersion) : QVariant();
    // Versions are compared as text: stored "1.0" against bundled "1.1" takes the bundle's
    // dictionary, so the remembered login is replaced too, whereas equal texts keep the stored
    // one.
    const bool sameVersion = plat::isText(bundledVersion) && working_ && plat::isText(working_->value(kVersion))
                             && working_->value(kVersion).toString() == bundledVersion.toString();
    if (!sameVersion)
        working_ = bundled;

    const QVariantMap values = working_.value_or(QVariantMap());
    ip_ = textOf(values, kIp);
    zelk_port_ = plat::intValue(values.value(kZelkPort));
    im_port_ = plat::intValue(values.value(kImPort));
    isfirstuse_ = plat::boolValue(values.value(kFirstUse));
    username_ = textOf(values, kUsername);
    pasword_ = textOf(values, kPasword);
    version_ = textOf(values, kVersion);
}

bool vari_ziduSettingInfo::savesetting()
{
    // Without a loaded dictionary the stored file is left untouched.
    if (!working_)
        return false;
    putText(*working_, kVersion, version_);
    putText(*working_, kIp, ip_);
    working_->insert(kZelkPort, qint64(zelk_port_));
    working_->insert(kImPort, qint64(im_port_));
    working_->insert(kFirstUse, isfirstuse_);
    putText(*working_, kUsername, username_);
    putText(*working_, kPasword, pasword_);
    if (!plat::PropertyList::write(storedPath(), *working_)) {
        qCWarning(lcApp) << "settings file not written:" << storedPath();
        return false;
    }
    return true;
}
