// The kit's voice engine on the file audio backend: speech from espeak-ng is
// the microphone, played sound is kept, and the standard Opus tools check
// what the engine writes and plays.
#include "imkit/voice/SorelNotify.h"
#include "imkit/voice/SorelVoiceMsgEngine.h"
#include "platform/audio/AudioBackend.h"
#include "platform/audio/AudioSession.h"
#include "platform/audio/FileAudio.h"
#include "platform/audio/Proximity.h"
#include "platform/dispatch/Timer.h"
#include "platform/foundation/AppFolders.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/support/AppTest.h"
#include "tests/support/VoiceFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QRegularExpression>

#include <cmath>

using namespace voicetest;
using plat::AudioSession;
using plat::FileAudio;
using testsupport::spinFor;
using testsupport::waitUntil;

namespace {

constexpr int kCaptureBufferBytes = 3202; // 0.1 s of 16 kHz, as the recorder asks

// Everything the engine hands back, from whichever thread.
struct Reports {
    QMutex mutex;
    QList<int> levels;
    QList<float> progress;
    QList<bool> statuses;

    void level(qint32 value)
    {
        QMutexLocker lock(&mutex);
        levels.append(value);
    }
    QList<bool> statusList()
    {
        QMutexLocker lock(&mutex);
        return statuses;
    }
    std::function<void(float)> progressBlock()
    {
        return [this](float share) {
            QMutexLocker lock(&mutex);
            progress.append(share);
        };
    }
    std::function<void(bool)> statusBlock()
    {
        return [this](bool start) {
            QMutexLocker lock(&mutex);
            statuses.append(start);
        };
    }
};

class VoiceEngineTest : public testsupport::AppTest {
protected:
    void TearDown() override
    {
        // The engine's notices go out through the main queue: those of this
        // test reach its own observers, not a later test's.
        QCoreApplication::processEvents();
        AppTest::TearDown();
    }

    QString documents() const { return plat::AppFolders::documents(); }
    QString inDocuments(const QString& name) const { return documents() + "/" + name; }

    // A spoken sentence as a WAV file (espeak-ng's own rate).
    QString speech(const QString& name, const QString& text)
    {
        const QString path = homePath() + "/" + name;
        const ToolRun run = runTool("espeak-ng", {"-w", path, text});
        EXPECT_EQ(run.exitCode, 0) << run.text.toStdString();
        return path;
    }

    // The engine with the file backend and `microphone`, real time or as
    // fast as read.
    SorelVoiceMsgEngine* engineWith(const QString& microphone, bool realTime = false)
    {
        FileAudio::use({microphone, {}, realTime});
        FileAudio::clearOutput(); // what an earlier test played
        return SorelVoiceMsgEngine::Instance();
    }

    // An Opus file as a peer's recording: the standard encoder's, from speech.
    QString receivedFile(const QString& name, const QString& text)
    {
        const QString wav = speech(name + ".wav", text);
        QDir().mkpath(documents() + "/upload");
        const QString relative = "upload/" + name + ".opus";
        const ToolRun run = runTool("opusenc", {"--quiet", wav, inDocuments(relative)});
        EXPECT_EQ(run.exitCode, 0) << run.text.toStdString();
        return relative;
    }

    // opusdec's decode of a file at `rate`, undithered.
    Pcm standardDecode(const QString& file, int rate)
    {
        const QString wav = homePath() + "/decoded.wav";
        const ToolRun run = runTool("opusdec", {"--quiet", "--no-dither", "--rate", QString::number(rate), file, wav});
        EXPECT_EQ(run.exitCode, 0) << run.text.toStdString();
        return wavSamples(readFile(wav));
    }
};

} // namespace

