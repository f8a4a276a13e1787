#include "FeedTest.h"

#include "feed/DongtaiPublishViewController.h"
#include "feed/audioPlayButton.h"

#include "tests/support/VoiceFixtures.h"
#include "tests/support/Waits.h"
#include "tests/support/WindowClicks.h"

#include "voice/PlayerManager.h"
#include "voice/RecorderManager.h"

#include "platform/audio/FileAudio.h"
#include "platform/foundation/AppFolders.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Camera.h"
#include "platform/ui/CameraCaptureView.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>

using testsupport::StandInReply;
using testsupport::waitUntil;

namespace {

// Buttons and slots are numbered from 1 in the helpers and from 0 in the screen's arrays, hence
// the n - 1 and button - 1. A failed ASSERT inside a helper ends that helper, not the test that
// called it.
class PublishTest : public FeedTest {
protected:
    void SetUp() override
    {
        // The base comes first: it signs the teacher in before the publish screen is built.
        FeedTest::SetUp();
        root = new plat::ViewController();
        show(root);
        screen = new DongtaiPublishViewController();
        // The navigation controller gives the screen the bar whose right button sends. Presenting
        // from root lets a test tell that the screen has closed when
        // root->presentedViewController() becomes null.
        root->presentViewController(new basenavigationViewController(screen), false);
        photo = homePath() + "/photo.png";
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(QColor(90, 160, 220));
        ASSERT_TRUE(image.save(photo));
        // The chooser is set through a static call, so the lambda takes its own copy of the path;
        // naming the member photo in it would capture the fixture, which ends with the test.
        const QString path = photo;
        plat::ImagePickerController::setFileChooser([path](QWidget*) { return path; });
    }

    // Adds a picture through an add button, the sheet and the album, and
    // waits until its upload has been sent.
    void addPicture(int button = 1)
    {
        // Counting before the tap makes the wait relative: with two uploads already sent, the
        // helper returns once the server holds three.
        const int uploads = int(server.requestsOf("uploadAttachment").size());
        ASSERT_TRUE(screen->addImageButton[button - 1]->tap());
        plat::ActionSheet* sheet = plat::ActionSheet::current();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->title(), "上传图片");
        EXPECT_EQ(sheet->buttonTitleAtIndex(0), "拍照");
        ASSERT_TRUE(sheet->clickButtonAtIndex(1));
        // The request has arrived at this point but its answer may still be pending. Tests use
        // that gap to look at the screen during an upload, and call waitUploadsDone() when they
        // need the id.
        ASSERT_TRUE(waitUntil([&] { return server.requestsOf("uploadAttachment").size() >= uploads + 1; }));
    }
    // Waits for pictures and voice clips alike, as both count in uploadsRunning(). Call it after
    // the request has been seen, since a count that has not yet risen is also zero.
    void waitUploadsDone()
    {
        ASSERT_TRUE(waitUntil([&] { return screen->uploadsRunning() == 0; }));
    }
    QStringList messages() { return shortMessages(screen->view()); }
    // Polls until one message equals the text exactly; a message that merely contains it does not
    // match.
    bool shown(const QString& text)
    {
        return waitUntil([&] { return messages().contains(text); });
    }
    bool slotFilled(int n) { return !screen->innerBorder[n - 1]->image().isNull(); }

    plat::ViewController* root = nullptr;
    // Set to a new screen by the test that signs in a second user. After a successful send closes
    // the screen, the tests look at root, the server or the window and leave this pointer alone.
    DongtaiPublishViewController* screen = nullptr;
    QString photo;
};

} // namespace

