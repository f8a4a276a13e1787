#include "app/shell/EditMyViewTableViewController.h"
#include "app/shell/gerenTableViewController.h"
#include "app/shell/resetnikename.h"
#include "tests/app_shell/PersonalCentreTest.h"

#include "platform/net/ImageDownloader.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageCropperViewController.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "tests/support/PicturesOfSize.h"
#include "tests/support/VoiceFixtures.h"
#include "tests/support/Waits.h"
#include "tests/support/WindowClicks.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>

using testsupport::StandInReply;

// Adds the page, a sample picture and the album route to the shared personal-centre fixture, whose
// server, nav and window the tests use directly.
class PersonalInfoTest : public PersonalCentreTest {
protected:
    void TearDown() override
    {
        // The chooser is set on the class, not on a page, so it outlives the test that set it.
        // Clearing it keeps a lambda with one test's file path from answering a later pick.
        plat::ImagePickerController::setFileChooser({});
        PersonalCentreTest::TearDown();
    }
    // The sign-in comes first because the page reads the user's data when it is built and shown.
    // Entries in changes replace fields of the usual sign-in reply, such as an empty nickname.
    gerenTableViewController* open(const QVariantMap& changes = {})
    {
        signIn(changes);
        return show(new gerenTableViewController());
    }
    // A picture file the album chooser hands over.
    QString pictureFile()
    {
        const QString file = homePath() + "/picked.png";
        // At 1280 by 960 the picture is above the 640 short side, so a pick also runs through the
        // scaling. The single red fill lets a later pixel check recognise it after cropping and
        // JPEG encoding.
        QImage picked(1280, 960, QImage::Format_RGB32);
        picked.fill(QColor(200, 30, 30));
        EXPECT_TRUE(picked.save(file));
        return file;
    }
    // Taps the head-image row and picks from the album; answers the cropper
    // that opens (none when the pick was cancelled).
    plat::ImageCropperViewController* pickFromAlbum(gerenTableViewController* page)
    {
        EXPECT_TRUE(page->tableView()->tapRowAtIndexPath({0, 0}));
        plat::ActionSheet* sheet = plat::ActionSheet::current();
        // Button 1 is the album entry and button 0 the camera. A missing sheet gives null here,
        // just as a cancelled pick does below.
        if (!sheet || !sheet->clickButtonAtIndex(1))
            return nullptr;
        // The result of the wait is ignored on purpose: a cancelled pick presents no cropper, so
        // the wait runs out and the cast below turns that into null.
        testsupport::waitUntil(
            [&] { return qobject_cast<plat::ImageCropperViewController*>(nav->presentedViewController()); });
        return qobject_cast<plat::ImageCropperViewController*>(nav->presentedViewController());
    }
    // Joins a row's two labels as "title=value", so one comparison covers both. A missing row
    // gives "<no row>", which shows up as a readable mismatch instead of a null access.
    static QString valueAt(gerenTableViewController* page, const plat::IndexPath& path)
    {
        plat::TableViewCell* cell = page->tableView()->cellForRowAtIndexPath(path);
        return cell ? cell->textLabel()->text() + "=" + cell->detailTextLabel()->text() : QStringLiteral("<no row>");
    }
};

