#pragma once

#include <QLoggingCategory>

// The platform layer's log category. Every folder has one category of its
// own ("platform", "app", "services", "imkit", ...) and logs through Qt's
// qCDebug/qCInfo/qCWarning with it; received text is always an argument,
// never a format.
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
