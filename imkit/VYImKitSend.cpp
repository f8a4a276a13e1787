// The half of the facade that moves messages: sending (pictures and files
// uploaded first), receiving, and the connection manager's events.
#include "imkit/VYImKit.h"

#include "imkit/connection/TGSession.h"
#include "imkit/http/MQHttpRquestManager.h"
#include "imkit/messages/PayloadFields.h"
#include "imkit/messages/VYMessageFile.h"
#include "imkit/store/MTDatabase.h"
#include "imkit/store/VYChatManager.h"
#include "imkit/util/SorelUtil.h"
#include "imkit/util/VYKitLog.h"
#include "platform/foundation/Values.h"

#include <QFile>
#include <QSet>

#include <utility>

namespace {

// An upload succeeded when its result is the stored file's path: a text
// that is not empty and not a bare integer (an error code such as "-3").
std::optional<QString> uploadedPath(const QVariant& reply)
{
    const QVariant result = plat::valueForKey(reply, QStringLiteral("result"));
    if (!plat::isDictionary(reply) || !plat::isText(result))
        return std::nullopt;
    const QString text = result.toString();
    bool isInteger = false;
    const qlonglong number = text.toLongLong(&isInteger);
    if (text.isEmpty() || (isInteger && QString::number(number) == text))
        return std::nullopt;
    return text;
}

std::shared_ptr<VYMessageFile> asFile(const VYMessagePtr& message)
{
    if (message->mType != VYMessage::Image && message->mType != VYMessage::File)
        return nullptr;
    return std::dynamic_pointer_cast<VYMessageFile>(message);
}

} // namespace

QString VYImKit::topicOf(const VYMessage& message) const
{
    const QString ownPrefix = prefix();
    if (message.chatType == 1)
        return QStringLiteral("g/m/%1/%2%3").arg(message.toid, ownPrefix, message.fromid);
    return QStringLiteral("u/m/%1%2/%3%4").arg(ownPrefix, message.toid, ownPrefix, message.fromid);
}

// --- sending ----------------------------------------------------------------

void VYImKit::sendeMessage(const VYMessagePtr& message)
{
    sendeMessage(message, nullptr);
}

void VYImKit::sendeMessage(const VYMessagePtr& message, ProgressBlock progress)
{
    sendeMessage(message, std::move(progress), nullptr, nullptr);
}

void VYImKit::sendeMessage(const VYMessagePtr& message, ProgressBlock progress, MessageBlock success,
                           MessageBlock failure)
{
    if (!message)
        return;
    message->fromid = userIdf();
    switch (message->mType) {
    case VYMessage::Text:
    case VYMessage::Voice:
    case VYMessage::Command:
    case VYMessage::Image:
    case VYMessage::File:
        dispatchOnSendFileQueue([=, this] { handOn({message, progress, success, failure}); });
        break;
    default:
        break;
    }
}

QString VYImKit::chatLineKey(const VYMessage& message)
{
    return QString::number(message.chatType) + QLatin1Char('/') + message.toid;
}

// On the send-file queue. A picture is published only once uploaded, which
// may take long: a text handed after it must not overtake it, so the chat
// keeps a line while an upload of its own runs.
void VYImKit::handOn(Handed handed)
{
    const QString key = chatLineKey(*handed.message);
    QList<Handed>& line = chatLines_[key];
    line.append(std::move(handed));
    if (line.size() == 1)
        sendChatLine(key);
}

// On the send-file queue.
void VYImKit::sendChatLine(const QString& key)
{
    auto line = chatLines_.find(key);
    while (line != chatLines_.end() && !line->isEmpty()) {
        const Handed& head = line->first();
        if (asFile(head.message)) {
            delayedSendMessage_.insert(head.message->msgID, head.message);
            uploadFile(head.message->msgID, head.progress, head.success, head.failure);
            return;
        }
        const VYMessagePtr message = head.message;
        line->removeFirst();
        sendRealMessage(message);
        line = chatLines_.find(key);
    }
    chatLines_.remove(key);
    tellIfHandedWent();
}

