/*
 * Drives the audio queues without sound hardware: FileAudio stands in for the microphone with a
 * WAV file and keeps what is played, so that samples can be compared byte for byte. A capture
 * starts with three enqueued buffers; the queue fills them on its own thread, and the Capture
 * callback copies them and hands them back while the queue runs. Playback goes the other way, with
 * the callback refilling buffers until the sound is used up and then asking for a stop. The
 * session tests change one shared AudioSession and check its route, its notices and which captures
 * it stops.
 */
#include "platform/audio/AudioQueue.h"
#include "platform/audio/AudioBackend.h"
#include "platform/audio/AudioSession.h"
#include "platform/audio/FileAudio.h"
#include "platform/audio/Proximity.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/support/AppTest.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QThread>

#include <cmath>
#include <cstring>
#include <numbers>

using plat::AudioQueue;
using plat::AudioQueueBuffer;
using plat::AudioSession;
using plat::AudioStreamDescription;
using plat::FileAudio;
using testsupport::spinFor;
using testsupport::waitUntil;

namespace {

// Makes 16-bit samples climbing by 7 from -10000 and wrapping below 10000: -10000, -9993, -9986
// and so on. The pattern repeats only after 20000 samples, so a lost, doubled or swapped buffer
// shows in a comparison.
QByteArray ramp(int samples)
{
    QByteArray pcm(samples * 2, '\0');
    auto* s = reinterpret_cast<qint16*>(pcm.data());
    for (int i = 0; i < samples; ++i)
        s[i] = qint16((i * 7) % 20000 - 10000);
    return pcm;
}

// Puts the plain 44-byte PCM header before the samples. The numbers are written byte by byte,
// lowest first, as WAV needs on any machine. At 48000 Hz stereo the byte rate is 48000 * 2 * 2 =
// 192000 and a frame takes 4 bytes.
QByteArray wav(const QByteArray& pcm, int rate, int channels)
{
    QByteArray header(44, '\0');
    auto put32 = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            header[at + i] = char((v >> (8 * i)) & 0xff);
    };
    auto put16 = [&](int at, quint16 v) {
        header[at] = char(v & 0xff);
        header[at + 1] = char(v >> 8);
    };
    std::memcpy(header.data(), "RIFF", 4);
    // The RIFF size counts what follows its own field: the header's other 36 bytes and the
    // samples.
    put32(4, quint32(36 + pcm.size()));
    std::memcpy(header.data() + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, quint16(channels));
    put32(24, quint32(rate));
    put32(28, quint32(rate * channels * 2));
    put16(32, quint16(channels * 2));
    put16(34, 16);
    std::memcpy(header.data() + 36, "data", 4);
    put32(40, quint32(pcm.size()));
    return header + pcm;
}

// A capture that keeps every buffer it is handed and enqueues it again.
struct Capture {
    // Guards the fields below, which the queue's thread writes while the test's thread reads.
    QMutex mutex;
    QByteArray bytes;
    QList<quint32> sizes;
    quint64 packets = 0;
    // Turns false at the first callback on the main thread and stays false, so one check at the
    // end covers the whole capture.
    bool onQueueThread = true;
    // Taken when the Capture is made, so it has to be made on the test's own thread.
    QThread* mainThread = QThread::currentThread();

    // The callback holds a bare pointer to this Capture, which must stay alive and in place for as
    // long as the queue can call it.
    AudioQueue::InputCallback callback()
    {
        return [this](AudioQueue& queue, AudioQueueBuffer* buffer, quint32 count) {
            {
                QMutexLocker lock(&mutex);
                bytes.append(static_cast<const char*>(buffer->audioData), buffer->audioDataByteSize);
                sizes.append(buffer->audioDataByteSize);
                packets += count;
                onQueueThread = onQueueThread && QThread::currentThread() != mainThread;
            }
            // Runs after the lock is released, so the queue is not entered with the mutex held.
            // Once a stop has begun the buffer is not given back, which lets the capture run dry.
            if (queue.isRunning())
                queue.enqueueBuffer(buffer);
        };
    }
    QByteArray all()
    {
        QMutexLocker lock(&mutex);
        return bytes;
    }
};