TEST_F(PublishTest, ANewScreenIsEmpty)
{
    EXPECT_EQ(screen->title(), "发布动态");
    for (int n = 0; n < 3; ++n) {
        EXPECT_TRUE(screen->addImageButton[n]->isVisible());
        EXPECT_FALSE(screen->deleteImageButton[n]->isVisible());
    }
    EXPECT_TRUE(screen->recordButton->isVisible());
    EXPECT_FALSE(screen->deleteVoiceButton->isVisible());
    // The counter shows how many units are left, so an empty field reads 140.
    EXPECT_EQ(screen->txtCountLabel->text(), "140");
    EXPECT_EQ(screen->labelPlaceholder->text(), "请输入动态内容");
    EXPECT_TRUE(savePicture("feed_publish_empty"));
}

TEST_F(PublishTest, TheTextKeepsTo140AndTheCounterFollows)
{
    plat::TextView* text = screen->textView;
    // Two Chinese characters take one UTF-16 unit each and the emoji takes a surrogate pair, so
    // 140 - 2 - 2 leaves 136.
    text->typeText("春游😀");
    EXPECT_EQ(screen->txtCountLabel->text(), "136") << "an emoji is two units";
    EXPECT_EQ(screen->labelPlaceholder->text(), "");
    EXPECT_TRUE(screen->keyboardBar->isVisible());
    text->setText(QString());
    // A paste that is too long is cut to fit: of 200 characters the first 140 stay and the counter
    // reaches 0. Typing one more into the full field raises the alert and changes nothing.
    text->paste(QString(200, QChar(u'字')));
    EXPECT_EQ(text->text().size(), 140);
    EXPECT_EQ(screen->txtCountLabel->text(), "0");
    text->typeText("多");
    EXPECT_EQ(takeAlert(), "提示|您已输入140个字|返回");
    EXPECT_EQ(text->text().size(), 140);
    // Deleting the last character has to bring back both the full count and the placeholder, as
    // clearing the field does.
    text->setText("x");
    text->deleteBackward();
    EXPECT_EQ(screen->txtCountLabel->text(), "140");
    EXPECT_EQ(screen->labelPlaceholder->text(), "请输入动态内容");

    // "完成" keeps the text for sending; "取消" empties the field only.
    text->typeText("保留");
    screen->keyboardDone->tap();
    EXPECT_EQ(screen->context(), "保留");
    // This text is typed but not confirmed, so after the cancel context() must still hold what the
    // earlier tap on the done button stored.
    text->typeText("丢弃");
    screen->keyboardCancel->tap();
    EXPECT_EQ(text->text(), "");
    EXPECT_EQ(screen->txtCountLabel->text(), "140");
    EXPECT_EQ(screen->context(), "保留");
}

TEST_F(PublishTest, TakingAPhotoUploadsItWhereACameraExistsAndIsRefusedWhereNone)
{
    // No camera: the screen's alert, nothing presented.
    plat::Camera::setDevices(plat::Camera::noCamera());
    ASSERT_TRUE(screen->addImageButton[0]->tap());
    ASSERT_NE(plat::ActionSheet::current(), nullptr);
    ASSERT_TRUE(plat::ActionSheet::current()->clickButtonAtIndex(0));
    EXPECT_EQ(takeAlert(), "提示|当前设备不支持此功能|确定");
    EXPECT_EQ(screen->presentedViewController(), nullptr);

    // A camera: its screen, the shutter, "使用照片", and the picture goes up.
    plat::Camera::setDevices(plat::Camera::pictureFileCamera(photo));
    // The count is taken again here because this path goes through the camera and not through
    // addPicture().
    const int uploads = int(server.requestsOf("uploadAttachment").size());
    ASSERT_TRUE(screen->addImageButton[0]->tap());
    ASSERT_TRUE(plat::ActionSheet::current()->clickButtonAtIndex(0));
    auto* picker = qobject_cast<plat::ImagePickerController*>(screen->presentedViewController());
    ASSERT_NE(picker, nullptr);
    plat::CameraCaptureView* camera = picker->cameraView();
    ASSERT_NE(camera, nullptr);
    // The shutter needs a picture to take, so the test waits for the first frame, and after the
    // shutter for the button that accepts the shot.
    ASSERT_TRUE(waitUntil([&] { return !camera->lastFrame().isNull(); }));
    ASSERT_TRUE(camera->shutterButton()->tap());
    ASSERT_TRUE(waitUntil([&] { return camera->useButton()->isVisible(); }));
    ASSERT_TRUE(camera->useButton()->tap());
    ASSERT_TRUE(waitUntil([&] { return server.requestsOf("uploadAttachment").size() >= uploads + 1; }));
    EXPECT_TRUE(slotFilled(1));
    waitUploadsDone();
    // The camera devices are set through a static call and would outlast this test, so they are
    // cleared here.
    plat::Camera::setDevices(nullptr);
}