TEST_F(VoiceEngineTest, RecordingMakesANamedOpusFileOfTheWholeSeconds)
{
    SorelVoiceMsgEngine* engine =
        engineWith(speech("mic.wav", "Good morning, class. Today we read a story together, and then we sing."));
    Reports reports;
    int levelNotices = 0;
    QObject observer;
    plat::NotificationCenter::defaultCenter().addObserver(&observer, SorelNotifyRecordLevel,
                                                          [&](const plat::Notification&) { ++levelNotices; });
    const double before = QDateTime::currentMSecsSinceEpoch() - 978307200000.0;
    ASSERT_TRUE(engine->StartRecording([&](qint32 level) { reports.level(level); }));
    const double after = QDateTime::currentMSecsSinceEpoch() - 978307200000.0;
    EXPECT_FALSE(engine->StartRecording([](qint32) {})) << "one recording at a time";
    ASSERT_TRUE(waitUntil([] { return FileAudio::microphoneFinished(); }));
    const qint64 microphoneSamples = FileAudio::microphoneBytesRead() / 2;
    const int buffers = int((microphoneSamples * 2 + kCaptureBufferBytes - 1) / kCaptureBufferBytes);
    ASSERT_TRUE(waitUntil([&] { return levelNotices == buffers - 1; })) << levelNotices << " of " << buffers - 1;

    qint32 duration = -1;
    const std::optional<QString> name = engine->StopRecording(false, &duration);
    ASSERT_TRUE(name);
    const QRegularExpressionMatch match = QRegularExpression("^upload/(\\d+)0\\.opus$").match(*name);
    ASSERT_TRUE(match.hasMatch()) << name->toStdString();
    EXPECT_GE(match.captured(1).toDouble(), std::floor(before));
    EXPECT_LE(match.captured(1).toDouble(), std::ceil(after));
    // Each captured buffer counts a tenth of a second; the seconds are whole.
    EXPECT_EQ(duration, qint32(microphoneSamples * 2 / (10 * kCaptureBufferBytes)));
    EXPECT_GE(duration, 3);
    EXPECT_TRUE(engine->recordTmpFile().isEmpty());

    // The standard tools take the file and give back what was recorded: the
    // whole microphone but its first buffer, which only starts the capture.
    const QString file = inDocuments(*name);
    const ToolRun info = runTool("opusinfo", {file});
    EXPECT_EQ(info.exitCode, 0) << info.text.toStdString();
    EXPECT_FALSE(info.text.contains("WARNING")) << info.text.toStdString();
    const Pcm decoded = standardDecode(file, 16000);
    const qint64 recorded = microphoneSamples - kCaptureBufferBytes / 2;
    EXPECT_EQ(qint64(decoded.size()), recorded);

    // Levels 0 to 9, about one per buffer, louder while speaking.
    QMutexLocker lock(&reports.mutex);
    EXPECT_EQ(reports.levels.size(), buffers - 1);
    EXPECT_TRUE(std::all_of(reports.levels.begin(), reports.levels.end(), [](int l) { return l >= 0 && l <= 9; }));
    EXPECT_GE(*std::max_element(reports.levels.begin(), reports.levels.end()), 5);
}

TEST_F(VoiceEngineTest, CancelledRecordingLeavesNoFile)
{
    SorelVoiceMsgEngine* engine = engineWith(speech("mic.wav", "One, two, three, four."));
    ASSERT_TRUE(engine->StartRecording([](qint32) {}));
    const QString name = engine->recordTmpFile();
    ASSERT_TRUE(waitUntil([] { return FileAudio::microphoneFinished(); }));
    EXPECT_TRUE(QFile::exists(inDocuments(name)));
    qint32 duration = -1;
    EXPECT_FALSE(engine->StopRecording(true, &duration));
    EXPECT_EQ(duration, 2);
    EXPECT_FALSE(QFile::exists(inDocuments(name)));
    EXPECT_FALSE(engine->StopRecording(false, &duration)) << "nothing is recording";
    EXPECT_TRUE(QDir(documents() + "/upload").entryList(QDir::Files).isEmpty());

    // The next name carries the next counter.
    ASSERT_TRUE(engine->StartRecording([](qint32) {}));
    EXPECT_TRUE(engine->recordTmpFile().endsWith("1.opus")) << engine->recordTmpFile().toStdString();
    engine->StopRecording(true, nullptr);
}

