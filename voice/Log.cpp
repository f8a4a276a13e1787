/*
 * Defines the "voice" logging category that the voice code logs under.
 */
#include "voice/Log.h"

Q_LOGGING_CATEGORY(lcVoice, "voice")