class AudioQueueTest : public testsupport::AppTest {
protected:
    // What was played is kept for the process; each test hears only its own.
    void SetUp() override
    {
        AppTest::SetUp();
        FileAudio::clearOutput();
    }

    QString file(const QString& name) const { return homePath() + "/" + name; }

    // Without realTime the file is delivered as fast as the queue takes it; with it, at the pace
    // of its sample rate. A failed assertion leaves only this helper, not the calling test.
    void useMicrophone(const QByteArray& content, bool realTime = false)
    {
        QFile f(file("mic.wav"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        FileAudio::use({file("mic.wav"), {}, realTime});
    }

    // Starts a 16 kHz mono capture with three buffers in circulation. Answers null when no queue
    // could be made, so callers check the result before using it.
    std::unique_ptr<AudioQueue> startCapture(Capture& capture, quint32 bufferBytes)
    {
        // Starts as a value that is not success, so the check below also shows that the queue
        // wrote its status.
        int status = -1;
        auto queue =
            AudioQueue::newInput(AudioStreamDescription::linearPcm16(16000), capture.callback(), nullptr, &status);
        EXPECT_EQ(status, plat::kAudioQueueNoError);
        if (!queue)
            return nullptr;
        // The buffers are enqueued before the start so that the first samples have somewhere to
        // go; afterwards the Capture callback keeps them going round.
        for (int i = 0; i < 3; ++i) {
            AudioQueueBuffer* buffer = nullptr;
            EXPECT_EQ(queue->allocateBuffer(bufferBytes, &buffer), 0);
            EXPECT_EQ(queue->enqueueBuffer(buffer), 0);
        }
        EXPECT_EQ(queue->start(), 0);
        return queue;
    }
};

} // namespace

TEST_F(AudioQueueTest, FileMicrophoneFillsBuffersInOrderUpToItsEnd)
{
    // The samples are counted per channel, and the expected number is samples * 16000 / rate: 4800
    // at 48 kHz give 1600, and 22050 at 22050 Hz give 16000. Stereo is mixed to one channel and
    // does not raise the count.
    struct Case {
        const char* name;
        int rate;
        int channels;
        int samples;
        int expected; // 16 kHz mono samples the capture receives
    } cases[] = {
        {"16 kHz mono", 16000, 1, 16000, 16000},
        {"48 kHz stereo", 48000, 2, 4800, 1600},
        {"22050 Hz mono", 22050, 1, 22050, 16000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray pcm = ramp(c.samples * c.channels);
        useMicrophone(wav(pcm, c.rate, c.channels));
        Capture capture;
        // 3202 bytes do not divide the captured sizes, so a partly filled buffer is left at the
        // end: 32000 bytes make nine full buffers and one of 3182, and 3200 bytes make a single
        // partial one.
        auto queue = startCapture(capture, 3202);
        ASSERT_TRUE(queue);
        ASSERT_TRUE(waitUntil([] { return FileAudio::microphoneFinished(); }));
        // The file being read to its end does not mean that the callbacks have run. The wait comes
        // before stop, so the last partial buffer must arrive because the file ended, not because
        // of the stop.
        ASSERT_TRUE(waitUntil([&] { return capture.all().size() == c.expected * 2; }));
        EXPECT_EQ(queue->stop(true), 0);
        EXPECT_FALSE(queue->isRunning());
        // Held to the end of the round because the fields are read directly; calling capture.all()
        // here would deadlock, as QMutex is not recursive by default.
        QMutexLocker lock(&capture.mutex);
        EXPECT_EQ(capture.packets, quint64(c.expected));
        EXPECT_TRUE(capture.onQueueThread);
        // Whole buffers, and the last partly filled one at the file's end.
        for (int i = 0; i + 1 < capture.sizes.size(); ++i)
            EXPECT_EQ(capture.sizes[i], 3202u);
        EXPECT_EQ(capture.sizes.last(), quint32(c.expected * 2 % 3202 ? c.expected * 2 % 3202 : 3202));
        // Only a file already at the queue's rate can be compared byte for byte; the others are
        // resampled, so just their length is checked.
        if (c.rate == 16000) {
            EXPECT_EQ(capture.bytes, pcm) << "the file arrives unchanged";
        }
    }
}

TEST_F(AudioQueueTest, ImmediateStopHandsOverThePartlyFilledBufferBeforeReturning)
{
    // Five seconds at real pace, so the file cannot run out during the test and hand over its last
    // buffer by itself.
    useMicrophone(wav(ramp(16000 * 5), 16000, 1), true);
    Capture capture;
    auto queue = startCapture(capture, 32000); // 1 s buffers: none fills in 0.3 s
    ASSERT_TRUE(queue);
    spinFor(300);
    EXPECT_TRUE(capture.all().isEmpty());
    ASSERT_EQ(queue->stop(true), 0);
    // Read straight after stop with no wait: the callback has to have finished by the time
    // stop(true) returns.
    const QByteArray got = capture.all();
    // The bounds are 0.1 s and 1 s of sound at 32000 bytes a second, wide enough for a slow
    // machine around the 0.3 s waited.
    EXPECT_GT(got.size(), 3200);
    EXPECT_LT(got.size(), 32000);
    EXPECT_EQ(got, ramp(16000 * 5).left(got.size()));
    EXPECT_FALSE(queue->isRunning());
}

// Plays 48000 samples, 96000 bytes, through three buffers of 16384. The first 49152 bytes are
// filled by hand before the start; the callback supplies the remaining 46848 as two full buffers
// and one of 14080.
TEST_F(AudioQueueTest, OutputPlaysEveryQueuedByteThenStopsAndTellsItsListener)
{
    FileAudio::use({{}, file("out.wav"), false});
    const QByteArray sound = ramp(48000);
    qsizetype offset = 0;
    QStringList events;
    bool callbacksOnMain = true;
    QObject context;
    int status = -1;
    auto queue = AudioQueue::newOutput(
        AudioStreamDescription::linearPcm16(48000),
        [&](AudioQueue& q, AudioQueueBuffer* buffer) {
            // Given a context object, the queue calls back on that object's thread, here the
            // test's, so sound and offset need no lock. The callbacks run while waitUntil below
            // lets events through.
            callbacksOnMain = callbacksOnMain && QThread::currentThread() == context.thread();
            const qsizetype n = std::min<qsizetype>(buffer->audioDataBytesCapacity, sound.size() - offset);
            if (n == 0) {
                // A stop that is not immediate lets the buffers still queued play out. Several
                // buffers may come back empty and ask again, yet the listener must hear of one
                // stop only.
                q.stop(false);
                return;
            }
            std::memcpy(buffer->audioData, sound.constData() + offset, size_t(n));
            buffer->audioDataByteSize = quint32(n);
            offset += n;
            q.enqueueBuffer(buffer);
        },
        &context, &status);
    ASSERT_TRUE(queue);
    // Added before the start, or the "running" event could be missed.
    queue->addRunningListener([&](AudioQueue&, bool running) { events << (running ? "running" : "stopped"); });
    queue->setVolume(0.5f);
    for (int i = 0; i < 3; ++i) {
        AudioQueueBuffer* buffer = nullptr;
        ASSERT_EQ(queue->allocateBuffer(16384, &buffer), 0);
        const qsizetype n = std::min<qsizetype>(16384, sound.size() - offset);
        std::memcpy(buffer->audioData, sound.constData() + offset, size_t(n));
        buffer->audioDataByteSize = quint32(n);
        offset += n;
        ASSERT_EQ(queue->enqueueBuffer(buffer), 0);
    }
    ASSERT_EQ(queue->start(), 0);
    ASSERT_TRUE(waitUntil([&] { return events.contains("stopped"); }));
    EXPECT_EQ(events, (QStringList{"running", "stopped"}));
    EXPECT_TRUE(callbacksOnMain);
    // The volume is applied to the samples themselves. Halves round away from zero: -9993 becomes
    // -4996.5 and then -4997.
    QByteArray expected = sound;
    auto* s = reinterpret_cast<qint16*>(expected.data());
    for (int i = 0; i < expected.size() / 2; ++i)
        s[i] = qint16(std::lround(s[i] * 0.5f));
    EXPECT_EQ(FileAudio::output(), expected);
    QFile out(file("out.wav"));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QByteArray written = out.readAll();
    EXPECT_EQ(written.mid(44), expected);
    // 96000 is 0x00017700, stored lowest byte first as 00 77 01 00.
    EXPECT_EQ(written.mid(40, 4), QByteArray::fromHex("00770100")) << "the data size 96000 stands in the header";
}

// 4000 bytes are 2000 samples, 0.25 s at 8000 Hz. The lower limit of 200 ms leaves slack for
// timers and still fails if the output is not paced; no upper limit is set, since a busy machine
// may take longer.
TEST_F(AudioQueueTest, RealTimeOutputTakesAboutTheSoundsDuration)
{
    FileAudio::use({{}, {}, true});
    bool stopped = false;
    auto queue = AudioQueue::newOutput(AudioStreamDescription::linearPcm16(8000),
                                       [](AudioQueue& q, AudioQueueBuffer*) { q.stop(false); });
    ASSERT_TRUE(queue);
    queue->addRunningListener([&](AudioQueue&, bool running) { stopped = !running; });
    AudioQueueBuffer* buffer = nullptr;
    ASSERT_EQ(queue->allocateBuffer(4000, &buffer), 0); // 0.25 s
    buffer->audioDataByteSize = 4000;
    ASSERT_EQ(queue->enqueueBuffer(buffer), 0);
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(queue->start(), 0);
    ASSERT_TRUE(waitUntil([&] { return stopped; }));
    EXPECT_GE(clock.elapsed(), 200);
    EXPECT_EQ(FileAudio::output().size(), 4000);
}

TEST_F(AudioQueueTest, LevelMeterFollowsTheLastBuffer)
{
    // A square wave at half of full scale: 16384 / 32768 = 0.5. All its samples have the same
    // magnitude, so peak and average must agree. Its 1600 samples fill exactly one buffer of 3200
    // bytes.
    QByteArray loud(3200, '\0');
    auto* s = reinterpret_cast<qint16*>(loud.data());
    for (int i = 0; i < 1600; ++i)
        s[i] = i % 2 ? 16384 : -16384;
    useMicrophone(wav(loud, 16000, 1));
    Capture capture;
    auto queue = startCapture(capture, 3200);
    ASSERT_TRUE(queue);
    plat::AudioLevelMeterState level;
    EXPECT_NE(queue->currentLevel(&level), 0) << "metering is off";
    queue->setLevelMetering(true);
    queue->stop(true);
    queue.reset();

    Capture second;
    queue = AudioQueue::newInput(AudioStreamDescription::linearPcm16(16000), second.callback());
    ASSERT_TRUE(queue);
    // Switched on before the start, so that the one buffer this capture gets is measured.
    queue->setLevelMetering(true);
    AudioQueueBuffer* buffer = nullptr;
    queue->allocateBuffer(3200, &buffer);
    queue->enqueueBuffer(buffer);
    queue->start();
    ASSERT_TRUE(waitUntil([&] { return second.all().size() == 3200; }));
    ASSERT_EQ(queue->currentLevel(&level), 0);
    EXPECT_FLOAT_EQ(level.peakPower, 0.5f);
    EXPECT_FLOAT_EQ(level.averagePower, 0.5f);
}

TEST_F(AudioQueueTest, WithoutASoundDeviceNoQueueIsMadeAndTheLogSaysSoOnce)
{
    QStringList warnings;
    // A message handler is a plain function pointer and its lambda can capture nothing, so it
    // reaches the local list through this static. The previous handler must be back before the
    // list goes, on the skipping path too.
    static QStringList* sink = nullptr;
    sink = &warnings;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
            if (m.contains("no sound input device"))
                sink->append(m);
        });
    if (plat::AudioBackend::current().name() != "device" || plat::AudioBackend::current().hasInput()) {
        qInstallMessageHandler(previous);
        GTEST_SKIP() << "this machine has a sound input device";
    }
    // Two refused queues, so that the count below can show that the warning is not repeated.
    for (int i = 0; i < 2; ++i) {
        int status = 0;
        Capture capture;
        EXPECT_FALSE(
            AudioQueue::newInput(AudioStreamDescription::linearPcm16(16000), capture.callback(), nullptr, &status));
        EXPECT_EQ(status, plat::kAudioQueueNoDevice);
    }
    qInstallMessageHandler(previous);
    EXPECT_EQ(warnings.size(), 1);
    EXPECT_FALSE(AudioSession::sharedInstance().isInputAvailable());