TEST_F(PersonalInfoTest, ListsTheSignedInUserAndTheScoreOfEachAppearance)
{
    // The list answers successive requests in order: a score first, then a server error for the
    // second appearance. The score is a string with a fraction, and 87.5 is expected on screen as
    // 87, so the fraction is dropped, not rounded up to 88.
    server.onCommand("getscore", QList{StandInReply::json(R"({"result":0,"score":"87.5"})"),
                                       StandInReply::text("", "text/plain", 500)});
    gerenTableViewController* page = open();
    EXPECT_EQ(page->title(), QStringLiteral("个人中心"));
    // The score arrives after the page is shown. Reading the rows before jifen is set could catch
    // the score row still without its value.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !page->jifen.isNull(); }));
    const QStringList expected{"昵称=芳老师", "帐号=4711", "积分=87", "年级班级=三年级(2)班"};
    // Row 0 holds the head image, so text rows start at 1 and row 3 is matched with expected[2],
    // the score.
    for (int row = 1; row <= 4; ++row)
        EXPECT_EQ(valueAt(page, {0, row}), expected[row - 1]);
    EXPECT_EQ(valueAt(page, {1, 0}), QStringLiteral("性别=女"));
    EXPECT_EQ(page->tableView()->rectForRowAtIndexPath({0, 0}).height(), 88);
    EXPECT_EQ(page->tableView()->rectForRowAtIndexPath({0, 1}).height(), 44);
    EXPECT_EQ(requestsOf("getscore").size(), 1);

    // Coming back asks again; a failed request leaves the score.
    nav->pushViewController(new plat::ViewController(), false);
    nav->popViewControllerAnimated(false);
    ASSERT_TRUE(server.waitForReplies(2));
    EXPECT_EQ(valueAt(page, {0, 3}), QStringLiteral("积分=87"));
}

// The page asks for the score each time it appears: coming back from the
// nickname screen asks again, and the first answer, held until after the
// second's, is older and never replaces the score shown.
TEST_F(PersonalInfoTest, AScoreAnsweredLateNeverReplacesTheNewerOne)
{
    // The first answer, 87, is held at the server while the second, 95, goes out at once, which
    // reverses the order of arrival.
    server.onCommand("getscore", QList{StandInReply::json(R"({"result":1,"desc":"","score":87})").heldBack(),
                                       StandInReply::json(R"({"result":1,"desc":"","score":95})")});
    signIn();
    // Starts one screen earlier than the other tests, so the page is reached by a click and coming
    // back to it follows the user's own path.
    auto* mine = show(new EditMyViewTableViewController(plat::TableViewStyle::Grouped));
    // Clicks the middle of the cell through the window instead of calling the table, and gives
    // false when the row has no cell, so the ASSERT around it stops the test.
    auto clickRow = [](plat::TableView* table, const plat::IndexPath& path) {
        plat::TableViewCell* cell = table->cellForRowAtIndexPath(path);
        return cell && testsupport::clickThroughWindow(cell, cell->rect().center());
    };
    ASSERT_TRUE(clickRow(mine->tableView(), {0, 0}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return top<gerenTableViewController>() != nullptr; }));
    gerenTableViewController* page = top<gerenTableViewController>();
    // The first request must be held at the server before the page is left. Otherwise the two
    // requests could not be told apart by order, and 87 might go to the wrong one.
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.heldCount() == 1; }));

    ASSERT_TRUE(clickRow(page->tableView(), {0, 1}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return top<resetnikename>() != nullptr; }));
    ASSERT_TRUE(testsupport::tapThroughWindow(top<resetnikename>()->navigationItem()->leftBarButtonItem()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return top<gerenTableViewController>() == page; }));
    // The newer score has to be on screen before the older one is released; only then does the
    // final check show that 95 survived a late 87.
    ASSERT_TRUE(testsupport::waitUntil([&] { return valueAt(page, {0, 3}) == QStringLiteral("积分=95"); }));

    server.releaseHeld();
    ASSERT_TRUE(server.waitForReplies(2));
    EXPECT_EQ(requestsOf("getscore").size(), 2);
    EXPECT_EQ(valueAt(page, {0, 3}), QStringLiteral("积分=95")) << "the score asked last stays";
    EXPECT_TRUE(window->grab().save(screenshotFolder() + "/app_shell_personal_info_newer_score.png"));
}

TEST_F(PersonalInfoTest, WithoutANicknameTheNameIsShown)
{
    // An empty nickname, as opposed to a missing field, must fall back to the user's name.
    gerenTableViewController* page = open({{"nickname", ""}});
    EXPECT_EQ(valueAt(page, {0, 1}), QStringLiteral("昵称=王芳"));
}

