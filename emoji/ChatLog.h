#pragma once

#include <QLoggingCategory>

// The log category of the chat screens ("chat"). Received text is always an
// argument of a log line, never its format.
Q_DECLARE_LOGGING_CATEGORY(lcChat)