TEST_F(VoiceEngineTest, PlaybackReportsStartProgressAndEndAndSoundsLikeTheStandardDecoder)
{
    SorelVoiceMsgEngine* engine = engineWith({});
    const QString file = receivedFile("received", "Please bring your homework tomorrow morning.");
    Reports reports;
    QList<QVariantMap> notices;
    QObject observer;
    plat::NotificationCenter::defaultCenter().addObserver(
        &observer, SorelNotifyVoiceStatus, [&](const plat::Notification& n) { notices << n.object.toMap(); });
    ASSERT_TRUE(engine->StartPlay(file, 42, reports.progressBlock(), reports.statusBlock()));
    ASSERT_TRUE(waitUntil([&] { return reports.statusList().size() == 2; }));
    EXPECT_EQ(reports.statusList(), (QList<bool>{true, false}));
    EXPECT_EQ(engine->tag(), 0u);
    EXPECT_FALSE(engine->isPlaying());
    {
        QMutexLocker lock(&reports.mutex);
        ASSERT_GE(reports.progress.size(), 3);
        EXPECT_TRUE(std::is_sorted(reports.progress.begin(), reports.progress.end()));
        EXPECT_FLOAT_EQ(reports.progress.last(), 1.0f);
    }
    ASSERT_TRUE(waitUntil([&] { return notices.size() == 2; }));
    EXPECT_EQ(notices[0].value("start").toBool(), true);
    EXPECT_EQ(notices[0].value("tag").toULongLong(), 42u);
    EXPECT_EQ(notices[0].value("file").toString(), file);
    EXPECT_EQ(notices[1].value("start").toBool(), false);
    EXPECT_FALSE(notices[1].contains("file"));

    // Every sample the standard decoder gives is played, the last piece too.
    const Pcm played = pcmFromBytes(FileAudio::output());
    const Pcm reference = standardDecode(inDocuments(file), 48000);
    ASSERT_EQ(played.size(), reference.size());
    // The same decoder; only the dither of the 16-bit conversion differs.
    int most = 0;
    Pcm difference(played.size());
    for (size_t i = 0; i < played.size(); ++i) {
        difference[i] = int16_t(int(played[i]) - int(reference[i]));
        most = std::max(most, std::abs(int(difference[i])));
    }
    EXPECT_LE(most, 64);
    EXPECT_LT(rms(difference), 0.01 * rms(reference));
    EXPECT_FALSE(plat::Proximity::current().isMonitoringEnabled()) << "proximity is watched only while playing";
}

TEST_F(VoiceEngineTest, AnotherTagStopsTheFirstAndTheSameTagTogglesOff)
{
    SorelVoiceMsgEngine* engine = engineWith({}, true);
    const QString first = receivedFile("first", "This is the first message, and it is rather long to play.");
    const QString second = receivedFile("second", "And this is the second one.");
    Reports one, two;
    ASSERT_TRUE(engine->StartPlay(first, 1, one.progressBlock(), one.statusBlock()));
    ASSERT_TRUE(engine->StartPlay(second, 2, two.progressBlock(), two.statusBlock()));
    EXPECT_EQ(one.statusList(), (QList<bool>{true, false}));
    EXPECT_EQ(two.statusList(), (QList<bool>{true}));
    EXPECT_EQ(engine->tag(), 2u);
    EXPECT_EQ(engine->playingFile(), second);

    EXPECT_FALSE(engine->StartPlay(second, 2, two.progressBlock(), two.statusBlock())) << "the same tag stops it";
    EXPECT_EQ(two.statusList(), (QList<bool>{true, false}));
    EXPECT_FALSE(engine->isPlaying());
    spinFor(200);
    EXPECT_EQ(one.statusList().size(), 2) << "a stopped playback reports nothing more";
    EXPECT_EQ(two.statusList().size(), 2);

    Reports missing;
    EXPECT_FALSE(engine->StartPlay("upload/none.opus", 3, missing.progressBlock(), missing.statusBlock()));
    EXPECT_TRUE(missing.statusList().isEmpty());
}