TEST_F(PersonalInfoTest, PickedPicturesAreScaledToAShortSideOf640)
{
    struct Case {
        QSize picked;
        QSizeF scaled;
    };
    // The short side decides. 500 by 3000 stays as it is because 500 is under 640, however long
    // the other side; 1280 by 960 becomes 853.33 by 640; its upright twin swaps the sides; 640 by
    // 640 sits on the limit and is unchanged.
    for (const Case& c : {Case{{500, 3000}, {500, 3000}}, Case{{1280, 960}, {1280.0 * 640 / 960, 640}},
                          Case{{960, 1280}, {640, 1280.0 * 640 / 960}}, Case{{640, 640}, {640, 640}}}) {
        EXPECT_EQ(gerenTableViewController::scaledSizeOf(c.picked), c.scaled) << c.picked.width();
        QImage image(c.picked, QImage::Format_RGB32);
        image.fill(Qt::green);
        const QImage scaled = gerenTableViewController::imageByScalingToMaxSize(image);
        // The computed size is fractional but an image has whole pixels: toSize rounds 853.33 to
        // 853.
        EXPECT_EQ(scaled.size(), c.scaled.toSize()) << c.picked.width();
        EXPECT_EQ(scaled.pixelColor(scaled.width() / 2, scaled.height() / 2), QColor(Qt::green));
    }
}

