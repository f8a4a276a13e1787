/*
 * Supplies the server addresses: each address getter copies one shared set, which is loaded at the
 * first use, again at the first use after the home moved, and by reload(). A load settles every
 * entry by itself, from the environment, then the property list, then a fallback, so a refused
 * value costs only that entry. One mutex guards the set and its stale mark and stays locked
 * through a load, so a thread asking meanwhile waits and then gets the whole new set.
 */
#include "app/base/ServerConstants.h"

#include "app/base/AppLog.h"

#include "platform/foundation/AppFolders.h"
#include "platform/foundation/PropertyList.h"

#include <QFileInfo>
#include <QMutex>
#include <QUrl>
#include <QVariantMap>

namespace {

// Filled by position in kDefaults, defaults() and load(). All fields are QString, so an entry out
// of order still compiles: a new field needs the same place in all three.
struct BaseURLs {
    QString terminal;
    QString chat;
    QString community;
    QString content;
    QString store;
    QString imHttp;
    QString broker;
    QString push;
    QString space;
    QString rewards;
    QString positions;
};

// The service's own addresses.
const BaseURLs kDefaults{
    QStringLiteral("http://tm.varizidu.cn:8082"),
    QStringLiteral("http://im.varizidu.cn:9040"),
    QStringLiteral("http://sns.varizidu.cn:8082"),
    QStringLiteral("http://news.varizidu.cn"),
    QStringLiteral("https://lookup.varizidu.cn"),
    QStringLiteral("http://imapi.varizidu.cn:80"),
    QStringLiteral("mqtt://im.varizidu.cn:8443"),
    // No push server unless one is configured: notices then come only from
    // the app's own polls.
    QString(),
    QStringLiteral("http://space.varizidu.cn"),
    // The reward commands that write the terminal address out in full: the
    // same server, but not moved by a change of the terminal entry.
    QStringLiteral("http://tm.varizidu.cn:8082"),
    QStringLiteral("http://tm.varizidu.cn:9011"),
};

// Used when the broker address names no port, since QUrl then has none to report.
constexpr int kBrokerPort = 8443;

bool isWebScheme(const QString& scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool isBrokerScheme(const QString& scheme)
{
    return scheme == QLatin1String("mqtt") || scheme == QLatin1String("tcp");
}

// The address without closing slashes, or nothing when it is no address
// of an accepted scheme with a host.
QString validBaseURL(const QString& text, const QString& origin, bool (*acceptedScheme)(const QString&))
{
    QString trimmed = text.trimmed();
    while (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const QUrl url(trimmed, QUrl::StrictMode);
    const bool ok = url.isValid() && acceptedScheme(url.scheme()) && !url.host().isEmpty() && (url.path().isEmpty())
                    && !url.hasQuery() && !url.hasFragment();
    // The empty result tells the caller to try its next source.
    if (!ok) {
        qCWarning(lcApp) << "ignoring server address from" << origin << ":" << text;
        return {};
    }
    return trimmed;
}

// A refused value falls through to the next source instead of ending the search. The fallback is
// returned unchecked, so it may be empty, as the push server's is by default.
QString configured(const char* environmentName, const QVariantMap& file, const QString& key, const QString& fallback,
                   bool (*acceptedScheme)(const QString&) = isWebScheme)
{
    const QString fromEnvironment = qEnvironmentVariable(environmentName);
    // A variable set to nothing counts as unset, so it cannot blank out an address.
    if (!fromEnvironment.isEmpty()) {
        const QString url = validBaseURL(fromEnvironment, QString::fromLatin1(environmentName), acceptedScheme);
        if (!url.isEmpty())
            return url;
    }
    const QVariant fromFile = file.value(key);
    // An absent key gives an invalid variant and is passed over without a log line, as is a value
    // that is not text.
    if (fromFile.typeId() == QMetaType::QString) {
        const QString url = validBaseURL(fromFile.toString(), ServerConstants::configurationPath(), acceptedScheme);
        if (!url.isEmpty())
            return url;
    }
    return fallback;
}

// The defaults, unless VARI_ZIDU_DEFAULT_SERVER names a host and port that
// stands for every server without an address of its own (the test
// executables name a closed loopback port, so no test leaves the machine).
BaseURLs defaults()
{
    const QString stand = qEnvironmentVariable("VARI_ZIDU_DEFAULT_SERVER").trimmed();
    if (stand.isEmpty())
        return kDefaults;
    // Checking the web form covers the host and port for the broker as well, which differs only in
    // its scheme.
    const QString web =
        validBaseURL(QStringLiteral("http://") + stand, QStringLiteral("VARI_ZIDU_DEFAULT_SERVER"), isWebScheme);
    if (web.isEmpty())
        return kDefaults;
    const QString broker = QStringLiteral("mqtt://") + stand;
    // The push server keeps its default: none.
    return BaseURLs{web, web, web, web, web, web, broker, kDefaults.push, web, web, web};
}

BaseURLs load()
{
    const BaseURLs fallback = defaults();
    // Stays empty when the file is missing or unreadable; every lookup then misses and the entries
    // come from the environment or the fallback.
    QVariantMap file;
    const QString path = ServerConstants::configurationPath();
    if (QFileInfo::exists(path)) {
        bool ok = false;
        const QVariant content = plat::PropertyList::read(path, &ok);
        if (ok && content.typeId() == QMetaType::QVariantMap)
            file = content.toMap();
        else
            qCWarning(lcApp) << "server configuration unreadable, using the defaults:" << path;
    }
    return BaseURLs{
        configured("VARI_ZIDU_TERMINAL_URL", file, QStringLiteral("terminal"), fallback.terminal),
        configured("VARI_ZIDU_CHAT_URL", file, QStringLiteral("chat"), fallback.chat),
        configured("VARI_ZIDU_COMMUNITY_URL", file, QStringLiteral("community"), fallback.community),
        configured("VARI_ZIDU_CONTENT_URL", file, QStringLiteral("content"), fallback.content),
        configured("VARI_ZIDU_STORE_URL", file, QStringLiteral("store"), fallback.store),
        configured("VARI_ZIDU_IM_HTTP_URL", file, QStringLiteral("imhttp"), fallback.imHttp),
        configured("VARI_ZIDU_BROKER_URL", file, QStringLiteral("broker"), fallback.broker, isBrokerScheme),
        configured("VARI_ZIDU_PUSH_URL", file, QStringLiteral("push"), fallback.push, isBrokerScheme),
        configured("VARI_ZIDU_SPACE_URL", file, QStringLiteral("space"), fallback.space),
        configured("VARI_ZIDU_REWARDS_URL", file, QStringLiteral("rewards"), fallback.rewards),
        configured("VARI_ZIDU_POSITIONS_URL", file, QStringLiteral("positions"), fallback.positions),
    };
}

// The configuration, read at first use, by reload(), and again at the first
// use after the home (whose Library holds the file) moved. Requests ask
// from any thread.
struct Configuration {
    QMutex mutex;
    // Starts true, so the first current() loads.
    bool stale = true;
    BaseURLs urls;
};

Configuration& configuration()
{
    // Made once, even when several threads ask first, and never deleted, because the home-move
    // callback keeps the pointer.
    static Configuration* const made = [] {
        auto* config = new Configuration;
        plat::AppFolders::whenHomeMoves([config] {
            QMutexLocker lock(&config->mutex);
            // Only marks the set; the file in the new home is read at the next use.
            config->stale = true;
        });
        return config;
    }();
    return *made;
}

BaseURLs current()
{
    Configuration& config = configuration();
    QMutexLocker lock(&config.mutex);
    if (config.stale) {
        // Runs with the mutex held, so load() and what it calls must not use the address getters:
        // they would lock the same mutex again and hang.
        config.urls = load();
        config.stale = false;
    }
    // The copy is made before the lock is released, so the caller's set stays unchanged by a later
    // reload.
    return config.urls;
}

} // namespace

// Worked out at each call because the library folder moves with the home. It takes no lock, which
// lets load() call it.
QString ServerConstants::configurationPath()
{
    return plat::AppFolders::library() + QStringLiteral("/ServerHosts.plist");
}

QString ServerConstants::pushURL()
{
    return current().push;
}

QString ServerConstants::terminalBaseURL()
{
    return current().terminal;
}
QString ServerConstants::chatBaseURL()
{
    return current().chat;
}
QString ServerConstants::communityBaseURL()
{
    return current().community;
}
// Has no entry of its own, so it moves with the community entry.
QString ServerConstants::communitySignInBaseURL()
{
    return current().community;
}
QString ServerConstants::contentBaseURL()
{
    return current().content;
}
QString ServerConstants::storeBaseURL()
{
    return current().store;
}
QString ServerConstants::spaceBaseURL()
{
    return current().space;
}

QString ServerConstants::rewardsTerminalURL()
{
    // The slash is added here because the base has no closing one and kTerminalPath no leading
    // one.
    return current().rewards + QLatin1Char('/') + QLatin1String(kTerminalPath);
}
QString ServerConstants::positionsBaseURL()
{
    return current().positions;
}

QString ServerConstants::imHttpBaseURL()
{
    return current().imHttp;
}

QString ServerConstants::imHttpServerAddress()
{
    const QUrl url(current().imHttp);
    return url.host() + QLatin1Char(':') + QString::number(url.port(80));
}

QString ServerConstants::brokerHost()
{
    return QUrl(current().broker).host();
}

int ServerConstants::brokerPort()
{
    return QUrl(current().broker).port(kBrokerPort);
}

QString ServerConstants::storeLookupURL()
{
    return storeBaseURL() + QStringLiteral("/cn/lookup?id=") + QLatin1String(kStoreAppId);
}

QString ServerConstants::downloadPageURL()
{
    // kDownloadPagePath brings its own leading slash, so none is added.
    return contentBaseURL() + QLatin1String(kDownloadPagePath);
}

QString ServerConstants::terminalURL()
{
    return terminalBaseURL() + QLatin1Char('/') + QLatin1String(kTerminalPath);
}

// Loads whether or not the set is stale, and clears the mark so that the next getter does not load
// a second time.
void ServerConstants::reload()
{
    Configuration& config = configuration();
    QMutexLocker lock(&config.mutex);
    config.urls = load();
    config.stale = false;
}
