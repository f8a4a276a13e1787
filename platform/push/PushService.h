#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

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
// Main thread only.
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

    // For tests.
    QList<Call> recordedCalls() const { return calls_; }
    QStringList recordedCallNames() const;
    void failNextBindForTesting(int errorCode = 30607, const QString& message = QStringLiteral("bind failed"));
    void resetForTesting();

private:
    PushService() = default;
    void record(const QString& name, const QVariantList& arguments);
    QString channelFilePath() const;
    QVariantMap storedChannel(); // read, or made and written once
    static QString randomDigits(int count);

    QList<Call> calls_;
    QString apiKey_;
    bool registered_ = false;
    bool bound_ = false;
    int failNextBind_ = 0;
    QString failNextBindMessage_;
};

} // namespace plat