TEST_F(PublishTest, TheKeyboardBarStandsAboveTheKeyboardOnlyWhileTyping)
{
    // This machine's keyboard takes no room on the screen: the bar sits at
    // the bottom, clear of the picture strip, and only while typing.
    EXPECT_FALSE(screen->keyboardBar->isVisible());
    // A click sent through the window takes the path of a real one: it reaches the text view only
    // if nothing covers that point, and it must give the view the focus that brings up the bar.
    ASSERT_TRUE(testsupport::clickThroughWindow(screen->textView, QPoint(40, 40)));
    ASSERT_TRUE(screen->textView->isFirstResponder());
    ASSERT_TRUE(screen->keyboardBar->isVisible());
    // The bar, the strip and the record button have different parents, so their rectangles are
    // mapped to window coordinates before they are compared.
    const QRect bar(screen->keyboardBar->mapTo(window.get(), QPoint()), screen->keyboardBar->size());
    // QRect::bottom() is top + height - 1, so in a window 800 high a bar that touches the lower
    // edge has its bottom at 799.
    EXPECT_EQ(bar.bottom(), window->height() - 1);
    EXPECT_EQ(bar.width(), window->width());
    QWidget* strip = screen->addImageButton[0]->parentWidget();
    const QRect stripInWindow(strip->mapTo(window.get(), QPoint()), strip->size());
    EXPECT_FALSE(bar.intersects(stripInWindow));
    EXPECT_FALSE(
        bar.intersects(QRect(screen->recordButton->mapTo(window.get(), QPoint()), screen->recordButton->size())));
    screen->textView->typeText("春游");
    EXPECT_TRUE(savePicture("feed_publish_typing"));
    ASSERT_TRUE(testsupport::clickThroughWindow(screen->keyboardDone, screen->keyboardDone->rect().center()));
    EXPECT_EQ(screen->context(), "春游");
    EXPECT_FALSE(screen->keyboardBar->isVisible());
}

TEST_F(PublishTest, PicturesUploadAsChosenAndShiftWhenOneGoes)
{
    // The replies are used in order, giving ids 12, 30 and 44. The second one sends its result and
    // id as strings, so the screen has to read both forms.
    server.onCommand("uploadAttachment", QList<StandInReply>{StandInReply::json(R"({"result":1,"file_id":12})"),
                                                             StandInReply::json(R"({"result":"1","file_id":"30"})"),
                                                             StandInReply::json(R"({"result":1,"file_id":44})")});
    addPicture(3);
    EXPECT_TRUE(slotFilled(1)) << "the third add button fills the first slot";
    EXPECT_TRUE(messages().contains("正在上传"));
    waitUploadsDone();
    EXPECT_EQ(screen->imageid(1), 12);
    const auto upload = server.requestsOf("uploadAttachment")[0];
    // Comparing lists checks the order of the fields as well as their names; the file is the last
    // part, which is why parts.last() is read below.
    EXPECT_EQ(upload.fieldNames(),
              QStringList({"length", "attachment_type", "commandtype", "origin", "extend", "fileupload"}));
    EXPECT_EQ(upload.field("attachment_type"), "0");
    EXPECT_EQ(upload.field("length"), "");
    EXPECT_EQ(upload.header("Connection").toLower(), "close");
    const auto file = upload.parts.last();
    EXPECT_TRUE(QRegularExpression("^\\d+\\.png$").match(file.fileName).hasMatch()) << file.fileName.toStdString();
    EXPECT_EQ(file.contentType, "image/png");
    // The file name and content type say PNG, but the data opens with FF D8, the marker that
    // starts a JPEG stream.
    EXPECT_TRUE(file.data.startsWith("\xff\xd8")) << "the bytes are JPEG";

    addPicture(2);
    waitUploadsDone();
    addPicture(3);
    waitUploadsDone();
    for (int n = 0; n < 3; ++n)
        EXPECT_FALSE(screen->addImageButton[n]->isVisible());
    EXPECT_EQ(screen->imageIdText(), "12,30,44");
    EXPECT_TRUE(savePicture("feed_publish_pictures"));

    // Removing the middle picture turns 12,30,44 into 12,44: the third picture moves into slot 2
    // with its id, slot 3 empties and its add button returns. Removing the first then leaves 44 in
    // slot 1.
    screen->deleteImageButton[1]->tap();
    EXPECT_EQ(screen->imageIdText(), "12,44");
    EXPECT_TRUE(slotFilled(2));
    EXPECT_FALSE(slotFilled(3));
    EXPECT_TRUE(screen->addImageButton[2]->isVisible());
    screen->deleteImageButton[0]->tap();
    EXPECT_EQ(screen->imageIdText(), "44");
    EXPECT_EQ(screen->imageid(1), 44);
    EXPECT_FALSE(slotFilled(2));
}