TEST_F(VoiceEngineTest, StopAllStopsRecordingAndPlayback)
{
    SorelVoiceMsgEngine::StopAll(); // before the engine exists: nothing
    // An engine an earlier test made has said so: that notice is not counted.
    QCoreApplication::processEvents();
    SorelVoiceMsgEngine* engine = engineWith(speech("mic.wav", "Hello there, how are you today?"), true);
    int stopAllNotices = 0;
    QObject observer;
    plat::NotificationCenter::defaultCenter().addObserver(&observer, SorelNotifyStopAllPlay,
                                                          [&](const plat::Notification&) { ++stopAllNotices; });
    ASSERT_TRUE(engine->StartRecording([](qint32) {}));
    const QString recording = engine->recordTmpFile();
    spinFor(150);
    SorelVoiceMsgEngine::StopAll();
    EXPECT_FALSE(engine->isRecording());
    EXPECT_FALSE(QFile::exists(inDocuments(recording))) << "the recording is cancelled";

    const QString file = receivedFile("clip", "A message that plays for a while, long enough to stop it.");
    Reports reports;
    ASSERT_TRUE(engine->StartPlay(file, 9, reports.progressBlock(), reports.statusBlock()));
    SorelVoiceMsgEngine::StopAll();
    EXPECT_EQ(reports.statusList(), (QList<bool>{true, false}));
    EXPECT_FALSE(engine->isPlaying());
    ASSERT_TRUE(waitUntil([&] { return stopAllNotices == 2; }));
}

TEST_F(VoiceEngineTest, InterruptionStopsARunningCaptureAndKeepsItsFile)
{
    SorelVoiceMsgEngine* engine = engineWith(speech("mic.wav", "We are interrupted by a telephone call now."));
    int levelNotices = 0;
    QObject levels;
    plat::NotificationCenter::defaultCenter().addObserver(&levels, SorelNotifyRecordLevel,
                                                          [&](const plat::Notification&) { ++levelNotices; });
    ASSERT_TRUE(engine->StartRecording([](qint32) {}));
    ASSERT_TRUE(waitUntil([] { return FileAudio::microphoneFinished(); }));
    EXPECT_TRUE(engine->isRecording());
    const qint64 microphoneSamples = FileAudio::microphoneBytesRead() / 2;
    // The microphone has handed everything over; the interruption comes once
    // the engine has taken every full buffer too, not while some still wait
    // for their turn on a busy machine.
    const int buffers = int((microphoneSamples * 2 + kCaptureBufferBytes - 1) / kCaptureBufferBytes);
    ASSERT_TRUE(waitUntil([&] { return levelNotices == buffers - 1; })) << levelNotices << " of " << buffers - 1;
    QList<QVariantMap> notices;
    QObject observer;
    plat::NotificationCenter::defaultCenter().addObserver(
        &observer, SorelNotifyInterruption, [&](const plat::Notification& n) { notices << n.object.toMap(); });

    AudioSession::sharedInstance().raiseInterruption(AudioSession::kInterruptionBegan);
    ASSERT_TRUE(waitUntil([&] { return !engine->isRecording(); }));
    ASSERT_TRUE(waitUntil([&] { return notices.size() == 1; }));
    EXPECT_EQ(notices[0].value("InterruptionType").toUInt(), 1u);
    // The capture is over and its file complete; the name waits for the stop.
    const QString name = engine->recordTmpFile();
    ASSERT_FALSE(name.isEmpty());
    EXPECT_EQ(qint64(standardDecode(inDocuments(name), 16000).size()), microphoneSamples - kCaptureBufferBytes / 2);
    qint32 duration = -1;
    EXPECT_EQ(engine->StopRecording(false, &duration), name);
    EXPECT_EQ(duration, 0) << "the capture had already ended";
    // The call is over: the shared audio session is not left interrupted.
    AudioSession::sharedInstance().raiseInterruption(AudioSession::kInterruptionEnded);
}

