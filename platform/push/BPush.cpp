/*
 * Hands each call to the one shared push service, arguments in the same order. Nothing is kept
 * here, so callers all work on the same service state.
 */
#include "platform/push/BPush.h"

void BPush::registerChannel(const QVariantMap& launchOptions, const QString& apiKey, int pushMode,
                            const QVariant& firstAction, const QVariant& secondAction, const QVariant& category,
                            bool isDebug)
{
    plat::PushService::shared().registerChannel(launchOptions, apiKey, pushMode, firstAction, secondAction, category,
                                                isDebug);
}

void BPush::handleNotification(const QVariantMap& payload)
{
    plat::PushService::shared().handleNotification(payload);
}

void BPush::registerDeviceToken(const QByteArray& deviceToken)
{
    plat::PushService::shared().registerDeviceToken(deviceToken);
}

void BPush::bindChannelWithCompleteHandler(plat::PushService::CompleteHandler handler)
{
    // The handler came by value, so moving it on spares a second copy of what it captured; it must
    // not be used here afterwards.
    plat::PushService::shared().bindChannelWithCompleteHandler(std::move(handler));
}

void BPush::setTag(const QString& tag, plat::PushService::CompleteHandler handler)
{
    plat::PushService::shared().setTag(tag, std::move(handler));
}

QString BPush::getChannelId()
{
    // Asked of the service at each call, not cached, so a changed id shows at once.
    return plat::PushService::shared().getChannelId();
}