// On the send-file queue.
void VYImKit::uploadEnded(const VYMessage& message)
{
    const QString key = chatLineKey(message);
    auto line = chatLines_.find(key);
    if (line == chatLines_.end() || line->isEmpty() || line->first().message->msgID != message.msgID)
        return;
    line->removeFirst();
    sendChatLine(key);
}

// On the send-file queue, once signed out: no connection will take them.
void VYImKit::failChatLines()
{
    const QHash<QString, QList<Handed>> lines = std::exchange(chatLines_, {});
    for (const QList<Handed>& line : lines) {
        // The head's upload was cancelled with the other transfers: it
        // failed too, first, so the chat shows it failed with its resend
        // and a resend keeps the order.
        for (const Handed& handed : line)
            publishEnded(handed.message, 0, true);
    }
}

void VYImKit::sendRealMessage(const VYMessagePtr& message)
{
    message->mStatus = 0;
    QVariantList array{1};
    const QByteArray data = message->pickerToMutableArray(array);
    VYKitLog(QStringLiteral("sendMessage %1: type %2, chat type %3, to %4, %5 bytes")
                 .arg(message->msgID)
                 .arg(message->mType)
                 .arg(message->chatType)
                 .arg(message->toid)
                 .arg(data.size()));
    dispatchOnSendFileQueue([this, message, data] {
        if (data.isEmpty() || signedOut_) {
            // Nothing to send (its file could not be read), or no one
            // signed in to send it: failed at once.
            publishEnded(message, 0, true);
            return;
        }
        // Kept as being sent before it goes out, so that a process that ends
        // before the broker's acknowledgement finds it at the next sign-in
        // and sends it again. A snapshot: the state changes on this queue
        // while the store's queue writes it.
        messageStoring_.add(MessageStoring::Kind::Sent, {message->copy()}, nullptr);
        publish(message, data);
    });
}

// On the send-file queue: hands a packed message to the connection.
void VYImKit::publish(const VYMessagePtr& message, const QByteArray& data)
{
    SorelRequest request;
    request.topic = topicOf(*message);
    request.data = data;
    const qint32 token = session->performRpc(request, [this, message](qint32 token, const QVariant&, bool error) {
        dispatchOnSendFileQueue([this, message, token, error] { publishEnded(message, token, error); });
    });
    sendMessage_.insert(token, message);
}

// At each sign-in: what this user handed and the broker never acknowledged
// before the last process ended (its state still "being sent" in the
// store) goes again, oldest first, with its id, time and body, so the peer
// keeps one copy if the first did arrive. A message still in flight here is
// left to its own publish.
void VYImKit::sendUnacknowledged()
{
    const std::shared_ptr<MTDatabase> store = MTDatabase::instance();
    if (!store)
        return;
    MTDatabase::dispatchOnDatabaseThread(
        [this, store] {
            const QList<VYMessagePtr> unsent = store->getUnacknowledgedMessages();
            if (unsent.isEmpty())
                return;
            dispatchOnSendFileQueue([this, store, unsent] {
                if (signedOut_ || store != MTDatabase::instance())
                    return;
                QSet<quint64> inFlight;
                for (const VYMessagePtr& message : std::as_const(sendMessage_))
                    inFlight.insert(message->msgID);
                int again = 0;
                for (const VYMessagePtr& message : unsent) {
                    if (inFlight.contains(message->msgID))
                        continue;
                    QVariantList array{1};
                    const QByteArray data = message->pickerToMutableArray(array);
                    if (data.isEmpty()) {
                        publishEnded(message, 0, true); // its file is gone: failed, to be sent anew
                        continue;
                    }
                    publish(message, data);
                    ++again;
                }
                VYKitLog(QStringLiteral("%1 messages the broker never acknowledged before the app ended go again")
                             .arg(again));
            });
        },
        false);
}

