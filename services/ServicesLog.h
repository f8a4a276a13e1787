#pragma once

#include <QLoggingCategory>

// The log category of the services folder ("services"): the HTTP clients and
// the app's stores. Received text is always an argument, never a format.
Q_DECLARE_LOGGING_CATEGORY(lcServices)
