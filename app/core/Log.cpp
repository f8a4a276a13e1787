/*
 * Defines the logging category lcApp, whose messages carry the name "app".
 */
#include "Log.h"

Q_LOGGING_CATEGORY(lcApp, "app")
