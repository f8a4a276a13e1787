/*
 * Defines the chat code's lcChat logging category, under the name "chat".
 */
#include "chat/ChatLog.h"

Q_LOGGING_CATEGORY(lcChat, "chat")
