#pragma once

#include <QLoggingCategory>

// Log category of the screen kit ("platform.ui"). Received text is always an
// argument of the log line, never its format.
Q_DECLARE_LOGGING_CATEGORY(lcUi)
