// The class feed on the local stand-in of the service
// (tools/standin/service.py): the teacher publishes an item with a picture
// from the album and a clip recorded through the file microphone; a parent,
// in a second run of this executable with a home of its own, sees it in the
// class feed, likes and comments on it and plays the clip to the file
// loudspeaker; the teacher's feed then shows the like and the comment.
#include "FeedTest.h"

#include "tests/appsupport/LocalService.h"
#include "tests/support/VoiceFixtures.h"

#include "feed/DongtaiPublishViewController.h"
#include "feed/audioPlayButton.h"
#include "feed/dongtaiTableViewCell.h"
#include "feed/dongtaiTableViewController.h"

#include "app/screens/SpeCommonTableView.h"

#include "platform/audio/FileAudio.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"
#include "tests/support/PeerProcess.h"

using testsupport::waitUntil;

namespace {

// The suite and test name of the peer test below, handed to startPeer as plain text. The compiler
// does not tie the two together, so renaming that test means changing this string as well.
constexpr const char* kPeerTest = "FeedEndToEndTest.ParentSeesLikesCommentsAndPlays";
// Both processes run this same executable, so the parent can recognise the teacher's new item by
// comparing with this constant.
const QString kText = QStringLiteral("今天的春游🌸孩子们玩得很开心！");
// The ampersand, the plus sign and the spaces all have a meaning in form-encoded requests. The
// equality checks on both sides hold only if the comment comes back character for character.
const QString kComment = QStringLiteral("谢谢老师 & 辛苦了+1");

class FeedEndToEndTest : public FeedTest {
protected:
    // A failed ASSERT leaves the test body at once, so the fixed clock and the file chooser are
    // put back here, where a test that stopped halfway gets them reset too.
    void TearDown() override
    {
        plat::setNowForTesting(QDateTime());
        plat::ImagePickerController::setFileChooser({});
        FeedTest::TearDown();
    }

    void signIn(const QString& loginName) { ASSERT_FALSE(appsupport::signIn(loginName).isEmpty()); }

    // The user and the type are set before the screen is shown, so that its first requests already
    // carry them. Type "0" is the class feed.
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
    // Compares the data and also asks for the cell, so a caller may use row(feed, 0) straight
    // after the wait. The check for an empty list comes first because first() needs an item.
    static bool firstIs(dongtaiTableViewController* feed, const QString& text)
    {
        return !feed->dynlist().isEmpty() && feed->dynlist().first().content == text && row(feed, 0);
    }
};

} // namespace

// The parent. Runs only inside the process that the test below starts.
PEER_TEST_F(FeedEndToEndTest, ParentSeesLikesCommentsAndPlays)
{
    // Has to come before the sign-in, which is the first use of the service that the teacher's
    // process runs.
    ASSERT_TRUE(appsupport::LocalService::usePeerService());
    const QString played = homePath() + "/played.wav";
    // No microphone file here, only a loudspeaker file: the clip lands in played.wav, which is
    // measured further down.
    plat::FileAudio::use({QString(), played, false});
    signIn("limingjz");
    dongtaiTableViewController* feed = openClassFeed();
    ASSERT_TRUE(waitUntil([&] { return firstIs(feed, kText); }, 10000));
    dongtaiTableViewCell* cell = row(feed, 0);
    ASSERT_EQ(cell->imagebuttonlist.size(), 1);
    ASSERT_EQ(cell->audiobuttonlist.size(), 1);
    // The teacher's recording lasts 2200 ms on the test clock, which the button shows as two whole
    // seconds.
    EXPECT_EQ(cell->audiobuttonlist[0]->lengthLabel()->text(), "2\"");
    EXPECT_EQ(cell->nickname->text(), "王芳");
    EXPECT_TRUE(cell->deleteButton->isHidden());

    cell->likeitem->tap();
    // An accepted like reloads the list and may replace the cells, so the wait looks the row up
    // again instead of relying on `cell`. The same goes for the steps after it.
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
    // Two waits, since the button is also still before playback begins. Waiting for the stop alone
    // could succeed at once and read the file too early.
    ASSERT_TRUE(waitUntil([&] { return voice->isAnimating(); }, 10000));
    ASSERT_TRUE(waitUntil([&] { return !voice->isAnimating(); }, 20000));
    const auto samples = voicetest::wavSamples(voicetest::readFile(played));
    testsupport::tellPeerParent(QStringLiteral("PEER PLAYED %1").arg(samples.size()));
    testsupport::tellPeerParent(QStringLiteral("PEER RMS %1").arg(int(voicetest::rms(samples))));
    feed->tableView->setContentOffset(QPoint(0, 150));
    savePicture("feed_e2e_parent");
    // Sent last: a failed ASSERT above returns before this line, so the teacher's test can tell
    // from it that the parent got to the end.
    testsupport::tellPeerParent(QStringLiteral("PEER DONE"));
}