    // A file backend without a microphone file has no input either.
    FileAudio::use({});
    int status = 0;
    Capture capture;
    EXPECT_FALSE(
        AudioQueue::newInput(AudioStreamDescription::linearPcm16(16000), capture.callback(), nullptr, &status));
    EXPECT_EQ(status, plat::kAudioQueueNoDevice);
}

TEST_F(AudioQueueTest, SessionRouteFollowsCategoryOverrideAndHeadset)
{
    useMicrophone(wav(ramp(1600), 16000, 1));
    AudioSession& session = AudioSession::sharedInstance();
    QList<unsigned> reasons;
    QObject observer;
    plat::NotificationCenter::defaultCenter().addObserver(
        &observer, AudioSession::kRouteChangeNotification, [&](const plat::Notification& n) {
            reasons << n.userInfo.value(AudioSession::kRouteChangeReasonKey).toUInt();
        });

    QString error;
    // Refused because the category is not yet play-and-record; a refusal must fill in the error
    // and send no route notice.
    EXPECT_FALSE(session.overrideOutputAudioPort(AudioSession::PortOverride::Speaker, &error));
    EXPECT_FALSE(error.isEmpty()) << "the loudspeaker override needs play-and-record";
    ASSERT_TRUE(session.setCategory(AudioSession::Category::PlayAndRecord, AudioSession::kOptionAllowBluetooth));
    EXPECT_EQ(session.routeName(), "ReceiverAndMicrophone");
    ASSERT_TRUE(session.overrideOutputAudioPort(AudioSession::PortOverride::Speaker));
    EXPECT_EQ(session.routeName(), "SpeakerAndMicrophone");
    EXPECT_EQ(session.currentRoute().outputs.value(0).type, AudioSession::kPortSpeaker);
    // The headset takes precedence over the loudspeaker override set just before, for input as
    // well as output.
    session.setHeadsetPluggedIn(true);
    EXPECT_EQ(session.routeName(), "HeadsetInOut");
    EXPECT_EQ(session.currentRoute().outputs.value(0).type, AudioSession::kPortHeadphones);
    EXPECT_EQ(session.currentInputPort(), AudioSession::kPortHeadsetMic);
    session.setHeadsetPluggedIn(false);
    session.setCategory(AudioSession::Category::Playback);
    EXPECT_EQ(session.routeName(), "Speaker");
    session.setCategory(AudioSession::Category::Playback); // no change, no notice
    ASSERT_TRUE(waitUntil([&] { return reasons.size() == 5; }));
    // Leaves time for an unwanted sixth notice to arrive, which the wait for five would miss.
    spinFor(50);
    // In order: the play-and-record category gave 3, the loudspeaker override 4, plugging the
    // headset in 1, pulling it out 2, and the playback category 3.
    EXPECT_EQ(reasons, (QList<unsigned>{3, 4, 1, 2, 3}));
}

