// Voice bubbles play through the chat sign-in manager and the kit's engine
// (file audio backend, real-time pace); the hold-to-talk key records there.
#include "tests/chat/ChatViewTestSupport.h"

#include "imkit/voice/SorelVoiceMsgEngine.h"
#include "platform/audio/FileAudio.h"
#include "platform/dispatch/DelayClock.h"
#include "tests/support/VoiceFixtures.h"
#include "tests/support/WindowClicks.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using testsupport::waitUntil;
using voicetest::runTool;

namespace {

class VoiceBubbleTest : public ChatViewTest {
protected:
    void SetUp() override
    {
        ChatViewTest::SetUp();
        mic = homePath() + "/mic.wav";
        const auto spoken = runTool("espeak-ng", {"-w", mic, "Please bring your paint brushes tomorrow morning."});
        ASSERT_EQ(spoken.exitCode, 0) << spoken.text.toStdString();
        plat::FileAudio::use({mic, {}, true});
        QDir().mkpath(plat::AppFolders::documents() + "/upload");
        for (const QString& name : {QStringLiteral("a"), QStringLiteral("b")}) {
            const auto run =
                runTool("opusenc", {"--quiet", mic, plat::AppFolders::documents() + "/upload/" + name + ".opus"});
            ASSERT_EQ(run.exitCode, 0) << run.text.toStdString();
        }
    }

    static ADTChatMessage voice(qint64 id, const QString& file, int own)
    {
        ADTChatMessage message = row(id, 2, own, QString(), QStringLiteral("2016-05-04 10:05:00"));
        message.m_strMediaPath = file;
        message.m_duration = 3;
        return message;
    }

    QString mic;
};

// A tap while any voice plays only stops it; the next tap plays the tapped
// message. Taps go through the window as a finger's would.
TEST_F(VoiceBubbleTest, ATapWhileAVoicePlaysOnlyStopsItAndTheNextTapPlays)
{
    ChatMainView* view = openSingle();
    view->setSourceDataAndRefreshView({voice(11, "upload/a.opus", 0), voice(12, "upload/b.opus", 1)});
    auto* first = cellAt<ChatAudioTableViewCell>(view, 0);
    auto* second = cellAt<ChatAudioTableViewCell>(view, 1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(second->m_durationLab->text(), QStringLiteral("3\""));
    EXPECT_EQ(second->m_bubbleBackGroundView->frame().right() + 1, 320 - 50);
    AudioButton* a = first->m_audioBtn;
    AudioButton* b = second->m_audioBtn;
    SorelVoiceMsgEngine* engine = SorelVoiceMsgEngine::Instance();
    EXPECT_EQ(a->speakerImageName(), QStringLiteral("chat_in_voice_playing_f3"));
    const auto tap = [](AudioButton* bubble) { return testsupport::clickThroughWindow(bubble, QPoint(40, 20)); };

    ASSERT_TRUE(tap(a));
    ASSERT_TRUE(waitUntil([&] { return a->isPlaying(); }));
    EXPECT_EQ(engine->playingFile(), "upload/a.opus");
    ASSERT_TRUE(waitUntil([&] { return a->speakerImageName() == QStringLiteral("chat_in_voice_playing_f1"); }));
    ASSERT_TRUE(waitUntil([&] { return a->speakerImageName() == QStringLiteral("chat_in_voice_playing_f2"); }));

    // Another bubble while one plays: the playing one stops, nothing starts.
    ASSERT_TRUE(tap(b));
    ASSERT_TRUE(waitUntil([&] { return !a->isPlaying(); }));
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_FALSE(b->isPlaying());
    EXPECT_EQ(a->speakerImageName(), QStringLiteral("chat_in_voice_playing_f3"));
    EXPECT_EQ(b->speakerImageName(), QStringLiteral("chat_out_voice_playing_f3"));

    // The next tap plays it.
    ASSERT_TRUE(tap(b));
    ASSERT_TRUE(waitUntil([&] { return b->isPlaying(); }));
    EXPECT_EQ(engine->playingFile(), "upload/b.opus");
    EXPECT_FALSE(a->isPlaying());

    // A tap on the playing bubble stops it.
    ASSERT_TRUE(tap(b));
    ASSERT_TRUE(waitUntil([&] { return !b->isPlaying(); }));
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_EQ(b->speakerImageName(), QStringLiteral("chat_out_voice_playing_f3"));

    // A voice that ends by itself returns its bubble to rest.
    ASSERT_TRUE(tap(a));
    ASSERT_TRUE(waitUntil([&] { return a->isPlaying(); }));
    ASSERT_TRUE(waitUntil([&] { return !a->isPlaying(); }, 15000));
    EXPECT_EQ(a->speakerImageName(), QStringLiteral("chat_in_voice_playing_f3"));
}

TEST_F(VoiceBubbleTest, ABubbleWithoutFileSaysSoAndALongPressReportsOnce)
{
    ChatMainView* view = openSingle();
    view->setSourceDataAndRefreshView({voice(11, QString(), 0)});
    auto* cell = cellAt<ChatAudioTableViewCell>(view, 0);
    ASSERT_NE(cell, nullptr);
    // The tip's second and the press's hold run on the test's clock: a
    // loaded machine must not let the tip go before it is counted.
    plat::DelayClock::setManual(true);
    ASSERT_TRUE(cell->m_audioBtn->tap());
    EXPECT_FALSE(cell->m_audioBtn->isPlaying());
    EXPECT_EQ(tips(window.get()), QStringList{"音频文件不存在"});

    ASSERT_TRUE(plat::pressAt(cell->m_audioBtn, QPoint(40, 20), 900));
    EXPECT_EQ(screen.calls, QStringList{"audioLongPress"});
    EXPECT_EQ(tips(window.get()).size(), 1) << "a long press is no tap";
    plat::DelayClock::setManual(false);
}

TEST_F(VoiceBubbleTest, ARecordingReleasedOutsideIsDiscardedAndTheNextOneStarts)
{
    screen.recordThroughManager = true;
    ChatMainView* view = openSingle();
    ASSERT_TRUE(view->m_input->m_audio->tap());
    plat::Button* key = view->m_input->m_speakBtn;
    const QString uploads = plat::AppFolders::documents() + "/upload";
    const QStringList before = QDir(uploads).entryList(QDir::Files);

    ASSERT_TRUE(key->touchDown());
    ASSERT_TRUE(waitUntil([] { return SorelVoiceMsgEngine::Instance()->isRecording(); }));
    testsupport::spinFor(300);
    key->dragTouch(false);
    key->touchUp();
    EXPECT_FALSE(SorelVoiceMsgEngine::Instance()->isRecording());
    EXPECT_EQ(QDir(uploads).entryList(QDir::Files), before) << "the cancelled file is gone";

    // Released inside while chat is signed out: nothing can be sent, so the
    // recording ends there too.
    ASSERT_TRUE(key->touchDown());
    ASSERT_TRUE(waitUntil([] { return SorelVoiceMsgEngine::Instance()->isRecording(); }))
        << "a new recording starts after a cancelled one";
    testsupport::spinFor(300);
    key->touchUp();
    EXPECT_FALSE(SorelVoiceMsgEngine::Instance()->isRecording());
    EXPECT_EQ(QDir(uploads).entryList(QDir::Files), before);
    ASSERT_TRUE(key->touchDown());
    EXPECT_TRUE(waitUntil([] { return SorelVoiceMsgEngine::Instance()->isRecording(); }));
    IMServerManager::sharedInstance().cancelRecord();
}

} // namespace