// On the send-file queue.
void VYImKit::publishEnded(const VYMessagePtr& message, qint32 token, bool failed)
{
    message->mStatus = failed ? 2 : 1;
    message->isUnread = false;
    sendMessage_.remove(token);
    // Said at once: a message the broker has is sent, whatever the store
    // does now (sending it again would give the peer a second copy). Its
    // state is kept, in order, as soon as the store takes it, and waits in
    // memory until then, so the history ends up holding what the chat shows.
    messageStoring_.add(MessageStoring::Kind::Sent, {message}, nullptr);
    tellListeners([message](WendoImKitDelegate& listener) { listener.completionSendMessage(message); });
    tellIfHandedWent();
}

// On the send-file queue.
void VYImKit::uploadFile(quint64 messageId, ProgressBlock progress, MessageBlock success, MessageBlock failure)
{
    const VYMessagePtr message = delayedSendMessage_.value(messageId);
    const std::shared_ptr<VYMessageFile> file = message ? asFile(message) : nullptr;
    if (!file)
        return;
    QFile local(file->localPath);
    QByteArray data;
    if (local.open(QIODevice::ReadOnly))
        data = local.readAll();
    else
        VYKitLog(QStringLiteral("file %1 of message %2 cannot be read: %3")
                     .arg(file->localPath)
                     .arg(messageId)
                     .arg(local.errorString()));
    plat::FormFields fields;
    if (!file->fileName.isEmpty())
        fields.append({QStringLiteral("filename"), file->fileName});
    fields.append({QStringLiteral("randomfile"), 1});
    fields.append({QStringLiteral("fromid"), userid()});

    auto finish = [=, this](const QString&, const QVariant& reply) {
        requestDict_.remove(messageId);
        delayedSendMessage_.remove(messageId);
        if (const std::optional<QString> path = uploadedPath(reply)) {
            file->remoteUrl = QStringLiteral("http://%1/%2").arg(httpServerAddress(), *path);
            VYKitLog(file->remoteUrl);
            sendRealMessage(message);
            uploadEnded(*message);
            if (success)
                plat::mainQueue().async([success, message] { success(message); });
            return;
        }
        VYKitLog(QStringLiteral("upload of message %1 failed: %2").arg(messageId).arg(plat::description(reply)));
        message->mStatus = 2;
        plat::mainQueue().async([failure, message] {
            if (failure)
                failure(message);
        });
        tellListeners([message](WendoImKitDelegate& listener) { listener.completionSendMessage(message); });
        uploadEnded(*message);
    };
    auto onProgress = [progress, message](float value) {
        if (progress)
            plat::mainQueue().async([progress, message, value] { progress(message, value); });
    };
    requestDict_.insert(messageId, MQHttpRquestManager::getInstance()->doUploadFile(
                                       uploadUrl(), data, fields, file->fileName, finish, onProgress));
}

void VYImKit::cancelMessage(const VYMessagePtr& message)
{
    if (!message)
        return;
    dispatchOnSendFileQueue([this, message] {
        if (asFile(message) && requestDict_.contains(message->msgID)) {
            MQHttpRquestManager::getInstance()->cancelRequestByToken(requestDict_.take(message->msgID));
            delayedSendMessage_.remove(message->msgID);
            uploadEnded(*message);
            return;
        }
        if (auto line = chatLines_.find(chatLineKey(*message)); line != chatLines_.end()) {
            // Waiting behind an upload of its chat: it never goes.
            for (qsizetype i = 1; i < line->size(); ++i) {
                if ((*line)[i].message == message) {
                    line->removeAt(i);
                    publishEnded(message, 0, true);
                    return;
                }
            }
        }
        for (auto it = sendMessage_.cbegin(); it != sendMessage_.cend(); ++it) {
            if (it.value() == message)
                session->cancelRpc(it.key(), true);
        }
    });
}

// --- downloads --------------------------------------------------------------

