// The class feed on the local stand-in of the service
// (tools/standin/service.py): the teacher publishes an item with a picture
// from the album and a clip recorded through the file microphone; a parent,
// in a second run of this executable with a home of its own, sees it in the
// class feed, likes and comments on it and plays the clip to the file
// loudspeaker; the teacher's feed then shows the like and the comment.
#include "FeedTest.h"

#include "tests/support/StandinService.h"
#include "tests/support/VoiceFixtures.h"

#include "feed/DongtaiPublishViewController.h"
#include "feed/audioPlayButton.h"
#include "feed/dongtaiTableViewCell.h"
#include "feed/dongtaiTableViewController.h"

#include "services/SpeHttpClicent.h"
#include "voice/RecorderManager.h"

#include "app/base/ZELKEncrypt.h"
#include "app/screens/SpeCommonTableView.h"

#include "platform/audio/FileAudio.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"
#include "tests/support/PeerProcess.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdio>

using testsupport::waitUntil;

namespace {

constexpr const char* kAddresses = "VZ_FEED_E2E_ADDRESSES";
constexpr const char* kPeerTest = "FeedEndToEndTest.ParentSeesLikesCommentsAndPlays";
const QString kText = QStringLiteral("今天的春游🌸孩子们玩得很开心！");
const QString kComment = QStringLiteral("谢谢老师 & 辛苦了+1");

class FeedEndToEndTest : public FeedTest {
protected:
    void TearDown() override
    {
        plat::setNowForTesting(QDateTime());
        plat::ImagePickerController::setFileChooser({});
        FeedTest::TearDown();
    }

    void useService(const QJsonObject& addresses)
    {
        for (auto it = addresses.begin(); it != addresses.end(); ++it)
            qputenv(QStringLiteral("VARI_ZIDU_%1_URL").arg(it.key().toUpper()).toUtf8(),
                    it.value().toString().toUtf8());
        ServerConstants::reload();
    }

    void signIn(const QString& loginName)
    {
        globinfo& info = globinfo::getInstance();
        const plat::FormFields form{{"commandtype", "login_sync"},
                                    {"origin", info.origin()},
                                    {"extend", info.getextend()},
                                    {"username", loginName},
                                    {"password", ZELKEncrypt::ZELKmd5(QStringLiteral("123456"))},
                                    {"classid", "0"}};
        QVariant answer;
        SpeHttpClicent::sharedClient().loginSyncWith(
            form, [&](const QVariant& reply) { answer = reply; }, [&](const QVariant&, const plat::HttpError&) {});
        ASSERT_TRUE(waitUntil([&] { return answer.isValid(); }, 10000));
        ASSERT_EQ(answer.toMap().value("result").toInt(), 1);
        info.initLogininfo(answer.toMap());
        info.setTeacherAccount(loginName);
        LoginUserUtil::writeDictionaryToPlist(answer);
    }

    dongtaiTableViewController* openClassFeed()
    {
        auto* feed = new dongtaiTableViewController();
        feed->setUserimid(LoginUserUtil::userId());
        feed->setMyType("0");
        show(feed);
        return feed;
    }

    static dongtaiTableViewCell* row(dongtaiTableViewController* feed, int index)
    {
        return qobject_cast<dongtaiTableViewCell*>(
            feed->tableView->cellForRowAtIndexPath(plat::IndexPath::forRow(index, 0)));
    }
    static bool firstIs(dongtaiTableViewController* feed, const QString& text)
    {
        return !feed->dynlist().isEmpty() && feed->dynlist().first().content == text && row(feed, 0);
    }
};

} // namespace

// The parent. Runs only inside the process that the test below starts.
PEER_TEST_F(FeedEndToEndTest, ParentSeesLikesCommentsAndPlays)
{
    useService(QJsonDocument::fromJson(qEnvironmentVariable(kAddresses).toUtf8()).object());
    const QString played = homePath() + "/played.wav";
    plat::FileAudio::use({QString(), played, false});
    signIn("limingjz");
    dongtaiTableViewController* feed = openClassFeed();
    ASSERT_TRUE(waitUntil([&] { return firstIs(feed, kText); }, 10000));
    dongtaiTableViewCell* cell = row(feed, 0);
    ASSERT_EQ(cell->imagebuttonlist.size(), 1);
    ASSERT_EQ(cell->audiobuttonlist.size(), 1);
    EXPECT_EQ(cell->audiobuttonlist[0]->lengthLabel()->text(), "2\"");
    EXPECT_EQ(cell->nickname->text(), "王芳");
    EXPECT_TRUE(cell->deleteButton->isHidden());

    cell->likeitem->tap();
    ASSERT_TRUE(waitUntil([&] { return feed->dynlist().first().like_flag == 1 && row(feed, 0)->parlable; }, 10000));
    row(feed, 0)->pinglun->tap();
    ViewOnKeyboard* bar = row(feed, 0)->pinglun->inputAccessoryView();
    bar->textView()->typeText(kComment);
    bar->sendbutton()->tap();
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto comments = feed->dynlist().first().commentlist;
            return !comments.isEmpty() && comments.last().content == kComment && row(feed, 0);
        },
        10000));

    audioPlayButton* voice = row(feed, 0)->audiobuttonlist[0];
    voice->tap();
    ASSERT_TRUE(waitUntil([&] { return voice->isAnimating(); }, 10000));
    ASSERT_TRUE(waitUntil([&] { return !voice->isAnimating(); }, 20000));
    const auto samples = voicetest::wavSamples(voicetest::readFile(played));
    std::printf("PEER PLAYED %d\n", int(samples.size()));
    std::printf("PEER RMS %d\n", int(voicetest::rms(samples)));
    feed->tableView->setContentOffset(QPoint(0, 150));
    savePicture("feed_e2e_parent");
    std::printf("PEER DONE\n");
    std::fflush(stdout);
}

