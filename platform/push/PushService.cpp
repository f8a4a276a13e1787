/*
 * Answers the app's registration, bind and tag calls locally and, once it has a server address,
 * runs a PushChannel whose payloads go to the application. A bind needs a registration with a key
 * first, and a tag needs a bound channel; both answer through the event loop. The ids live in a
 * JSON file that is read again at each use. channel_ holds the one live connection, and is deleted
 * when the address changes or the home moves. startChannel() delivers payloads directly, while
 * takeLaunchNotification() first collects them and hands over only the last.
 */
#include "platform/push/PushService.h"

#include "platform/foundation/AppFolders.h"
#include "platform/foundation/FoundationLog.h"
#include "platform/foundation/WholeFile.h"
#include "platform/push/PushChannel.h"
#include "platform/ui/Application.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTimer>

namespace plat {

namespace {

const QString kChannelId = QStringLiteral("channel_id");
const QString kUserId = QStringLiteral("user_id");
const QString kAppId = QStringLiteral("app_id");

// Completions never run inside the call that asked for them.
void answerLater(PushService::CompleteHandler handler, const QVariant& result, const QVariant& error)
{
    if (!handler)
        return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [handler, result, error] { handler(result, error); }, Qt::QueuedConnection);
}

QVariantMap failure(int code, const QString& message)
{
    return {{QStringLiteral("error_code"), code}, {QStringLiteral("error_msg"), message}};
}

// The empty text fails too, so a key missing from the channel file, which reads as empty, makes
// the whole file count as unreadable.
bool isDigits(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (!c.isDigit())
            return false;
    }
    return true;
}

} // namespace

PushService& PushService::shared()
{
    // The instance is never deleted, so the pointer the home-move callback holds stays valid to
    // the end of the process.
    static PushService* const instance = [] {
        auto* made = new PushService;
        // The registration, the binding and the channel's file are the app's
        // in its home: another home starts unregistered, as a fresh launch.
        AppFolders::whenHomeMoves([made] { made->dropChannel(); });
        return made;
    }();
    return *instance;
}

void PushService::registerChannel(const QVariantMap& launchOptions, const QString& apiKey, int pushMode,
                                  const QVariant& firstAction, const QVariant& secondAction, const QVariant& category,
                                  bool isDebug)
{
    record(QStringLiteral("registerChannel"),
           {launchOptions, apiKey, pushMode, firstAction, secondAction, category, isDebug});
    apiKey_ = apiKey;
    // A later call with an empty key withdraws the registration, but leaves bound_ and a running
    // channel as they are.
    registered_ = !apiKey.isEmpty();
    if (!registered_)
        qCWarning(lcPlatform) << "push: channel registered without an API key";
}

void PushService::handleNotification(const QVariantMap& payload)
{
    record(QStringLiteral("handleNotification"), {payload});
}

void PushService::registerDeviceToken(const QByteArray& deviceToken)
{
    record(QStringLiteral("registerDeviceToken"), {deviceToken});
}

void PushService::bindChannelWithCompleteHandler(CompleteHandler handler)
{
    record(QStringLiteral("bindChannelWithCompleteHandler"), {});
    const QString requestId = randomDigits(10);
    // The failure set for tests is used up by one bind and comes before the registration check, so
    // it also answers on an unregistered service.
    if (failNextBind_ != 0) {
        const int code = failNextBind_;
        failNextBind_ = 0;
        QVariantMap error = failure(code, failNextBindMessage_);
        error.insert(QStringLiteral("request_id"), requestId);
        answerLater(std::move(handler), QVariant(), error);
        return;
    }
    if (!registered_) {
        answerLater(std::move(handler), QVariant(), failure(30602, QStringLiteral("channel not registered")));
        return;
    }
    QVariantMap result = storedChannel();
    // These two entries go only into the answer's copy; the file keeps just the ids.
    result.insert(QStringLiteral("request_id"), requestId);
    result.insert(QStringLiteral("error_code"), 0);
    bound_ = true;
    // The answer does not wait for the connection: a bind succeeds with the server away or with no
    // address set.
    startChannel();
    answerLater(std::move(handler), result, QVariant());
}

void PushService::setTag(const QString& tag, CompleteHandler handler)
{
    record(QStringLiteral("setTag"), {tag});
    // takeLaunchNotification() sets bound_ as well, so a tag can succeed before any bind on this
    // start.
    if (!bound_) {
        answerLater(std::move(handler), QVariant(), failure(30608, QStringLiteral("channel not bound")));
        return;
    }
    const QVariantMap result{{QStringLiteral("tag"), tag},
                             {QStringLiteral("request_id"), randomDigits(10)},
                             {QStringLiteral("error_code"), 0}};
    answerLater(std::move(handler), result, QVariant());
}

QString PushService::getChannelId()
{
    record(QStringLiteral("getChannelId"), {});
    // The file is looked for first because storedChannel() would make an id, and merely asking
    // must not create one.
    if (!bound_ && !QFile::exists(channelFilePath()))
        return QString();
    return storedChannel().value(kChannelId).toString();
}

void PushService::setServerAddress(const QUrl& server)
{
    const bool valid = server.isValid() && (server.scheme() == u"mqtt" || server.scheme() == u"tcp")
                       && !server.host().isEmpty() && server.port() > 0;
    if (!server.isEmpty() && !valid)
        qCWarning(lcPlatform) << "push: ignoring the server address" << server.toString();
    // A refused address counts as the empty one: it also replaces a good address set earlier and
    // ends its channel.
    const QUrl chosen = valid ? server : QUrl();
    if (chosen == server_)
        return;
    server_ = chosen;
    delete channel_;
    channel_ = nullptr;
    if (bound_)
        startChannel();
}

