#pragma once

#include <QLoggingCategory>

// The log category of the app's folders ("app": base, screens and shell).
// Received text is always an argument of a log line, never its format.
Q_DECLARE_LOGGING_CATEGORY(lcApp)
