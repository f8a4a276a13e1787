#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>

namespace plat {

// Our stand-in of the outside push-service client library: the app registers
// a channel with its API key, hands over the device token and notice
// payloads, binds the channel (which yields the channel id it uploads to its
// own server) and sets tags. No network is involved: binding and tagging
// answer on the main queue, and every call is recorded so tests can see what
// the app asked for.
//
// The channel id is made once per installation and kept in a file in
// Library, so it is the same across starts; getChannelId() answers it once a
// channel has been bound (on this or an earlier start), and the empty text
// before that.
//
// With a push server's address (setServerAddress, mqtt://host:port) the
// channel is real: once bound (on this or an earlier start), it keeps a
// connection to the server (a PushChannel) and hands every payload that
// arrives to the application's remote-notification callback, in whatever
// state the application is. What arrived while the app was not running is
// kept by the server: takeLaunchNotification() fetches it without holding
// the launch up.
//
// Main thread only.
class PushChannel;

class PushService {
public:
    // (result, error): on success a result dictionary and no error; on
    // failure no result and an error dictionary (error_code, error_msg).
    using CompleteHandler = std::function<void(const QVariant& result, const QVariant& error)>;

    struct Call {
        QString name;
        QVariantList arguments;
    };

    static PushService& shared();

    void registerChannel(const QVariantMap& launchOptions, const QString& apiKey, int pushMode,
                         const QVariant& firstAction, const QVariant& secondAction, const QVariant& category,
                         bool isDebug);
    void handleNotification(const QVariantMap& payload);
    void registerDeviceToken(const QByteArray& deviceToken);
    // Result: channel_id, user_id, app_id, request_id, error_code 0. Fails
    // while no channel was registered with an API key.
    void bindChannelWithCompleteHandler(CompleteHandler handler);
    // Result: the tag, request_id, error_code 0. Fails while no channel is bound.
    void setTag(const QString& tag, CompleteHandler handler);
    QString getChannelId();

    // The push server (mqtt://host:port); an empty or other address leaves
    // the channel as a recording only.
    void setServerAddress(const QUrl& server);
    QUrl serverAddress() const { return server_; }
    // For a channel bound on an earlier start: connects and returns at once.
    // What the server kept while the app was away is collected instead of
    // delivered, until the server says it has sent it all or `windowMs`
    // have passed; then `launchedFrom` gets the newest of it, the notice the
    // app is launched from (nothing is called when none was kept). Later
    // payloads are delivered as they come; the channel stays connected.
    using LaunchNotificationHandler = std::function<void(const QVariantMap& payload)>;
    void takeLaunchNotification(int windowMs, LaunchNotificationHandler launchedFrom);
    // The live connection, once there is one (tests).
    PushChannel* channel() const { return channel_; }

    // For tests.
    QList<Call> recordedCalls() const { return calls_; }
    QStringList recordedCallNames() const;
    void failNextBindForTesting(int errorCode = 30607, const QString& message = QStringLiteral("bind failed"));
    void resetForTesting();

private:
    PushService() = default;
    void record(const QString& name, const QVariantList& arguments);
    // Stops the channel and forgets the registration and the binding.
    void dropChannel();
    QString channelFilePath() const;
    QVariantMap storedChannel(); // read, or made and written once
    static QString randomDigits(int count);

    void startChannel();
    // The channel of the stored id, which delivers what it receives unless
    // `collecting` is set and true, then it goes into `kept`.
    void makeChannel(std::shared_ptr<bool> collecting = {}, std::shared_ptr<QList<QVariantMap>> kept = {});
    void deliver(const QVariantMap& payload);

    QList<Call> calls_;
    QUrl server_;
    PushChannel* channel_ = nullptr;
    QString apiKey_;
    bool registered_ = false;
    bool bound_ = false;
    int failNextBind_ = 0;
    QString failNextBindMessage_;
};

} // namespace plat
