// The feed's recorder and player on the file audio backend: speech from
// espeak-ng is the microphone and what is played is kept.
#include "platform/audio/AudioSession.h"
#include "platform/audio/FileAudio.h"
#include "platform/audio/Proximity.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/Timer.h"
#include "platform/foundation/AppFolders.h"
#include "tests/support/AppTest.h"
#include "tests/support/VoiceFixtures.h"
#include "voice/Decapsulator.h"
#include "voice/Encapsulator.h"
#include "voice/PlayerManager.h"
#include "voice/RawAudioDataPlayer.h"
#include "voice/RecorderManager.h"

#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>

using namespace voicetest;
using plat::AudioSession;
using plat::FileAudio;
using testsupport::spinFor;
using testsupport::waitUntil;

namespace {

// What the recorder tells, in order, and on which thread.
class Recording : public RecordingDelegate {
public:
    void recordingFinishedWithFileName(const QString& path, double seconds) override
    {
        add("finished " + path);
        // add() locks the same mutex, which is not recursive, so it has to return before this lock
        // is taken; the other order would deadlock.
        QMutexLocker lock(&mutex);
        duration = seconds;
    }
    void recordingTimeout(const QString& path) override { add("timeout " + path); }
    void recordingStopped() override { add("stopped"); }
    void recordingFailed(const QString& message) override { add("failed " + message); }
    void levelMeterChanged(float level) override
    {
        QMutexLocker lock(&mutex);
        levels.append(level);
    }
    QStringList list()
    {
        QMutexLocker lock(&mutex);
        return events;
    }

    QMutex mutex;
    QStringList events;
    QList<float> levels;
    double duration = -1;

private:
    void add(const QString& event)
    {
        QMutexLocker lock(&mutex);
        events.append(event);
    }
};

// Counts the end reports instead of keeping a flag, so a test can tell one report from two.
class Listening : public PlayingDelegate {
public:
    void playingStoped() override { ++stops; }
    std::atomic<int> stops{0};
};

class SpeexRecorderPlayerTest : public testsupport::AppTest {
protected:
    // The shared recorder and player outlive the test: what it gave them
    // (delegates on its stack, its folder) is taken back even when a failed
    // check ended it early.
    void TearDown() override
    {
        // Null when the test never asked for the recorder, so cleaning up does not create the
        // shared one. The delegate goes first: by now the test's locals are gone, and cancelling
        // could still call into one.
        if (recorder_) {
            recorder_->setDelegate(nullptr);
            recorder_->cancelRecording();
            recorder_->setStoredFilePath({});
        }
        if (player_) {
            player_->setDelegate(nullptr);
            player_->stopPlaying();
        }
        AppTest::TearDown();
    }

    // Tests get the shared objects through these two accessors, because the pointer they note is
    // what TearDown cleans up. Calling sharedManager() directly would leave a stack delegate
    // behind.
    RecorderManager* recorder() { return recorder_ = RecorderManager::sharedManager(); }
    PlayerManager* player() { return player_ = PlayerManager::sharedManager(); }

    QString speech(const QString& name, const QString& text)
    {
        const QString path = homePath() + "/" + name;
        const ToolRun run = runTool("espeak-ng", {"-w", path, text});
        // An ASSERT needs a function that returns void, so a failed run is recorded here and the
        // path is returned all the same.
        EXPECT_EQ(run.exitCode, 0) << run.text.toStdString();
        return path;
    }

    // A clip as the recorder writes it, from `pcm` at 8 kHz.
    QString clip(const QString& name, const Pcm& pcm)
    {
        const QString path = homePath() + "/" + name;
        struct Done : EncapsulatingDelegate {
            void encapsulatingOver() override { over = true; }
            std::atomic<bool> over{false};
        } done;
        Encapsulator writer(path);
        writer.setDelegete(&done);
        writer.prepareForEncapsulating();
        const QByteArray bytes = pcmBytes(pcm);
        writer.inputPCMDataFromBuffer(bytes.constData(), int(bytes.size()));
        writer.stopEncapsulating(false);
        // Closing the input does not mean the file is finished, so this waits for the writer's own
        // report. Returning earlier could hand out a clip that is still being written.
        EXPECT_TRUE(waitUntil([&] { return done.over.load(); }));
        writer.setDelegete(nullptr);
        return path;
    }

    // What our reader decodes from a file.
    QByteArray decoded(const QString& path)
    {
        // Runs the decoding on the calling thread, without play(), so the player is never started
        // and just collects the bytes. The playing flag has to be set by hand because
        // convertOggToPCMWithData() skips its loop when it is false, which would give an empty
        // result.
        auto reader = std::make_shared<Decapsulator>(path);
        auto player = std::make_shared<RawAudioDataPlayer>();
        reader->setPlayer(player);
        reader->setIsPlaying(true);
        reader->convertOggToPCMWithData(readFile(path));
        return player->mPcmData();
    }

private:
    RecorderManager* recorder_ = nullptr;
    PlayerManager* player_ = nullptr;
};

} // namespace

