#include "imkit/VYImKit.h"

#include "imkit/connection/TGSession.h"
#include "imkit/voice/SorelVoiceMsgEngine.h"
#include "platform/dispatch/SerialQueue.h"


VYImKit::VYImKit()
    : session(TGSession::instance())
{
    SorelVoiceMsgEngine::Instance()->setAutoLoudSpeakerMode(true);
}

VYImKit* VYImKitInstance()
{
    static VYImKit* kit = new VYImKit;
    return kit;
}

qint32 VYImKit::getStandardTime() const
{
    return session->GetStandardTime();
}

plat::SerialQueue& VYImKit::sendFileDispatchQueue()
{
    static plat::SerialQueue* queue = new plat::SerialQueue(QStringLiteral("MQ.messenger.sendfile"));
    return *queue;
}

bool VYImKit::isCurrentQueueSendFileQueue()
{
    return sendFileDispatchQueue().isCurrent();
}

void VYImKit::dispatchOnSendFileQueue(std::function<void()> block)
{
    plat::SerialQueue& queue = sendFileDispatchQueue();
    if (queue.isCurrent())
        block();
    else
        queue.async(std::move(block));
}

QString VYImKit::loginUrl() const
{
    return QStringLiteral("http://%1/ClientAPI/checkuserpwd").arg(httpServerAddress);
}

QString VYImKit::logoutUrl() const
{
    return QStringLiteral("http://%1/ClientAPI/cancellationuserinfo").arg(httpServerAddress);
}

QString VYImKit::uploadUrl() const
{
    return QStringLiteral("http://%1/ClientAPI/uploadfile").arg(httpServerAddress);
}

QString VYImKit::getTimeUrl() const
{
    return QStringLiteral("http://%1/ClientAPI/gettime").arg(httpServerAddress);
}
