#pragma once

#include "imkit/connection/SorelRequest.h"

#include <QVariant>

#include <functional>
#include <memory>

// One request queued at the connection manager. Its completion is called
// exactly once: with no error when the broker acknowledged the publish, with
// an error when it was refused, cancelled or dropped at sign-out.
struct TGRPCRequest {
    using Completion = std::function<void(qint32 token, const QVariant& response, bool error)>;
    using QuickAck = std::function<void()>;

    qint32 token = 0;
    qint32 requestClass = 0;
    SorelRequest rawRequest;
    Completion completionBlock;
    QuickAck quickAckBlock;
    bool requiresCompletion = true;
    qint32 runningMessageSeqNo = 0;
};

using TGRPCRequestPtr = std::shared_ptr<TGRPCRequest>;
