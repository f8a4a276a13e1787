#pragma once

#include <QString>

// The voice engine's notification names (default notification centre).
// Captured level (object: the level 0 to 9), on the capture thread.
inline const QString SorelNotifyRecordLevel = QStringLiteral("SorelNotifyRecordLevel");
// Share of the playing file handed to the output (object: a float 0 to 1).
inline const QString SorelNotifyPlaybackProgross = QStringLiteral("SorelNotifyPlaybackProgross");
// The output queue stopped (no object).
inline const QString kPlaybackQueueStopped = QStringLiteral("playbackQueueStopped");
// Playback started or stopped (object: {"start", "tag", "file"}).
inline const QString SorelNotifyVoiceStatus = QStringLiteral("SorelNotifyVoiceStatus");
// StopAll was called (no object).
inline const QString SorelNotifyStopAllPlay = QStringLiteral("SorelNotifyStopAllPlay");
// An interruption notice reached the engine (object: {"InterruptionType"}).
inline const QString SorelNotifyInterruption = QStringLiteral("SorelNotifyInterruption");
// The output went to headphones (object: {"portType": "Headphones"}).
inline const QString SorelNotifyRouteChange = QStringLiteral("SorelNotifyRouteChange");