TEST_F(PersonalInfoTest, ANewHeadImageIsPickedCroppedAndUploadedAndShownOnlyWhenAccepted)
{
    // The first upload is refused with result 0 and the second accepted with result 1. The loop
    // below expects its messages in the same order.
    server.onCommand("send_avatar", QList{StandInReply::json(R"({"result":0,"desc":"上传失败"})"),
                                          StandInReply::json(R"({"result":1,"desc":"上传成功"})")});
    const QString file = pictureFile();
    plat::ImagePickerController::setFileChooser([file](QWidget*) { return file; });
    // A head image downloaded before: the accepted upload makes it come again.
    const QString cached = plat::ImageDownloader::shared().diskCachePath(QUrl("http://127.0.0.1:1/head.jpg"));
    QDir().mkpath(QFileInfo(cached).absolutePath());
    // QSaveFile puts the file under its final name only on commit. The content need not be a
    // picture, since the test looks only at whether the file exists.
    QSaveFile cache(cached);
    ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
    cache.write("picture");
    ASSERT_TRUE(cache.commit());
    gerenTableViewController* page = open();
    // Copies of a QPixmap share one cacheKey until one is changed, so comparing keys later tells
    // whether the stored head image was replaced without comparing pixels.
    const QPixmap before = globinfo::getInstance().logoimage();
    ASSERT_FALSE(before.isNull());

    // No camera here: "拍照" does nothing.
    ASSERT_TRUE(page->tableView()->tapRowAtIndexPath({0, 0}));
    plat::ActionSheet* sheet = plat::ActionSheet::current();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), QStringLiteral("设置头像"));
    EXPECT_EQ(sheet->buttonTitleAtIndex(0), QStringLiteral("拍照"));
    EXPECT_EQ(sheet->buttonTitleAtIndex(1), QStringLiteral("从相册中选取"));
    EXPECT_EQ(sheet->buttonTitleAtIndex(sheet->cancelButtonIndex()), QStringLiteral("取消"));
    ASSERT_TRUE(sheet->clickButtonAtIndex(0));
    EXPECT_EQ(nav->presentedViewController(), nullptr);

    // Each pass repeats the whole route from row to upload, so the second also shows that a
    // refused upload leaves the page usable.
    for (const QString& answer : {QStringLiteral("上传失败"), QStringLiteral("上传成功")}) {
        ASSERT_TRUE(page->tableView()->tapRowAtIndexPath({0, 0}));
        ASSERT_TRUE(plat::ActionSheet::current()->clickButtonAtIndex(1));
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return qobject_cast<plat::ImageCropperViewController*>(nav->presentedViewController()); }));
        auto* cropper = qobject_cast<plat::ImageCropperViewController*>(nav->presentedViewController());
        // The cropper gets the scaled picture, not the file's 1280 by 960: 1280 * 640 / 960 is
        // 853.33, hence 853 by 640.
        EXPECT_EQ(cropper->originalImage().size(), QSize(853, 640));
        // A 100 by 100 square in the middle: 110 on the left plus 100 leaves 110 on the right of a
        // page 320 wide, and half the height minus 50 centres it vertically.
        EXPECT_EQ(cropper->cropFrame(), QRect(110, page->view()->height() / 2 - 50, 100, 100));
        ASSERT_TRUE(cropper->confirmButton()->tap());
        EXPECT_EQ(nav->presentedViewController(), nullptr);
        EXPECT_EQ(waitForMessage(page->view()), answer);
        // Removes this pass's message, so that the next wait cannot read the old one as the new
        // answer.
        plat::ProgressHUD::hideAllHUDsForView(page->view(), false);
        // A refusal must leave both the image in memory and the cached download alone; dropping
        // either early would lose the picture the server still has.
        if (answer == QStringLiteral("上传失败")) {
            EXPECT_EQ(globinfo::getInstance().logoimage().cacheKey(), before.cacheKey());
            EXPECT_TRUE(QFileInfo::exists(cached));
        }
    }
    // Index 1 is the accepted upload. With fewer requests, value gives an empty one and the check
    // on four parts fails, without reading past the end.
    const testsupport::StandInRequest upload = requestsOf("send_avatar").value(1);
    ASSERT_EQ(upload.parts.size(), 4);
    EXPECT_EQ(upload.fieldNames(), (QStringList{"commandtype", "origin", "extend", "fileupload"}));
    const testsupport::StandInPart image = upload.parts.last();
    EXPECT_EQ(image.fileName, "avatar.jpg");
    EXPECT_EQ(image.contentType, "image/jpg");
    const QImage sent = QImage::fromData(image.data, "JPG");
    ASSERT_FALSE(sent.isNull());
    EXPECT_LE(std::abs(sent.width() - sent.height()), 1); // the square of the crop frame
    const QPixmap after = globinfo::getInstance().logoimage();
    // The picked red is 200, and the limit of 150 leaves room for JPEG loss. A pixel near the
    // corner also shows that the picture reaches the edge.
    EXPECT_GT(after.toImage().pixelColor(2, 2).red(), 150);
    EXPECT_NE(after.cacheKey(), before.cacheKey());
    EXPECT_FALSE(QFileInfo::exists(cached));
}

