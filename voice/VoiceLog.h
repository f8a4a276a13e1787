#pragma once

#include <QLoggingCategory>

// The voice folder's log category ("voice"): codecs, voice files, recorders
// and players. Received text is always an argument, never a format.
Q_DECLARE_LOGGING_CATEGORY(lcVoice)
