#pragma once

#include <QString>

#include <functional>
#include <optional>

// Stand-in for the kit's voice engine: its interface and its Documents
// folder, no audio yet. The voice engine's own work replaces it in place.
class SorelVoiceMsgEngine {
public:
    static SorelVoiceMsgEngine* Instance();

    // The app's Documents folder; makes sure "upload" exists inside it.
    static QString documentPath();

    bool StartRecording(std::function<void(qint32 level)> levelBlock);
    // The recorded file's name relative to Documents, or nothing.
    std::optional<QString> StopRecording(bool cancel, qint32* duration);
    bool StartPlay(const QString& fileName, quint64 tag, std::function<void(float)> progressBlock,
                   std::function<void(bool)> statusBlock);
    void StopPlay();
    static void StopAll();

    void setAutoLoudSpeakerMode(bool on);
    void setAutoBlackScreen(bool blackScreen, bool autoChangeSpeaker);
    void setLoudSpeaker(bool on);
    void setForceDisableAutoLock(bool on);

private:
    SorelVoiceMsgEngine() = default;
    bool autoLoudSpeakerMode_ = false;
    bool autoBlackScreen_ = false;
    bool autoChangeSpeaker_ = false;
    bool loudSpeaker_ = false;
    bool forceDisableAutoLock_ = false;
};
