/*
 * Defines the logging category that the service sources write under.
 */
#include "Log.h"

Q_LOGGING_CATEGORY(lcServices, "services")
