/*
 * Defines the log category "app" that the other files write to.
 */
#include "app/base/AppLog.h"

Q_LOGGING_CATEGORY(lcApp, "app")
