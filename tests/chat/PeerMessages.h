#pragma once

#include "imkit/VYImKit.h"
#include "imkit/messages/VYMessage.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>

#include <memory>

// Messages of a peer's kit as they come on the wire, for tests that feed
// the broker what another user's phone sends.
namespace chattest {

template <typename Kind>
std::shared_ptr<Kind> fromPeer(const QString& from, const QString& to, qint32 chatType = 0)
{
    auto message = std::make_shared<Kind>();
    message->chatType = chatType;
    message->fromid = from;
    message->toid = to;
    message->mTimeMs = VYImKitInstance()->nextSendingTime();
    message->mTime = message->mTimeMs / 1000;
    return message;
}

inline QByteArray wire(const VYMessage& message)
{
    QVariantList array{1};
    return message.pickerToMutableArray(array);
}

} // namespace chattest