TEST_F(SpeexRecorderPlayerTest, RecordsAClipWithLevelsAndATimeOutReport)
{
    FileAudio::use({speech("mic.wav", "Our class planted trees by the river this afternoon."), {}, false});
    RecorderManager* recorder = this->recorder();
    Recording delegate;
    recorder->setDelegate(&delegate);
    recorder->setStoredFilePath([] { return plat::AppFolders::documents() + "/uploadFile/4711/file"; });
    recorder->startRecording();
    ASSERT_TRUE(recorder->isRecording()) << delegate.list().join('\n').toStdString();
    const QString file = recorder->filename();
    EXPECT_TRUE(QRegularExpression("/uploadFile/4711/file/\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d{3}$")
                    .match(file)
                    .hasMatch())
        << file.toStdString();

    // A level every tenth of a second, the time-out once after a minute.
    plat::Timer* level = recorder->timerLevelMeter();
    plat::Timer* timeout = recorder->timerTimeout();
    ASSERT_TRUE(level && timeout);
    EXPECT_EQ(level->interval(), 100);
    EXPECT_FALSE(level->isSingleShot());
    EXPECT_EQ(timeout->interval(), 60000);
    EXPECT_TRUE(timeout->isSingleShot());
    ASSERT_TRUE(waitUntil([] { return FileAudio::microphoneFinished(); }));
    for (int tick = 0; tick < 5; ++tick)
        level->fire();
    // Fired twice on purpose: the list below must hold a single entry, so a second firing may not
    // report again.
    timeout->fire();
    timeout->fire();
    EXPECT_EQ(delegate.list(), QStringList{"timeout " + file});
    EXPECT_TRUE(recorder->isRecording()) << "the recording goes on after the time-out";
    {
        // Each of the five ticks above must have given one level. The block ends the lock before
        // list() is called further down, as list() takes it too.
        QMutexLocker lock(&delegate.mutex);
        ASSERT_EQ(delegate.levels.size(), 5);
        EXPECT_GT(delegate.levels.last(), 0.0f);
        EXPECT_LE(delegate.levels.last(), 1.0f);
    }

    spinFor(300);
    recorder->stopRecording();
    // Entry 0 is the time-out, so the stop is entry 1. It is checked without waiting, so it has to
    // be told before stopRecording() returns; the finish is waited for, as it may come later.
    EXPECT_EQ(delegate.list().value(1), "stopped");
    ASSERT_TRUE(waitUntil([&] { return delegate.list().size() == 3; }));
    EXPECT_EQ(delegate.list().value(2), "finished " + file);
    // The tolerance is wide on purpose: anything from 0.05 to 0.55 seconds passes.
    EXPECT_NEAR(delegate.duration, 0.3, 0.25);
    EXPECT_FALSE(recorder->timerLevelMeter());

    // speexdec takes the file; every whole frame of the microphone is in it.
    const qint64 samples = FileAudio::microphoneBytesRead() / 2;
    const ToolRun decode = runTool("speexdec", {file, homePath() + "/out.wav"});
    ASSERT_EQ(decode.exitCode, 0) << decode.text.toStdString();
    EXPECT_TRUE(decode.text.contains("8000 Hz")) << decode.text.toStdString();
    // Two bytes a sample, and the clip holds whole frames of 160. With 32100 microphone bytes
    // there are 16050 samples, 16050 / 160 gives 100 frames, and 16000 samples are expected; the
    // last 50 are dropped.
    EXPECT_EQ(qint64(decoded(file).size() / 2), samples / 160 * 160);
    recorder->setDelegate(nullptr);
}

