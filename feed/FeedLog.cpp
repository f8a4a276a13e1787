/*
 * Defines the log category that the folder's qCInfo and qCWarning calls name.
 */
#include "feed/FeedLog.h"

Q_LOGGING_CATEGORY(lcFeed, "feed")
