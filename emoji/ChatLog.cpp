/*
 * Defines the log category that the header only declares.
 */
#include "emoji/ChatLog.h"

Q_LOGGING_CATEGORY(lcChat, "chat")