// Phone photos of any size are picked as a new head image, scaled as they
// are decoded; a picture that must be decoded whole and is too large for
// that is refused, and the user is told so. Driven by mouse through the
// window: the head-image row, then the sheet's 从相册中选取.
TEST_F(PersonalInfoTest, LargePhonePhotosArePickedAndAPictureTooLargeToDecodeIsRefusedOnScreen)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QSize pixels; // invalid: refused
    };
    // The scan is refused although its 5600 by 5600 is about 31 million pixels, fewer than the 36
    // million of the accepted panorama. The outcome thus depends on how a format can be decoded,
    // not on the pixel count alone.
    const QList<Case> cases{
        {"camera26.jpg", testsupport::jpegOfSize(QSize(6240, 4160)), QSize(6240, 4160)},
        {"phone48.jpg", testsupport::jpegOfSize(QSize(8000, 6000)), QSize(8000, 6000)},
        {"phone50.jpg", testsupport::jpegOfSize(QSize(8160, 6144)), QSize(8160, 6144)},
        {"panorama36.jpg", testsupport::jpegOfSize(QSize(12000, 3000)), QSize(12000, 3000)},
        {"scan.png", testsupport::pngOfSize(QSize(5600, 5600), QColor(Qt::gray), true), QSize()},
    };
    gerenTableViewController* page = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = homePath() + "/" + c.name;
        ASSERT_TRUE(voicetest::writeFile(file, c.bytes));
        plat::ImagePickerController::setFileChooser([file](QWidget*) { return file; });

        plat::TableViewCell* row = page->tableView()->cellForRowAtIndexPath({0, 0});
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(testsupport::clickThroughWindow(row, row->rect().center()));
        plat::ActionSheet* sheet = plat::ActionSheet::current();
        ASSERT_NE(sheet, nullptr);
        plat::Button* fromAlbum = nullptr;
        // The button is looked up by its title because a click through the window needs the widget
        // itself, not an index.
        for (plat::Button* button : sheet->findChildren<plat::Button*>())
            if (button->currentTitle() == QStringLiteral("从相册中选取"))
                fromAlbum = button;
        ASSERT_NE(fromAlbum, nullptr);
        ASSERT_TRUE(testsupport::clickThroughWindow(fromAlbum, fromAlbum->rect().center()));

        if (c.pixels.isValid()) {
            ASSERT_TRUE(testsupport::waitUntil(
                [&] { return qobject_cast<plat::ImageCropperViewController*>(nav->presentedViewController()); }));
            auto* cropper = qobject_cast<plat::ImageCropperViewController*>(nav->presentedViewController());
            const QSize shown = cropper->originalImage().size();
            ASSERT_FALSE(shown.isEmpty());
            // The photo may be scaled to a size not fixed here, so only its proportions are
            // compared: 8000 by 6000 gives 1.333, and 0.01 allows for rounding to whole pixels.
            EXPECT_NEAR(double(shown.width()) / shown.height(), double(c.pixels.width()) / c.pixels.height(), 0.01);
            // The band across the middle is there: the photo, not a blank.
            const QImage picture = cropper->originalImage().convertToFormat(QImage::Format_RGB32);
            EXPECT_GT(qGray(picture.pixel(shown.width() / 2, shown.height() / 2)), 200);
            EXPECT_LT(qGray(picture.pixel(shown.width() / 2, 2)), 120);
            // Cancelling keeps every accepted picture from being uploaded, which the last check of
            // the test relies on.
            ASSERT_TRUE(cropper->cancelButton()->tap());
        } else {
            ASSERT_TRUE(testsupport::waitUntil([] { return plat::AlertView::current() != nullptr; }));
            EXPECT_EQ(nav->presentedViewController(), nullptr);
            window->grab().save(screenshotFolder() + "/app_shell_head_image_too_large.png");
            // takeAlert joins title, message and button as one string and closes the alert, so the
            // next row click is not blocked by it.
            EXPECT_EQ(takeAlert(), QStringLiteral("图片太大，无法使用|像素太多，请换一张较小的图片。|确定"));
        }
        // The cropper must be gone before the next case, or the click on the row would land on it.
        ASSERT_TRUE(testsupport::waitUntil([&] { return nav->presentedViewController() == nullptr; }));
    }
    EXPECT_TRUE(requestsOf("send_avatar").isEmpty());
}