TEST_F(SpeexRecorderPlayerTest, InterruptionsAndHeadsetsStopTheRecordingButCategoryChangesDoNot)
{
    FileAudio::use({speech("mic.wav", "Testing, testing."), {}, false});
    RecorderManager* recorder = this->recorder();
    Recording delegate;
    recorder->setDelegate(&delegate);
    AudioSession& session = AudioSession::sharedInstance();

    // Order matters: the headset can be pulled out in the last case only because the one before
    // plugged it in.
    struct Case {
        const char* name;
        std::function<void()> raise;
        bool stops;
    } cases[] = {
        {"interruption", [&] { session.raiseInterruption(AudioSession::kInterruptionBegan); }, true},
        {"category change", [&] { session.setCategory(AudioSession::Category::Playback); }, false},
        {"headset plugged in", [&] { session.setHeadsetPluggedIn(true); }, true},
        {"headset pulled out", [&] { session.setHeadsetPluggedIn(false); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case leaves an interruption open, so each round closes it before recording
        // starts.
        session.raiseInterruption(AudioSession::kInterruptionEnded);
        recorder->startRecording();
        ASSERT_TRUE(recorder->isRecording());
        spinFor(50);
        // The delegate serves all four cases and its list is never cleared, so only the growth
        // since this point counts: a stop adds one, the category change adds none.
        const int before = int(delegate.list().count("stopped"));
        c.raise();
        spinFor(100);
        EXPECT_EQ(recorder->isRecording(), !c.stops);
        EXPECT_EQ(delegate.list().count("stopped"), before + (c.stops ? 1 : 0));
        // Ends the recording that the category change left running, so the next case starts from
        // rest.
        recorder->cancelRecording();
    }
    recorder->setDelegate(nullptr);
}

TEST_F(SpeexRecorderPlayerTest, PlaysAClipAndReportsItsEndOnceToItsOwnListener)
{
    FileAudio::use({{}, {}, false});
    const QString path = clip("clip", tone(8000, 1.3, 440, 8000));
    const QByteArray expected = decoded(path);
    // 1.3 s at 8 kHz is 10400 samples, exactly 65 frames of 160, so no tail is cut off. At 320
    // bytes a frame that is 20800 bytes.
    ASSERT_EQ(expected.size(), 1.3 * 8000 / 160 * 320);

    PlayerManager* player = this->player();
    Listening own;
    player->playAudioWithFileName(path, &own);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_TRUE(plat::Proximity::current().isMonitoringEnabled());
    ASSERT_TRUE(waitUntil([&] { return own.stops == 1; }));
    spinFor(100);
    EXPECT_EQ(own.stops, 1);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(FileAudio::output(), expected) << "every decoded byte plays, in order";
    EXPECT_EQ(AudioSession::sharedInstance().category(), AudioSession::Category::PlayAndRecord);
    EXPECT_FALSE(plat::Proximity::current().isMonitoringEnabled());
    player->setDelegate(nullptr);

    // A clip stopped for the next tells only its own listener; the next
    // clip's end reaches only the next listener.
    FileAudio::use({{}, {}, true});
    const QString second = clip("second", tone(8000, 0.4, 660, 8000));
    Listening first, next;
    player->playAudioWithFileName(path, &first);
    // The 1.3 s clip is to be cut off after 100 ms by the next call. first.stops is then read
    // without waiting, so the report must come before that call returns.
    spinFor(100);
    player->playAudioWithFileName(second, &next);
    EXPECT_EQ(first.stops, 1);
    ASSERT_TRUE(waitUntil([&] { return next.stops == 1; }));
    spinFor(200);
    EXPECT_EQ(first.stops, 1);
    EXPECT_EQ(next.stops, 1);
    player->setDelegate(nullptr);
}

// Each file backend keeps what is played on it alone: a clip heard before
// the next backend was chosen is not part of that one's output.
TEST_F(SpeexRecorderPlayerTest, ANewFileBackendKeepsOnlyWhatPlaysOnIt)
{
    PlayerManager* player = this->player();
    FileAudio::use({{}, {}, false});
    const QString before = clip("before", tone(8000, 0.5, 440, 8000));
    Listening heard;
    player->playAudioWithFileName(before, &heard);
    ASSERT_TRUE(waitUntil([&] { return heard.stops == 1; }));
    ASSERT_EQ(FileAudio::output(), decoded(before));

    FileAudio::use({{}, {}, false});
    EXPECT_TRUE(FileAudio::output().isEmpty());
    // The two clips differ in length, 8000 bytes for 0.5 s and 4800 for 0.3 s, so output carried
    // over from the first cannot pass the last check.
    const QString after = clip("after", tone(8000, 0.3, 660, 8000));
    Listening next;
    player->playAudioWithFileName(after, &next);
    ASSERT_TRUE(waitUntil([&] { return next.stops == 1; }));
    EXPECT_EQ(FileAudio::output(), decoded(after));
}

// The category stands for the route: Playback while nothing is near, PlayAndRecord while something
// is near, and PlayAndRecord again once playing has stopped.
TEST_F(SpeexRecorderPlayerTest, ProximityMovesTheClipBetweenEarpieceAndLoudspeaker)
{
    FileAudio::use({{}, {}, true});
    const QString path = clip("clip", tone(8000, 2, 440, 8000));
    PlayerManager* player = this->player();
    Listening listener;
    AudioSession& session = AudioSession::sharedInstance();
    player->playAudioWithFileName(path, &listener);
    EXPECT_EQ(session.category(), AudioSession::Category::Playback);
    plat::Proximity::current().setObjectNear(true);
    ASSERT_TRUE(waitUntil([&] { return session.category() == AudioSession::Category::PlayAndRecord; }));
    plat::Proximity::current().setObjectNear(false);
    ASSERT_TRUE(waitUntil([&] { return session.category() == AudioSession::Category::Playback; }));
    player->stopPlaying();
    EXPECT_EQ(listener.stops, 1);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(session.category(), AudioSession::Category::PlayAndRecord);
    EXPECT_FALSE(player->delegate());

    // An empty path tells the current delegate; a missing one does nothing.
    Listening other;
    player->setPlayingDelegate(&other);
    // QString() is null, while QStringLiteral("") is empty but not null. isEmpty() is true for
    // both, so the player must tell them apart by isNull().
    player->playAudioWithFileName(QString(), &listener);
    EXPECT_EQ(other.stops, 0);
    player->playAudioWithFileName(QStringLiteral(""), &listener);
    EXPECT_EQ(other.stops, 1);
    player->setDelegate(nullptr);
}
