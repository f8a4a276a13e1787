#pragma once

#include <QLoggingCategory>

// The messaging kit's log category ("imkit"). Received text is always an
// argument, never a format.
Q_DECLARE_LOGGING_CATEGORY(lcImkit)