TEST_F(VoiceEngineTest, PullingOutTheHeadsetEndsACaptureFromItsMicrophone)
{
    AudioSession& session = AudioSession::sharedInstance();
    session.setHeadsetPluggedIn(true);
    SorelVoiceMsgEngine* engine =
        engineWith(speech("mic.wav", "This sentence is long enough to be cut short by the headset."), true);
    ASSERT_TRUE(engine->StartRecording([](qint32) {}));
    spinFor(400);
    session.setHeadsetPluggedIn(false);
    ASSERT_TRUE(waitUntil([] { return !FileAudio::microphoneOpen(); }));
    const qint64 atRemoval = FileAudio::microphoneBytesRead();
    spinFor(300);
    EXPECT_EQ(FileAudio::microphoneBytesRead(), atRemoval) << "nothing more is captured";
    EXPECT_FALSE(FileAudio::microphoneFinished());
    qint32 duration = -1;
    const std::optional<QString> name = engine->StopRecording(false, &duration);
    ASSERT_TRUE(name);
    EXPECT_EQ(duration, 0);
    const Pcm decoded = standardDecode(inDocuments(*name), 16000);
    EXPECT_EQ(qint64(decoded.size()), atRemoval / 2 - kCaptureBufferBytes / 2);
}

TEST_F(VoiceEngineTest, ProximitySwitchesEarpieceAndLoudspeakerWhilePlaying)
{
    SorelVoiceMsgEngine* engine = engineWith({}, true);
    AudioSession& session = AudioSession::sharedInstance();
    engine->setAutoLoudSpeakerMode(true);
    engine->setLoudSpeaker(true);
    ASSERT_TRUE(waitUntil([&] { return engine->currLoud(); }));
    EXPECT_EQ(session.currentRoute().outputs.value(0).type, AudioSession::kPortSpeaker);

    const QString file = receivedFile("clip", "Hold the phone to your ear to hear this message quietly.");
    ASSERT_TRUE(engine->StartPlay(file, 5, {}, {}));
    plat::Proximity& sensor = plat::Proximity::current();
    EXPECT_TRUE(sensor.isMonitoringEnabled());
    sensor.setObjectNear(true);
    ASSERT_TRUE(waitUntil([&] { return !engine->currLoud(); }));
    EXPECT_EQ(session.currentRoute().outputs.value(0).type, AudioSession::kPortReceiver);
    sensor.setObjectNear(false);
    ASSERT_TRUE(waitUntil([&] { return engine->currLoud(); }));
    EXPECT_EQ(session.currentRoute().outputs.value(0).type, AudioSession::kPortSpeaker);

    engine->StopPlay();
    EXPECT_FALSE(sensor.isMonitoringEnabled());
    sensor.setObjectNear(true);
    spinFor(100);
    EXPECT_TRUE(engine->currLoud()) << "without playback the sensor switches nothing";

    // With a headset in, the wish waits until it is pulled out.
    session.setHeadsetPluggedIn(true);
    ASSERT_TRUE(waitUntil([&] { return !engine->currLoud(); }));
    engine->setLoudSpeaker(true);
    spinFor(50);
    EXPECT_FALSE(engine->currLoud());
    EXPECT_TRUE(engine->currWantedLoud());
    session.setHeadsetPluggedIn(false);
    ASSERT_TRUE(waitUntil([&] { return engine->currLoud(); }));
}