void VYImKit::downloadMessageFile(const VYMessagePtr& message, ProgressBlock progress, MessageBlock success,
                                  MessageBlock failure)
{
    const std::shared_ptr<VYMessageFile> file = message ? asFile(message) : nullptr;
    if (!file)
        return;
    dispatchOnSendFileQueue([=, this] {
        const QString path = SorelUtil::generateTmpFileName(message->msgID, file->fileSize);
        auto finish = [=, this](const QString&, const QVariant& reply) {
            requestDict_.remove(message->msgID);
            if (!reply.isValid()) {
                if (failure)
                    plat::mainQueue().async([failure, message] { failure(message); });
                return;
            }
            MTDatabase::dispatchOnDatabaseThread(
                [=] {
                    file->localPath = path;
                    if (const auto store = MTDatabase::instance())
                        store->updateMessage(message);
                    const auto conversation =
                        VYChatManagerInstance()->getConversation(message->conversationId(), message->chatType);
                    if (const auto last = conversation->message(); last && last->msgID == message->msgID) {
                        if (const auto lastFile = asFile(last))
                            lastFile->localPath = path;
                    }
                    if (success)
                        plat::mainQueue().async([success, message] { success(message); });
                },
                false);
        };
        auto onProgress = [progress, message](float value) {
            if (progress)
                plat::mainQueue().async([progress, message, value] { progress(message, value); });
        };
        requestDict_.insert(message->msgID, MQHttpRquestManager::getInstance()->doDownloadFile(file->remoteUrl, path,
                                                                                               finish, onProgress));
    });
}

void VYImKit::cancelDownload(const VYMessagePtr& message)
{
    if (!message || !asFile(message))
        return;
    dispatchOnSendFileQueue([this, message] {
        if (requestDict_.contains(message->msgID))
            MQHttpRquestManager::getInstance()->cancelRequestByToken(requestDict_.take(message->msgID));
    });
}

QImage VYImKit::imagedWithFileName(const QString& name) const
{
    return QImage(SorelUtil::getAbsolutePath(name));
}

// --- events of the connection manager ---------------------------------------

void VYImKit::actionMessage(const QString& name, const QVariant& object)
{
    if (name == TGSession::kRecieveMessage) {
        received(object.toByteArray());
    } else if (name == TGSession::kDidConnect) {
        const qint32 code = plat::intValue(object);
        if (code == 5) {
            signInAgain();
            return;
        }
        if (code == 4 && signInAgainIfOvertaken())
            return;
        if (code == 0) {
            QMutexLocker lock(&mutex_);
            reloginAttempts_ = 0;
        }
        tellConnectDelegate([code](WendoImKitConnectDelegate& delegate) { delegate.didConnect(code); });
    } else if (name == TGSession::kDidDisConnect) {
        const qint32 code = plat::intValue(object);
        tellConnectDelegate([code](WendoImKitConnectDelegate& delegate) { delegate.didDisConnect(code); });
    }
}

// On the MQTT client's network thread: the message is read here, stored on
// the database queue, and handed to the listeners on the main queue.
void VYImKit::received(const QByteArray& payload)
{
    received(QList<QByteArray>{payload}, nullptr);
}

// The payloads of one network read: read here (on the network thread, which
// then goes back to its socket), then stored, handed to the listeners and
// acknowledged in arrival order by messageStoring_. What cannot be read is
// acknowledged at once (it never will be stored); what is let go is not
// acknowledged, so the broker keeps it.
void VYImKit::received(const QList<QByteArray>& payloads, std::function<void()> acknowledge)
{
    QList<VYMessagePtr> messages;
    for (const QByteArray& payload : payloads) {
        if (VYMessagePtr message = VYMessage::messageFromPayload(payload))
            messages.append(std::move(message));
    }
    if (messages.isEmpty()) {
        if (acknowledge)
            acknowledge();
        return;
    }
    messageStoring_.add(MessageStoring::Kind::Received, messages,
                        [this, acknowledge = std::move(acknowledge)](bool stored, const QList<VYMessagePtr>& added) {
                            if (!stored)
                                return;
                            if (!added.isEmpty())
                                tellListeners([added](WendoImKitDelegate& listener) {
                                    for (const VYMessagePtr& message : added)
                                        listener.recevieMessage(message);
                                });
                            if (acknowledge)
                                acknowledge();
                        });
}
