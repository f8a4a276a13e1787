/*
 * Defines the logging category lcUi, which logs under the name "platform.ui".
 */
#include "platform/ui/Log.h"

Q_LOGGING_CATEGORY(lcUi, "platform.ui")
