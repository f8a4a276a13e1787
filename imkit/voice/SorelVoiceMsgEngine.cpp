#include "imkit/voice/SorelVoiceMsgEngine.h"

#include "platform/foundation/AppFolders.h"

#include <QDir>

SorelVoiceMsgEngine* SorelVoiceMsgEngine::Instance()
{
    static SorelVoiceMsgEngine* engine = new SorelVoiceMsgEngine;
    return engine;
}

QString SorelVoiceMsgEngine::documentPath()
{
    const QString documents = plat::AppFolders::documents();
    QDir().mkpath(documents + QStringLiteral("/upload"));
    return documents;
}

bool SorelVoiceMsgEngine::StartRecording(std::function<void(qint32)>)
{
    return false;
}

std::optional<QString> SorelVoiceMsgEngine::StopRecording(bool, qint32* duration)
{
    if (duration)
        *duration = 0;
    return std::nullopt;
}

bool SorelVoiceMsgEngine::StartPlay(const QString&, quint64, std::function<void(float)>, std::function<void(bool)>)
{
    return false;
}

void SorelVoiceMsgEngine::StopPlay() {}

void SorelVoiceMsgEngine::StopAll() {}

void SorelVoiceMsgEngine::setAutoLoudSpeakerMode(bool on)
{
    autoLoudSpeakerMode_ = on;
}

void SorelVoiceMsgEngine::setAutoBlackScreen(bool blackScreen, bool autoChangeSpeaker)
{
    autoBlackScreen_ = blackScreen;
    autoChangeSpeaker_ = blackScreen && autoChangeSpeaker;
}

void SorelVoiceMsgEngine::setLoudSpeaker(bool on)
{
    loudSpeaker_ = on;
}

void SorelVoiceMsgEngine::setForceDisableAutoLock(bool on)
{
    forceDisableAutoLock_ = on;
}
