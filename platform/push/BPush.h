#pragma once

#include "platform/push/PushService.h"

// The push-service client library's class as the app calls it: class
// methods over the one plat::PushService.
class BPush {
public:
    static void registerChannel(const QVariantMap& launchOptions, const QString& apiKey, int pushMode,
                                const QVariant& firstAction, const QVariant& secondAction, const QVariant& category,
                                bool isDebug);
    static void handleNotification(const QVariantMap& payload);
    static void registerDeviceToken(const QByteArray& deviceToken);
    static void bindChannelWithCompleteHandler(plat::PushService::CompleteHandler handler);
    static void setTag(const QString& tag, plat::PushService::CompleteHandler handler);
    static QString getChannelId();
};
