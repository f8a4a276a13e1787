#pragma once

#include <QLoggingCategory>

// The log category of the class feed folder ("feed"). Received text is
// always an argument, never a format.
Q_DECLARE_LOGGING_CATEGORY(lcFeed)