// Checks what ends a capture from outside: an interruption, which also deactivates the session and
// bars activation until it ends, and the loss of the input port the capture was started on.
TEST_F(AudioQueueTest, InterruptionAndHeadsetRemovalStopRunningCaptures)
{
    useMicrophone(wav(ramp(16000), 16000, 1));
    AudioSession& session = AudioSession::sharedInstance();
    QList<unsigned> interruptions;
    QObject observer;
    plat::NotificationCenter::defaultCenter().addObserver(
        &observer, AudioSession::kInterruptionNotification, [&](const plat::Notification& n) {
            interruptions << n.userInfo.value(AudioSession::kInterruptionTypeKey).toUInt();
        });
    ASSERT_TRUE(session.setActive(true));

    Capture first;
    auto queue = startCapture(first, 3200);
    ASSERT_TRUE(queue);
    session.raiseInterruption(AudioSession::kInterruptionBegan);
    ASSERT_TRUE(waitUntil([&] { return !queue->isRunning(); }));
    EXPECT_FALSE(session.isActive());
    QString error;
    EXPECT_FALSE(session.setActive(true, &error)) << "no activation during the interruption";
    session.raiseInterruption(AudioSession::kInterruptionEnded);
    EXPECT_TRUE(session.setActive(true));
    ASSERT_TRUE(waitUntil([&] { return interruptions.size() == 2; }));
    // The interruption's begin arrives as 1 and its end as 0.
    EXPECT_EQ(interruptions, (QList<unsigned>{1, 0}));

    // A capture from the headset's microphone ends with the headset; one
    // from the built-in microphone goes on.
    session.setHeadsetPluggedIn(true);
    Capture headset;
    // Started while the headset is plugged in, so this capture belongs to the headset's microphone
    // and the next line must end it.
    auto fromHeadset = startCapture(headset, 3200);
    session.setHeadsetPluggedIn(false);
    Capture builtIn;
    auto fromBuiltIn = startCapture(builtIn, 3200);
    // The headset comes and goes once more while the built-in capture runs; neither change may
    // stop it, since it did not start on the headset.
    session.setHeadsetPluggedIn(true);
    session.setHeadsetPluggedIn(false);
    ASSERT_TRUE(waitUntil([&] { return !fromHeadset->isRunning(); }));
    spinFor(50);
    EXPECT_TRUE(fromBuiltIn->isRunning());
}