TEST_F(PublishTest, ARefusedOrLostPictureUploadEmptiesItsSlot)
{
    // Three ways to fail: the server refuses with a reason, the answer is not JSON, and the
    // connection closes with no answer.
    const struct {
        StandInReply reply;
        QString shown;
    } cases[] = {
        {StandInReply::json(R"({"result":0,"desc":"图片太大"})"), "图片太大"},
        {StandInReply::text("not json", "text/html"), ""},
        {StandInReply::closeWithoutAnswer(), "通信错误"},
    };
    for (const auto& c : cases) {
        server.onCommand("uploadAttachment", c.reply);
        // The same button serves for each case because the failure before it has emptied slot 1
        // again; the checks below confirm that, with 0 as the id of an empty slot.
        addPicture();
        waitUploadsDone();
        EXPECT_FALSE(slotFilled(1)) << c.shown.toStdString();
        EXPECT_TRUE(screen->addImageButton[0]->isVisible());
        EXPECT_EQ(screen->imageid(1), 0);
        EXPECT_TRUE(shown(c.shown)) << c.shown.toStdString();
    }
}

TEST_F(PublishTest, SendingCarriesTheIdsThatCameBackAndClosesOnlyWhenAccepted)
{
    // Nothing to send.
    screen->textView->typeText("   ");
    screen->sendButton->tap();
    EXPECT_EQ(takeAlert(), "提示|消息不能为空|确定");
    EXPECT_TRUE(server.requestsOf("addDynamic").isEmpty());

    // A send while a picture is on its way says so, and the item goes once
    // the picture is in, with its id.
    server.onCommand("uploadAttachment", StandInReply::json(R"({"result":1,"file_id":7})").delayed(300));
    server.onCommand("addDynamic", StandInReply::json(R"({"result":0,"desc":"今日发布已达上限"})"));
    addPicture();
    ASSERT_TRUE(testsupport::tapThroughWindow(screen->navigationItem()->rightBarButtonItem()));
    EXPECT_TRUE(messages().contains("正在上传…")) << messages().join("|").toStdString();
    EXPECT_TRUE(savePicture("feed_publish_waiting_for_upload"));
    EXPECT_TRUE(server.requestsOf("addDynamic").isEmpty());
    // No second tap is made: the waiting send goes by itself when the picture's id arrives, and
    // this refusal is the answer to it.
    ASSERT_TRUE(shown("今日发布已达上限"));
    EXPECT_TRUE(waitUntil([&] { return !messages().contains("正在上传…"); }));
    EXPECT_EQ(root->presentedViewController() != nullptr, true) << "a refused item keeps the screen";
    ASSERT_EQ(server.requestsOf("addDynamic").size(), 1);
    EXPECT_EQ(server.requestsOf("addDynamic").last().field("image_attachment_id"), "7");

    // A picture that fails meanwhile calls the waiting send off.
    server.onCommand("uploadAttachment", StandInReply::json(R"({"result":0,"desc":"图片太大"})").delayed(300));
    // The refused item has kept picture 7 in slot 1, so this second picture is the one whose
    // failure must cancel the waiting send.
    addPicture(2);
    ASSERT_TRUE(testsupport::tapThroughWindow(screen->navigationItem()->rightBarButtonItem()));
    EXPECT_TRUE(messages().contains("正在上传…"));
    ASSERT_TRUE(shown("图片太大"));
    waitUploadsDone();
    // Work still queued on the main thread runs now, so a send that had been left waiting would
    // show in the count below.
    testsupport::drainMainQueue();
    EXPECT_EQ(server.requestsOf("addDynamic").size(), 1) << "nothing more was sent";
    EXPECT_TRUE(waitUntil([&] { return !messages().contains("正在上传…"); }));

    // The counter must exist before the send, because it has to see the notification posted when
    // the item is accepted.
    Posts reloads("reloadDynamicList");
    server.onCommand("addDynamic", StandInReply::json(R"({"result":1,"desc":"发布成功"})"));
    screen->textView->setText(QString());
    screen->textView->typeText("\n");
    screen->sendButton->tap();
    ASSERT_TRUE(waitUntil([&] { return root->presentedViewController() == nullptr; }));
    EXPECT_EQ(reloads.count(), 1);
    // The success message is looked for in the whole window, as the publish screen is no longer
    // presented.
    EXPECT_TRUE(shortMessages(window.get()).contains("发送成功"));
    const auto sent = server.requestsOf("addDynamic").last();
    EXPECT_EQ(sent.field("content"), "\n") << "a line break is content";
    // Picture 7 is still attached after the refusal and the failed second upload, so it goes with
    // this item. With no clip recorded, the audio field is left out altogether.
    EXPECT_EQ(sent.field("image_attachment_id"), "7");
    EXPECT_FALSE(sent.fieldNames().contains("audio_attachment_id"));
}