TEST_F(FeedEndToEndTest, TheTeacherPublishesAndAParentLikesCommentsAndPlays)
{
    testsupport::StandinService service;
    QByteArray serviceOutput;
    const QJsonObject addresses = service.start(&serviceOutput);
    ASSERT_FALSE(addresses.isEmpty()) << serviceOutput.constData();
    useService(addresses);
    signIn("wanglaoshi");

    const QString mic = homePath() + "/mic.wav";
    const auto spoken = voicetest::runTool("espeak-ng", {"-w", mic, "We planted trees by the river today."});
    ASSERT_EQ(spoken.exitCode, 0) << spoken.text.toStdString();
    plat::FileAudio::use({mic, {}, false});
    RecorderManager::sharedManager()->setStoredFilePath([this] { return homePath() + "/Documents/clips"; });
    const QString picture = homePath() + "/album.png";
    QImage image(480, 360, QImage::Format_RGB32);
    image.fill(QColor(70, 150, 90));
    ASSERT_TRUE(image.save(picture));
    plat::ImagePickerController::setFileChooser([picture](QWidget*) { return picture; });

    // The teacher writes the item on the publishing screen of the feed.
    dongtaiTableViewController* feed = openClassFeed();
    ASSERT_TRUE(waitUntil([&] { return !feed->dynlist().isEmpty(); }, 10000));
    feed->onUP();
    auto* publishNav = qobject_cast<plat::NavigationController*>(feed->presentedViewController());
    ASSERT_NE(publishNav, nullptr);
    auto* publish = qobject_cast<DongtaiPublishViewController*>(publishNav->topViewController());
    ASSERT_NE(publish, nullptr);
    publish->textView->typeText(kText);
    publish->addImageButton[0]->tap();
    ASSERT_TRUE(plat::ActionSheet::current()->clickButtonAtIndex(1));
    ASSERT_TRUE(waitUntil([&] { return publish->imageid(1) != 0; }, 10000));
    const QDateTime start = QDateTime::currentDateTime();
    plat::setNowForTesting(start);
    ASSERT_TRUE(publish->recordButton->touchDown());
    ASSERT_TRUE(waitUntil([] { return plat::FileAudio::microphoneFinished(); }, 10000));
    plat::setNowForTesting(start.addMSecs(2200));
    publish->recordButton->touchUp();
    ASSERT_TRUE(waitUntil([&] { return !publish->audioidlist().isEmpty(); }, 10000));
    plat::setNowForTesting(QDateTime());
    publish->sendButton->tap();
    ASSERT_TRUE(waitUntil([&] { return feed->presentedViewController() == nullptr; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return firstIs(feed, kText); }, 10000));

    // The parent, in a process of its own.
    QProcess peer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kAddresses, QJsonDocument(addresses).toJson(QJsonDocument::Compact));
    environment.insert(QStringLiteral("VZ_PEER_TEST"), QString::fromLatin1(kPeerTest));
    peer.setProcessEnvironment(environment);
    peer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=%1").arg(kPeerTest)});
    ASSERT_TRUE(peer.waitForStarted());
    QByteArray output;
    ASSERT_TRUE(waitUntil(
        [&] {
            output += peer.readAllStandardOutput();
            return peer.state() == QProcess::NotRunning;
        },
        90000))
        << output.constData();
    output += peer.readAllStandardOutput();
    EXPECT_EQ(peer.exitCode(), 0) << output.constData() << peer.readAllStandardError().right(4000).constData();
    EXPECT_TRUE(output.contains("PEER DONE")) << output.constData();
    // The clip the parent heard is the teacher's speech, not silence.
    int samples = 0;
    int loudness = 0;
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith("PEER PLAYED "))
            samples = line.mid(12).trimmed().toInt();
        if (line.startsWith("PEER RMS "))
            loudness = line.mid(9).trimmed().toInt();
    }
    EXPECT_GT(samples, 8000) << output.constData();
    EXPECT_GT(loudness, 100) << output.constData();

    // The teacher's feed shows the parent's like and comment.
    feed->reloaddongtaipage();
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto& items = feed->dynlist();
            return !items.isEmpty() && items.first().like_flag == 0 && items.first().praiselist.size() == 1
                   && !items.first().commentlist.isEmpty() && items.first().commentlist.last().content == kComment
                   && row(feed, 0);
        },
        10000));
    EXPECT_EQ(feed->dynlist().first().praiselist.first().sender_nickname, "明明妈妈");
    EXPECT_FALSE(row(feed, 0)->deleteButton->isHidden());
    savePicture("feed_e2e_teacher");
}