TEST_F(PersonalInfoTest, ACancelledPickOrCropOrAFailedUploadKeepsTheHeadImage)
{
    // The connection closes without a reply, so this covers a lost connection, unlike the refusal
    // with result 0 tested above.
    server.onCommand("send_avatar", StandInReply::closeWithoutAnswer());
    gerenTableViewController* page = open();
    const QPixmap before = globinfo::getInstance().logoimage();

    // An empty path is how the chooser reports that the user cancelled.
    plat::ImagePickerController::setFileChooser([](QWidget*) { return QString(); });
    EXPECT_EQ(pickFromAlbum(page), nullptr);
    EXPECT_EQ(nav->presentedViewController(), nullptr);

    const QString file = pictureFile();
    plat::ImagePickerController::setFileChooser([file](QWidget*) { return file; });
    plat::ImageCropperViewController* cropper = pickFromAlbum(page);
    ASSERT_NE(cropper, nullptr);
    ASSERT_TRUE(cropper->cancelButton()->tap());
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    // An upload started by mistake might still be on its way. Waiting for idle first gives the
    // empty request list its meaning.
    ASSERT_TRUE(testsupport::waitForIdle());
    EXPECT_TRUE(requestsOf("send_avatar").isEmpty());

    cropper = pickFromAlbum(page);
    ASSERT_NE(cropper, nullptr);
    ASSERT_TRUE(cropper->confirmButton()->tap());
    EXPECT_EQ(waitForMessage(page->view()), QStringLiteral("通讯失败"));
    EXPECT_FALSE(requestsOf("send_avatar").isEmpty());
    EXPECT_EQ(globinfo::getInstance().logoimage().cacheKey(), before.cacheKey());
}

TEST_F(PersonalInfoTest, TheNicknameIsSentAsTypedAndTakenOnlyWhenTheServerAgrees)
{
    // One reply per tap: a refusal with code 3, a server error, a reply without a code, and
    // acceptance with code 0. Only the last may change the nickname.
    server.onCommand("modifyNickname",
                     QList{StandInReply::json(R"({"code":"3","value":"昵称已存在"})"),
                           StandInReply::text("", "text/plain", 500), StandInReply::json(R"({"desc":"缺少结果"})"),
                           StandInReply::json(R"({"code":"0","desc":"修改成功"})")});
    gerenTableViewController* page = open();
    ASSERT_TRUE(page->tableView()->tapRowAtIndexPath({0, 1}));
    auto* screen = top<resetnikename>();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->title(), QStringLiteral("修改昵称"));
    screen->oldpassword->typeText(QString()); // an empty nickname is sent too
    // The third message is empty although that reply carries a desc: without a code, its text is
    // not shown.
    for (const QString& expected : {QStringLiteral("昵称已存在"), QStringLiteral("通讯失败"), QString()}) {
        // Counting before the tap makes the wait below stand for this tap's own request, whatever
        // was sent earlier.
        const int before = server.requestCount();
        ASSERT_TRUE(screen->submitButton->tap());
        ASSERT_TRUE(server.waitForRequests(before + 1));
        EXPECT_EQ(waitForMessage(screen->view()), expected);
        plat::ProgressHUD::hideAllHUDsForView(screen->view(), false);
        EXPECT_EQ(nav->topViewController(), screen);
    }
    EXPECT_EQ(requestsOf("modifyNickname").value(0).field("nickname"), "");
    // After three failures the stored nickname is still the one from the sign-in, although an
    // empty one was sent each time.
    EXPECT_EQ(globinfo::getInstance().nickname(), QStringLiteral("芳老师"));

    screen->oldpassword->typeText(QStringLiteral("小芳"));
    // Return only gives up the keyboard focus; the nickname is sent by the button tapped next.
    screen->oldpassword->pressReturn();
    EXPECT_FALSE(screen->oldpassword->isFirstResponder());
    ASSERT_TRUE(screen->submitButton->tap());
    // Success closes the screen by itself, and the page below must then show the new name without
    // a new sign-in.
    ASSERT_TRUE(testsupport::waitUntil([&] { return nav->topViewController() == page; }));
    EXPECT_EQ(requestsOf("modifyNickname").last().field("nickname"), QStringLiteral("小芳"));
    EXPECT_EQ(globinfo::getInstance().nickname(), QStringLiteral("小芳"));
    EXPECT_EQ(valueAt(page, {0, 1}), QStringLiteral("昵称=小芳"));
}