// Checks the edges of the steps: zero and negative levels give picture 01, 0.06 still gives 02
// while 0.061 gives 03, and 0.9 gives 14. The function is static, so no screen is needed.
TEST(PublishLevelTest, TheLevelPictureFollowsThePeak)
{
    const struct {
        float level;
        const char* name;
    } cases[] = {{0.0f, "record_animate_01.png"},  {-1.0f, "record_animate_01.png"},  {0.01f, "record_animate_02.png"},
                 {0.06f, "record_animate_02.png"}, {0.061f, "record_animate_03.png"}, {0.5f, "record_animate_09.png"},
                 {0.83f, "record_animate_13.png"}, {0.9f, "record_animate_14.png"}};
    for (const auto& c : cases)
        EXPECT_EQ(DongtaiPublishViewController::levelImageName(c.level), c.name) << c.level;
}

// Recording runs without sound hardware: espeak-ng writes a spoken sentence to a WAV file, which
// FileAudio then supplies as the microphone, and playback goes to a second file.
class PublishVoiceTest : public PublishTest {
protected:
    void SetUp() override
    {
        PublishTest::SetUp();
        mic = homePath() + "/mic.wav";
        const auto run = voicetest::runTool("espeak-ng", {"-w", mic, "Our class planted trees by the river."});
        ASSERT_EQ(run.exitCode, 0) << run.text.toStdString();
        plat::FileAudio::use({mic, homePath() + "/played.wav", false});
    }
    void TearDown() override
    {
        // The clock is set for the whole process, so it is reset here before the base is torn
        // down; otherwise the time set by record() would carry over into later tests.
        plat::setNowForTesting(QDateTime());
        PublishTest::TearDown();
    }
    // Holds the record button for `seconds` of the app's clock and lets go.
    void record(double seconds, bool slideOff = false)
    {
        const QDateTime start = QDateTime::currentDateTime();
        // The app's clock stands still from here, so the clip's length depends on the jump below
        // and not on how long the test takes: record(7.4) ends 7400 ms after its start.
        plat::setNowForTesting(start);
        ASSERT_TRUE(screen->recordButton->touchDown());
        EXPECT_TRUE(screen->isRecording());
        // The whole sound file must be read in before the clock jumps and the button is released,
        // or the clip would hold just part of the speech.
        ASSERT_TRUE(waitUntil([] { return plat::FileAudio::microphoneFinished(); }));
        plat::setNowForTesting(start.addMSecs(qint64(seconds * 1000)));
        if (slideOff) {
            // Moving the finger off the button before letting go cancels the recording; releasing
            // on the button keeps it.
            screen->recordButton->dragTouch(false);
            screen->recordButton->touchUp();
        } else {
            screen->recordButton->touchUp();
        }
        EXPECT_FALSE(screen->isRecording());
    }

