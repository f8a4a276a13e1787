#pragma once

#include "imkit/messages/VYMessage.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TGSession;
namespace plat { class SerialQueue; }

// Listener of sent and received messages; both are called on the main queue.
class WendoImKitDelegate {
public:
    virtual ~WendoImKitDelegate() = default;
    virtual void completionSendMessage(const VYMessagePtr& message) {}
    virtual void recevieMessage(const VYMessagePtr& message) {}
};

// Listener of the broker connection; called on the main queue.
class WendoImKitConnectDelegate {
public:
    virtual ~WendoImKitConnectDelegate() = default;
    virtual void didConnect(qint32 code) = 0;
    virtual void didDisConnect(qint32 code) = 0;
};

// The messaging kit's facade: the one object through which the app uses the
// kit. This holds its fields, its send-file queue, the addresses of the kit's
// HTTP API and the standard time.
class VYImKit {
public:
    bool badge = false;
    qint32 userid = 0;
    qint32 startTime = 0;
    QHash<qint32, VYMessagePtr> sendMessage;        // publishes in flight, by request token
    QHash<quint64, qint32> requestDict;             // HTTP transfers, by message id
    QHash<quint64, VYMessagePtr> delayedSendMessage; // waiting for their upload, by message id
    QString httpServerAddress;
    std::vector<std::weak_ptr<WendoImKitDelegate>> listeners;
    WendoImKitConnectDelegate* connectListener = nullptr; // not owned
    QString account;
    QString password;
    QString token;
    QString prefix;
    QString userIdf;
    TGSession* session = nullptr;

    // Local whole seconds since 1970 corrected by the server's difference.
    qint32 getStandardTime() const;

    // The serial queue of the kit's transfers and their results.
    plat::SerialQueue& sendFileDispatchQueue();
    bool isCurrentQueueSendFileQueue();
    // Runs the block on the send-file queue: at once when already there.
    void dispatchOnSendFileQueue(std::function<void()> block);

    QString loginUrl() const;
    QString logoutUrl() const;
    QString uploadUrl() const;
    QString getTimeUrl() const;

private:
    friend VYImKit* VYImKitInstance();
    VYImKit();
};

// The shared facade, created on first use from any thread.
VYImKit* VYImKitInstance();
