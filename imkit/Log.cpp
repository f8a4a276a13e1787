/*
 * Defines the "imkit" logging category with Qt's default message level.
 */
#include "imkit/Log.h"

Q_LOGGING_CATEGORY(lcImkit, "imkit")