    QString mic;
};

TEST_F(PublishVoiceTest, ARecordedClipUploadsAsSpeexAndPlays)
{
    server.onCommand("uploadAttachment", StandInReply::json(R"({"result":1,"file_id":9})"));
    record(7.4);
    ASSERT_TRUE(waitUntil([&] { return screen->voiceButton != nullptr; }));
    // A recording of 7.4 seconds is given in whole seconds, as 7s on the button and as 7 with a
    // double quote in the upload's length field.
    EXPECT_EQ(screen->voiceButton->lengthLabel()->text(), "7s");
    EXPECT_FALSE(screen->recordButton->isVisible());
    EXPECT_TRUE(screen->deleteVoiceButton->isVisible());
    ASSERT_TRUE(waitUntil([&] { return server.requestsOf("uploadAttachment").size() == 1; }));
    waitUploadsDone();
    EXPECT_EQ(screen->audioidlist(), "9");
    const auto upload = server.requestsOf("uploadAttachment")[0];
    EXPECT_EQ(upload.field("attachment_type"), "1");
    EXPECT_EQ(upload.field("length"), "7\"");
    const auto file = upload.parts.last();
    EXPECT_TRUE(QRegularExpression("^\\d+\\.spx$").match(file.fileName).hasMatch()) << file.fileName.toStdString();
    EXPECT_EQ(file.contentType, "audio/ogg");
    // What went up is a file speexdec plays.
    const QString sent = homePath() + "/sent.spx";
    ASSERT_TRUE(voicetest::writeFile(sent, file.data));
    const auto decoded = voicetest::runTool("speexdec", {sent, homePath() + "/sent.wav"});
    EXPECT_EQ(decoded.exitCode, 0) << decoded.text.toStdString();
    EXPECT_GT(voicetest::wavSamples(voicetest::readFile(homePath() + "/sent.wav")).size(), 8000u);
    EXPECT_TRUE(savePicture("feed_publish_clip"));

    screen->voiceButton->tap();
    EXPECT_TRUE(screen->voiceButton->isAnimating());
    // Nothing stops the playback here: the animation must end by itself once the clip has played,
    // so this wait has its own limit of 15000.
    ASSERT_TRUE(waitUntil([&] { return !screen->voiceButton->isAnimating(); }, 15000));
    EXPECT_FALSE(plat::FileAudio::output().isEmpty());

    // Deleting the clip also clears its id and brings back the record button, so a new clip can be
    // made.
    screen->deleteVoiceButton->tap();
    EXPECT_EQ(screen->voiceButton, nullptr);
    EXPECT_TRUE(screen->recordButton->isVisible());
    EXPECT_EQ(screen->audioidlist(), "");
}

