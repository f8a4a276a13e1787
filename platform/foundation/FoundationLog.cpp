/*
 * Defines the logging category whose messages appear under the name "platform".
 */
#include "platform/foundation/FoundationLog.h"

Q_LOGGING_CATEGORY(lcPlatform, "platform")