TEST_F(VoiceEngineTest, IdleReleaseComesOnlyWhileNothingRuns)
{
    SorelVoiceMsgEngine* engine = engineWith(speech("mic.wav", "Still recording."));
    plat::Timer* idle = engine->idleTimer();
    ASSERT_TRUE(idle);
    EXPECT_EQ(idle->interval(), 60000);
    EXPECT_TRUE(idle->isActive());

    ASSERT_TRUE(engine->StartRecording([](qint32) {}));
    for (int minute = 0; minute < 6; ++minute)
        idle->fire();
    EXPECT_TRUE(engine->ok()) << "a recording is never released under it";
    EXPECT_TRUE(engine->isRecording());
    const std::optional<QString> name = engine->StopRecording(false, nullptr);
    ASSERT_TRUE(name);
    EXPECT_TRUE(QFile::exists(inDocuments(*name)));

    for (int minute = 0; minute < 4; ++minute)
        idle->fire();
    EXPECT_TRUE(engine->ok());
    EXPECT_EQ(engine->idleCount(), 4);
    idle->fire();
    EXPECT_FALSE(engine->ok()) << "released on the fifth idle minute";
    EXPECT_FALSE(engine->idleTimer());

    // The next use sets the engine up again.
    EXPECT_EQ(SorelVoiceMsgEngine::Instance(), engine);
    EXPECT_TRUE(engine->ok());
    EXPECT_EQ(engine->idleCount(), 0);

    // A playback also holds the release off.
    FileAudio::use({{}, {}, true});
    const QString file = receivedFile("clip", "A message that keeps playing while the minutes pass.");
    // The auto-lock guard counts its ticks without playback until it unlocks
    // the screen, across playbacks: one left disabled by an earlier playback
    // (its guard ticking meanwhile in real time) comes back first, which
    // starts the count anew.
    for (int tick = 0; tick < 2 && plat::IdleTimer::isDisabled(); ++tick)
        engine->disableAutoLockTimer()->fire();
    ASSERT_FALSE(plat::IdleTimer::isDisabled());
    ASSERT_TRUE(engine->StartPlay(file, 1, {}, {}));
    for (int minute = 0; minute < 6; ++minute)
        engine->idleTimer()->fire();
    EXPECT_TRUE(engine->ok());
    EXPECT_TRUE(engine->isPlaying());

    // The screen stays on while playing, and locks again on the second tick
    // after it.
    engine->disableAutoLockTimer()->fire();
    EXPECT_TRUE(plat::IdleTimer::isDisabled());
    engine->StopPlay();
    engine->disableAutoLockTimer()->fire();
    EXPECT_TRUE(plat::IdleTimer::isDisabled());
    engine->disableAutoLockTimer()->fire();
    EXPECT_FALSE(plat::IdleTimer::isDisabled());
}

// No microphone: the recording fails cleanly, and the log says why once.
TEST_F(VoiceEngineTest, WithoutAMicrophoneRecordingFailsCleanly)
{
    LogCapture log;
    // The machine's own devices, also after an earlier test chose files.
    plat::AudioBackend::chooseAgainFromEnvironment();
    SorelVoiceMsgEngine* engine = SorelVoiceMsgEngine::Instance();
    if (AudioSession::sharedInstance().isInputAvailable())
        GTEST_SKIP() << "this machine has a microphone";
    EXPECT_FALSE(engine->StartRecording([](qint32) {}));
    EXPECT_FALSE(engine->StartRecording([](qint32) {}));
    EXPECT_TRUE(engine->recordTmpFile().isEmpty());
    EXPECT_FALSE(engine->isRecording());
    EXPECT_FALSE(engine->StopRecording(false, nullptr));
    EXPECT_TRUE(QDir(documents() + "/upload").entryList(QDir::Files).isEmpty());
    EXPECT_EQ(log.lines().filter("no sound input device").size(), 1) << log.lines().join('\n').toStdString();
}