// A clip is the signed-in user's file: it goes to that user's folder, and
// the next user's clips to theirs.
TEST_F(PublishVoiceTest, ClipsGoToTheFolderOfTheUserWhoRecordsThem)
{
    server.onCommand("uploadAttachment", StandInReply::json(R"({"result":1,"file_id":9})"));
    const QString uploads = plat::AppFolders::documents() + "/uploadFile";
    const struct {
        const char* who;
        QVariantMap account;
    } users[] = {
        {"teacher", appsupport::teacherAccount(QStringLiteral("王芳"))},
        {"parent", appsupport::parentAccount(QStringLiteral("limingjz"), QStringLiteral("李明家长"))},
    };
    for (const auto& user : users) {
        SCOPED_TRACE(user.who);
        // The account changes before the new screen is built, and the old screen must be gone
        // before root can present the next one.
        signInAs(user.account);
        root->dismissViewControllerAnimated(false);
        ASSERT_TRUE(waitUntil([&] { return root->presentedViewController() == nullptr; }));
        screen = new DongtaiPublishViewController();
        root->presentViewController(new basenavigationViewController(screen), false);
        plat::FileAudio::use({mic, {}, false});
        record(2);
        ASSERT_TRUE(waitUntil([&] { return !screen->currentSpxFile().isEmpty(); }));
        // The path is built from the account's id, giving uploadFile/<id>/file under the documents
        // folder.
        const QString folder = uploads + "/" + user.account.value("id").toString() + "/file";
        EXPECT_EQ(QFileInfo(screen->currentSpxFile()).absolutePath(), folder);
        EXPECT_TRUE(QFile::exists(screen->currentSpxFile()));
        // One file per folder shows that the first user's clip did not land with the second's and
        // that recording leaves no other file beside it. The check on the shared folder counts
        // files directly in it, not the users' subfolders.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);
        EXPECT_TRUE(QDir(uploads).entryList(QDir::Files).isEmpty()) << "nothing in the shared folder";
    }
}

TEST_F(PublishVoiceTest, ASendDuringTheVoiceUploadSaysSoAndGoesWithTheClip)
{
    // The upload is held for 500 ms so that the send is tapped while the clip has no id yet; the
    // check that one upload is running confirms it.
    server.onCommand("uploadAttachment", StandInReply::json(R"({"result":1,"file_id":9})").delayed(500));
    server.onCommand("addDynamic", StandInReply::json(R"({"result":1,"desc":"发布成功"})"));
    record(3);
    ASSERT_TRUE(waitUntil([&] { return server.requestsOf("uploadAttachment").size() == 1; }));
    ASSERT_EQ(screen->uploadsRunning(), 1);
    ASSERT_TRUE(testsupport::tapThroughWindow(screen->navigationItem()->rightBarButtonItem()));
    EXPECT_TRUE(messages().contains("正在上传…"));
    // The screen closes without a second tap, since the waiting send goes out when the clip's id
    // comes in.
    ASSERT_TRUE(waitUntil([&] { return root->presentedViewController() == nullptr; }));
    ASSERT_EQ(server.requestsOf("addDynamic").size(), 1);
    EXPECT_EQ(server.requestsOf("addDynamic").first().field("audio_attachment_id"), "9");
}

TEST_F(PublishVoiceTest, ShortCancelledAndLostRecordingsLeaveNoClip)
{
    // At 0.9 seconds the clip is refused as too short, while the 2 second clips in these tests are
    // accepted.
    record(0.9);
    ASSERT_TRUE(waitUntil([&] {
        // This message is read from the details label of a HUD on the navigation controller's
        // view, so messages(), which looks at the screen's own view, is not used.
        for (plat::ProgressHUD* hud : plat::ProgressHUD::allHUDsForView(screen->navigationController()->view()))
            if (hud->detailsLabelText() == "录音时间太短，请重试！")
                return true;
        return false;
    }));
    EXPECT_EQ(screen->voiceButton, nullptr);
    EXPECT_TRUE(screen->recordButton->isVisible());

    // Three seconds is long enough to be accepted, so the missing clip is due to the slide off the
    // button.
    record(3, true);
    EXPECT_EQ(screen->voiceButton, nullptr);
    EXPECT_TRUE(server.requestsOf("uploadAttachment").isEmpty());

    // An upload that gets no answer takes the clip away: it could never be sent.
    server.onCommand("uploadAttachment", StandInReply::closeWithoutAnswer());
    record(2);
    ASSERT_TRUE(waitUntil([&] { return server.requestsOf("uploadAttachment").size() == 1; }));
    waitUploadsDone();
    EXPECT_EQ(screen->voiceButton, nullptr);
    EXPECT_TRUE(screen->recordButton->isVisible());
    EXPECT_TRUE(shown("通信错误"));
}