TEST_F(AudioQueueTest, ProximityIsReportedOnlyWhileMonitored)
{
    plat::Proximity& sensor = plat::Proximity::current();
    int notices = 0;
    QObject observer;
    plat::NotificationCenter::defaultCenter().addObserver(&observer, plat::Proximity::kStateDidChangeNotification,
                                                          [&](const plat::Notification&) { ++notices; });
    // An object comes near before monitoring is on: the sensor remembers it but gives no notice
    // and reports false.
    sensor.setObjectNear(true);
    spinFor(30);
    EXPECT_EQ(notices, 0);
    EXPECT_FALSE(sensor.state());
    sensor.setMonitoringEnabled(true);
    EXPECT_TRUE(sensor.state());
    sensor.setObjectNear(false);
    EXPECT_FALSE(sensor.state());
    // One notice for switching monitoring on with the object already near, and one for its going
    // away.
    ASSERT_TRUE(waitUntil([&] { return notices == 2; }));

    EXPECT_FALSE(plat::IdleTimer::isDisabled());
    plat::IdleTimer::setDisabled(true);
    EXPECT_TRUE(plat::IdleTimer::isDisabled());
}

TEST_F(AudioQueueTest, QueueRefusesWhatItCannotCarry)
{
    FileAudio::use({{}, {}, false});
    int status = 0;
    AudioStreamDescription mp3 = AudioStreamDescription::linearPcm16(16000);
    // Only the depth changes, from 16 to 24 bits, and that alone has to be refused.
    mp3.bitsPerChannel = 24;
    EXPECT_FALSE(AudioQueue::newOutput(
        mp3, [](AudioQueue&, AudioQueueBuffer*) {}, nullptr, &status));
    EXPECT_EQ(status, plat::kAudioQueueUnsupportedFormat);

    auto queue =
        AudioQueue::newOutput(AudioStreamDescription::linearPcm16(16000), [](AudioQueue&, AudioQueueBuffer*) {});
    ASSERT_TRUE(queue);
    // Made here and not by allocateBuffer, so the queue does not own it and must turn it away.
    AudioQueueBuffer foreign;
    EXPECT_EQ(queue->enqueueBuffer(&foreign), plat::kAudioQueueInvalidBuffer);
    AudioQueueBuffer* buffer = nullptr;
    ASSERT_EQ(queue->allocateBuffer(100, &buffer), 0);
    // Claims 200 bytes in a buffer that holds 100. The refusal leaves the buffer with the caller,
    // who can correct the size and enqueue it.
    buffer->audioDataByteSize = 200;
    EXPECT_EQ(queue->enqueueBuffer(buffer), plat::kAudioQueueInvalidParameter);
    buffer->audioDataByteSize = 100;
    EXPECT_EQ(queue->enqueueBuffer(buffer), 0);
    // The queue was not started, so the buffer stays queued; until it comes back it can be neither
    // enqueued again nor freed.
    EXPECT_EQ(queue->enqueueBuffer(buffer), plat::kAudioQueueBufferInQueue);
    EXPECT_EQ(queue->freeBuffer(buffer), plat::kAudioQueueBufferInQueue);
    // The object itself lives on after dispose, so later calls answer with a status.
    queue->dispose();
    EXPECT_EQ(queue->start(), plat::kAudioQueueDisposed);
}