void PushService::startChannel()
{
    // An existing channel is kept, so a bind during the launch collection neither reconnects nor
    // disturbs what is being collected.
    if (channel_ || server_.isEmpty())
        return;
    makeChannel();
    channel_->start();
}

// Only makes and wires the channel. The caller starts it, after connecting whatever else it needs,
// and must have cleared channel_ before, as the pointer is overwritten here.
void PushService::makeChannel(std::shared_ptr<bool> collecting, std::shared_ptr<QList<QVariantMap>> kept)
{
    const QString channelId = storedChannel().value(kChannelId).toString();
    channel_ = new PushChannel(server_, channelId, AppFolders::library() + QStringLiteral("/PushService/seen"),
                               QCoreApplication::instance());
    QObject::connect(channel_, &PushChannel::payloadReceived, channel_, [this, collecting, kept](const QVariantMap& p) {
        // The flag is read for each payload, so clearing it switches the same connection from
        // collecting to delivering.
        if (collecting && *collecting)
            kept->append(p);
        else
            deliver(p);
    });
}

void PushService::deliver(const QVariantMap& payload)
{
    Application* application = Application::sharedApplication();
    if (!application->delegate()) {
        qCWarning(lcPlatform) << "push: a payload arrived before the application launched; dropped";
        return;
    }
    application->receiveRemoteNotification(payload);
}

void PushService::takeLaunchNotification(int windowMs, LaunchNotificationHandler launchedFrom)
{
    // The channel file is the sign of a bind on an earlier start. Without it or an address,
    // launchedFrom is not called.
    if (server_.isEmpty() || !QFile::exists(channelFilePath()))
        return;
    delete channel_;
    channel_ = nullptr;
    bound_ = true;
    auto collecting = std::make_shared<bool>(true);
    auto kept = std::make_shared<QList<QVariantMap>>();
    makeChannel(collecting, kept);
    // Whichever comes first, the backlog's end or the window's, ends the
    // collection; both go with the channel.
    const auto launch = [collecting, kept, launchedFrom = std::move(launchedFrom)] {
        // The second caller stops here. With a window of 3000 ms and a backlog that ends after 400
        // ms, the work is done at 400 and the timer finds the flag cleared.
        if (!*collecting)
            return;
        *collecting = false;
        if (kept->isEmpty())
            return;
        if (kept->size() > 1)
            qCInfo(lcPlatform) << "push:" << kept->size() - 1 << "older notices kept while away are not opened";
        // Payloads are kept in order of arrival, so the last is the newest: of three kept, two are
        // only counted in the log and the third is handed over.
        if (launchedFrom)
            launchedFrom(kept->last());
    };
    QObject::connect(channel_, &PushChannel::backlogEnded, channel_, launch);
    // With the channel as its context, the timer's call is dropped if the channel is deleted
    // before the window ends.
    QTimer::singleShot(windowMs, channel_, launch);
    channel_->start();
}

QStringList PushService::recordedCallNames() const
{
    QStringList names;
    for (const Call& call : calls_)
        names.append(call.name);
    return names;
}

void PushService::failNextBindForTesting(int errorCode, const QString& message)
{
    // Zero means that no failure is waiting, so a zero passed in is replaced by a real code.
    failNextBind_ = errorCode == 0 ? 30607 : errorCode;
    failNextBindMessage_ = message;
}

void PushService::dropChannel()
{
    // The server address and the channel file stay: the next bind connects to the same server,
    // with the id stored in the home of that moment.
    delete channel_;
    channel_ = nullptr;
    apiKey_.clear();
    registered_ = false;
    bound_ = false;
}

void PushService::resetForTesting()
{
    dropChannel();
    calls_.clear();
    server_ = QUrl();
    failNextBind_ = 0;
    failNextBindMessage_.clear();
}

void PushService::record(const QString& name, const QVariantList& arguments)
{
    // The list grows with each recorded call until resetForTesting() empties it.
    calls_.append(Call{name, arguments});
}

QString PushService::channelFilePath() const
{
    return AppFolders::library() + QStringLiteral("/PushService/channel.json");
}

QVariantMap PushService::storedChannel()
{
    const QString path = channelFilePath();
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        // Text that does not parse, including a file cut off at 4096 bytes, gives an empty object,
        // which fails the digit checks below and leads to new ids.
        const QJsonObject stored = QJsonDocument::fromJson(file.read(4096)).object();
        const QVariantMap channel = stored.toVariantMap();
        if (isDigits(channel.value(kChannelId).toString()) && isDigits(channel.value(kUserId).toString())
            && isDigits(channel.value(kAppId).toString()))
            return channel;
        qCWarning(lcPlatform) << "push: unreadable channel file, making a new channel id";
    }
    // Ids are handled as text: 19 digits can exceed a signed 64-bit number.
    const QVariantMap channel{{kChannelId, randomDigits(19)}, {kUserId, randomDigits(18)}, {kAppId, randomDigits(7)}};
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!writeWholeFile(path, QJsonDocument(QJsonObject::fromVariantMap(channel)).toJson()))
        qCWarning(lcPlatform) << "push: cannot keep the channel id in" << path;
    return channel;
}

QString PushService::randomDigits(int count)
{
    QString digits;
    digits.reserve(count);
    QRandomGenerator* random = QRandomGenerator::global();
    // bounded(9) yields 0 to 8, so the first digit is 1 to 9 and the text never starts with a
    // zero.
    digits.append(QChar('1' + random->bounded(9)));
    while (digits.size() < count)
        digits.append(QChar('0' + random->bounded(10)));
    return digits;
}

} // namespace plat