TEST_F(FeedEndToEndTest, TheTeacherPublishesAndAParentLikesCommentsAndPlays)
{
    appsupport::LocalService service;
    ASSERT_TRUE(service.start()) << service.output().constData();
    signIn("wanglaoshi");

    const QString mic = homePath() + "/mic.wav";
    // Real speech gives the clip a loudness well above silence, which the RMS check at the end
    // relies on.
    const auto spoken = voicetest::runTool("espeak-ng", {"-w", mic, "We planted trees by the river today."});
    ASSERT_EQ(spoken.exitCode, 0) << spoken.text.toStdString();
    plat::FileAudio::use({mic, {}, false});
    const QString picture = homePath() + "/album.png";
    QImage image(480, 360, QImage::Format_RGB32);
    image.fill(QColor(70, 150, 90));
    ASSERT_TRUE(image.save(picture));
    // The path is captured by value because the chooser stays installed until TearDown, after this
    // local variable is gone.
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
    // The id stays 0 until the picture has one, so the test does not go on to send an item whose
    // picture is not ready.
    ASSERT_TRUE(waitUntil([&] { return publish->imageid(1) != 0; }, 10000));
    const QDateTime start = QDateTime::currentDateTime();
    // The clock stands still while the button is held and is then moved on by 2200 ms, so the
    // clip's length does not depend on how fast the machine runs.
    plat::setNowForTesting(start);
    ASSERT_TRUE(publish->recordButton->touchDown());
    // The button is released only after the microphone file has been read to its end, otherwise
    // the speech could be cut short.
    ASSERT_TRUE(waitUntil([] { return plat::FileAudio::microphoneFinished(); }, 10000));
    plat::setNowForTesting(start.addMSecs(2200));
    publish->recordButton->touchUp();
    ASSERT_TRUE(waitUntil([&] { return !publish->audioidlist().isEmpty(); }, 10000));
    plat::setNowForTesting(QDateTime());
    publish->sendButton->tap();
    ASSERT_TRUE(waitUntil([&] { return feed->presentedViewController() == nullptr; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return firstIs(feed, kText); }, 10000));

    // The parent, in a process of its own.
    testsupport::PeerProcess peer;
    ASSERT_TRUE(service.startPeer(peer, kPeerTest));
    // The parent's own waits add up to at most 10 + 10 + 10 + 10 + 20 = 60 seconds, which leaves
    // 30 for starting up and signing in.
    ASSERT_TRUE(peer.waitForExit(90000)) << peer.output().constData();
    const QByteArray output = peer.output();
    EXPECT_EQ(peer.exitCode(), 0) << output.constData() << peer.errors().right(4000).constData();
    EXPECT_TRUE(output.contains("PEER DONE")) << output.constData();
    // The clip the parent heard is the teacher's speech, not silence.
    EXPECT_GT(peer.reported("PEER PLAYED").toInt(), 8000) << output.constData();
    EXPECT_GT(peer.reported("PEER RMS").toInt(), 100) << output.constData();

    // The teacher's feed shows the parent's like and comment.
    feed->reloaddongtaipage();
    // like_flag tells whether the signed-in user likes the item, while praiselist names everyone
    // who does. After the parent's like the teacher therefore sees a flag of 0 and one entry in
    // the list.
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