TEST_F(PublishVoiceTest, TheLateIdOfARemovedClipIsDropped)
{
    server.onCommand("uploadAttachment", StandInReply::json(R"({"result":1,"file_id":9})").delayed(400));
    record(2);
    ASSERT_TRUE(waitUntil([&] { return server.requestsOf("uploadAttachment").size() == 1; }));
    // The clip is removed while its upload is still unanswered. The upload keeps counting as
    // running until the answer comes, so the wait below ends after id 9 has arrived and been
    // dropped.
    screen->deleteVoiceButton->tap();
    waitUploadsDone();
    EXPECT_EQ(screen->audioidlist(), "");
    server.onCommand("addDynamic", StandInReply::json(R"({"result":1})"));
    screen->textView->typeText("只有文字");
    screen->sendButton->tap();
    ASSERT_TRUE(waitUntil([&] { return server.requestsOf("addDynamic").size() == 1; }));
    // The request must lack the audio field entirely, not carry it with an empty value.
    EXPECT_FALSE(server.requestsOf("addDynamic")[0].fieldNames().contains("audio_attachment_id"));
}

TEST_F(PublishVoiceTest, ARecorderThatCannotStartIsTriedAFewTimesOnly)
{
    plat::FileAudio::use({QString(), QString(), false});
    // The button stays held during the wait, so recording ends because the screen gives up and not
    // because of a release. The later release must not create a clip either.
    ASSERT_TRUE(screen->recordButton->touchDown());
    ASSERT_TRUE(waitUntil([&] { return !screen->isRecording(); }));
    EXPECT_EQ(screen->HUD, nullptr);
    screen->recordButton->touchUp();
    EXPECT_EQ(screen->voiceButton, nullptr);
}

TEST_F(PublishVoiceTest, APictureGoesUpWithoutTheCookiesAnswersSetWhileAVoiceClipKeepsThem)
{
    StandInReply setting = StandInReply::json(R"({"result":1,"file_id":5})");
    // The first picture's answer hands the client a cookie. The voice clip sent next carries it,
    // which proves that it was stored, so its absence from the last picture is the picture
    // upload's own doing.
    setting.headers.append({QByteArray("Set-Cookie"), QByteArray("upload=abc; Path=/")});
    server.onCommand("uploadAttachment", setting);
    addPicture(1);
    waitUploadsDone();
    record(3.2);
    // record() does not wait for the upload as addPicture() does, so the second request is awaited
    // here to keep the order picture, clip, picture that the indexes below rely on.
    ASSERT_TRUE(waitUntil([&] { return server.requestsOf("uploadAttachment").size() == 2; }));
    waitUploadsDone();
    addPicture(2);
    waitUploadsDone();
    const auto uploads = server.requestsOf("uploadAttachment");
    ASSERT_EQ(uploads.size(), 3);
    EXPECT_EQ(uploads[1].field("attachment_type"), "1");
    EXPECT_EQ(uploads[1].header("Cookie"), "upload=abc") << "a voice clip goes with the client's cookies";
    EXPECT_EQ(uploads[2].field("attachment_type"), "0");
    EXPECT_EQ(uploads[2].header("Cookie"), QByteArray()) << "a picture goes without them";
}
