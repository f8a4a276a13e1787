/*
 * Holds the single definition behind `lcVoice`; a second would break linking.
 */
#include "voice/VoiceLog.h"

Q_LOGGING_CATEGORY(lcVoice, "voice")
