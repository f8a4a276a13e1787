// A voice message between two kits: one records it with the voice engine
// (speech as the microphone) and sends it; the other, a second run of this
// executable, receives it and plays it. Both sides check the sound against
// the standard Opus decoder.
#include "imkit/messages/VYMessageVoice.h"
#include "imkit/voice/SorelVoiceMsgEngine.h"
#include "platform/audio/FileAudio.h"
#include "platform/foundation/AppFolders.h"
#include "tests/kitsupport/KitTestSupport.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/VoiceFixtures.h"

#include <QCoreApplication>
#include <QMutex>
#include <QProcessEnvironment>

#include <cstdio>

using namespace voicetest;
using plat::FileAudio;
using testsupport::waitUntil;

namespace {

// Carries the broker's port from the parent to the peer process.
constexpr const char* kPeerBroker = "VZ_VOICE_PEER_BROKER";
constexpr const char* kPeerTest = "VYImKitVoicePeerTest.PeerPlaysTheVoiceMessage";

// opusdec's undithered decode of a file at `rate`.
Pcm standardDecode(const QString& file, int rate, const QString& scratch)
{
    // Dither would add noise to the samples, so it is off to let two decodes be compared value by
    // value.
    const ToolRun run = runTool("opusdec", {"--quiet", "--no-dither", "--rate", QString::number(rate), file, scratch});
    EXPECT_EQ(run.exitCode, 0) << run.text.toStdString();
    return wavSamples(readFile(scratch));
}

} // namespace

class VYImKitVoicePeerTest : public KitTest {};

// The receiving kit, user 8; runs only inside the process the test below starts.
PEER_TEST_F(VYImKitVoicePeerTest, PeerPlaysTheVoiceMessage)
{
    const int brokerPort = qEnvironmentVariableIntValue(kPeerBroker);
    // An unset or non-numeric variable reads as 0, so a run without the parent stops here and
    // names the test to run instead.
    ASSERT_GT(brokerPort, 0) << "run by VYImKitVoicePeerTest.RecordedVoiceIsSentAndPlayedByThePeer";
    FileAudio::use({{}, {}, false});
    kit->connectHost("127.0.0.1", brokerPort, connection);
    signIn(8, "8");
    // The parent waits for this line before it records and sends, so it goes out after the
    // connection and sign-in calls.
    testsupport::tellPeerParent(QStringLiteral("PEER READY"));

    ASSERT_TRUE(waitUntil([&] { return !listener->messages().isEmpty(); }, 20000));
    auto voice = std::dynamic_pointer_cast<VYMessageVoice>(listener->messages().first());
    ASSERT_TRUE(voice);
    // Guards statuses, which the play callback fills while this thread polls its size.
    QMutex mutex;
    QList<bool> statuses;
    ASSERT_TRUE(kit->startPlay(
        voice->fileName, voice->msgID, [](float) {},
        [&](bool start) {
            QMutexLocker lock(&mutex);
            statuses.append(start);
        }));
    // Two statuses mark a whole playback, true at the start and false at the end; the output is
    // read after both.
    ASSERT_TRUE(waitUntil([&] {
        QMutexLocker lock(&mutex);
        return statuses.size() == 2;
    }));
    const Pcm played = pcmFromBytes(FileAudio::output());
    const Pcm reference = standardDecode(voice->path, 48000, homePath() + "/reference.wav");
    // Decodes of different length get 32768 at once, far over the limit of 64 used below, so a
    // matching common part can't hide missing or extra samples.
    int most = reference.size() == played.size() ? 0 : 32768;
    for (size_t i = 0; i < played.size() && i < reference.size(); ++i)
        most = std::max(most, std::abs(int(played[i]) - int(reference[i])));
    // The extension alone is reported: a name ending in .opus gives opus. The parent builds the
    // same text from its own duration.
    testsupport::tellPeerParent(
        QStringLiteral("PEER RECEIVED %1 seconds, %2").arg(voice->duration).arg(voice->fileName.section('.', -1)));
    testsupport::tellPeerParent(QStringLiteral("PEER PLAYED %1 samples, %2, status %3")
                                    .arg(played.size())
                                    .arg(most <= 64 ? "as the standard decoder" : "unlike the standard decoder")
                                    .arg(statuses == QList<bool>{true, false} ? "YES then NO" : "wrong"));
}

TEST_F(VYImKitVoicePeerTest, RecordedVoiceIsSentAndPlayedByThePeer)
{
    broker.setRouting(true);
    testsupport::PeerProcess peer;
    QProcessEnvironment environment;
    environment.insert(kPeerBroker, QString::number(broker.port()));
    ASSERT_TRUE(peer.start(kPeerTest, environment));
    ASSERT_TRUE(peer.waitForText("PEER READY", 20000)) << peer.output().constData() << peer.errors().constData();

    // User 7 speaks into the microphone and sends what the engine recorded.
    const QString microphone = homePath() + "/mic.wav";
    const ToolRun speech = runTool("espeak-ng", {"-w", microphone, "Hello, this is the class teacher speaking."});
    ASSERT_EQ(speech.exitCode, 0);
    FileAudio::use({microphone, {}, false});
    signIn(7, "7");
    ASSERT_TRUE(kit->startRecording([](qint32) {}));
    // Recording stops after the speech file has been read to its end; stopping earlier would cut
    // the message short.
    ASSERT_TRUE(waitUntil([] { return FileAudio::microphoneFinished(); }));
    testsupport::spinFor(100);
    qint32 duration = 0;
    const std::optional<QString> name = kit->stopRecording(false, &duration);
    ASSERT_TRUE(name);
    ASSERT_GE(duration, 1);
    // Chat type 0 and receiver 8 address the user the peer signed in as.
    kit->sendeMessage(VYMessageVoice::initWithChatType(0, "8", *name, duration));
    ASSERT_TRUE(waitUntil([&] { return listener->events().contains("sent 1"); }));

    ASSERT_TRUE(peer.waitForExit(30000));
    // The peer's own failed checks reach this test through its exit code, so its output is printed
    // along with it.
    EXPECT_EQ(peer.exitCode(), 0) << peer.output().constData() << peer.errors().constData();
    EXPECT_EQ(peer.reported("PEER RECEIVED "), QStringLiteral("%1 seconds, opus").arg(duration));
    // Decoded at the same 48000 as in the peer, so the two sample counts can be compared; the
    // sample values were compared by the peer, against the file it received.
    const Pcm sent = standardDecode(plat::AppFolders::documents() + "/" + *name, 48000, homePath() + "/sent.wav");
    EXPECT_EQ(peer.reported("PEER PLAYED "),
              QStringLiteral("%1 samples, as the standard decoder, status YES then NO").arg(sent.size()));
}
