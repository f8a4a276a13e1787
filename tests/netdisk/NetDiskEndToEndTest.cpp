// The net disk on the local stand-in of the service (tools/standin): a
// teacher uploads a photo with a description and a parent finds it among
// the teachers' shared files, downloads and previews it; a large download
// cancelled midway resumes where it stopped; each kind of file previews.
#include "NetDiskTest.h"
#include "tests/appsupport/LocalService.h"
#include "tests/support/ToolRun.h"
#include "tests/support/WindowClicks.h"

#include "netdisk/AppYunTableViewCell.h"
#include "netdisk/DownloadView.h"
#include "netdisk/MyNetDiskViewController.h"
#include "netdisk/NetDiskFiles.h"
#include "netdisk/UploadFileViewController.h"
#include "netdisk/appYunPanViewController.h"

#include "app/screens/LoadFailureNotice.h"

#include "platform/foundation/Values.h"
#include "platform/net/FileDownload.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/Label.h"
#include "platform/ui/PreviewController.h"
#include "platform/ui/ProgressView.h"

#include <QCryptographicHash>
#include <QImage>

using testsupport::waitUntil;

namespace {

// Fixture for tests that drive the real screens against a running service. A test signs in first,
// shows a screen, then passes the index from rowOf() to download() and preview(); that index
// counts both in appYunDataArray and in section 0 of the table. It holds only until the list is
// refilled.
class NetDiskEndToEndTest : public NetDiskTest {
protected:
    void SetUp() override
    {
        NetDiskTest::SetUp();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a
        // service that did not start; its output becomes the failure text.
        ASSERT_TRUE(service.start()) << service.output().constData();
    }
    void TearDown() override
    {
        // The chooser is set on the class, not on one picker, so the one the photo test installs
        // would otherwise stay in force for later tests.
        plat::ImagePickerController::setFileChooser({});
        NetDiskTest::TearDown();
    }

    // An empty answer counts as a failed sign-in. The ASSERT leaves only this helper: the calling
    // test records the failure and goes on.
    void signIn(const QString& loginName) { ASSERT_FALSE(appsupport::signIn(loginName).isEmpty()); }

    // The row whose description is `text`, once the list shows it; -1 when
    // it never does.
    static int rowOf(MyNetDiskViewController* screen, const QString& text)
    {
        int found = -1;
        // The result of the wait is dropped on purpose: after a timeout `found` is still -1, which
        // the callers check for.
        waitUntil(
            [&] {
                for (int i = 0; i < screen->appYunDataArray.size(); ++i) {
                    // A match counts only once the table exists too, since callers tap it next.
                    // The loop does not stop at a match, so with equal descriptions in rows 0 and
                    // 2 the answer is 2.
                    if (plat::stringValue(screen->appYunDataArray[i].file_desc) == text && screen->showListTableView)
                        found = i;
                }
                return found >= 0;
            },
            10000);
        return found;
    }

    // Taps the row, answers "是" and waits for the panel's end.
    void download(MyNetDiskViewController* screen, int row)
    {
        // Clears earlier messages. Otherwise the "下载成功" of a previous download on the same screen
        // could satisfy the wait below before this one has finished.
        plat::ProgressHUD::hideAllHUDsForView(screen->view(), false);
        ASSERT_TRUE(screen->showListTableView->tapRowAtIndexPath(plat::IndexPath::forRow(row, 0)));
        // Button 0 is "是". The text joins title, message and buttons with bars, so a changed
        // wording fails here as well.
        ASSERT_EQ(takeAlert(0), "信息提示|是否确认下载该文件|是,否");
        ASSERT_TRUE(waitUntil([&] { return shortMessages(screen->view()).contains("下载成功"); }, 30000));
        // The message alone is not enough: the list is refilled after a download, and the row has
        // to count as downloaded before preview() taps it, or the tap would ask about downloading
        // again.
        ASSERT_TRUE(waitUntil([&] { return screen->isDownloaded(row); }, 10000));
    }

    // Opens the preview of a downloaded row; answers it.
    plat::PreviewController* preview(MyNetDiskViewController* screen, int row)
    {
        // EXPECT, because ASSERT cannot be used in a function that returns a value. The cast gives
        // null when nothing, or another kind of screen, is presented, so callers check the answer
        // before using it.
        EXPECT_TRUE(screen->showListTableView->tapRowAtIndexPath(plat::IndexPath::forRow(row, 0)));
        return qobject_cast<plat::PreviewController*>(screen->presentedViewController());
    }

    appsupport::LocalService service;
};

} // namespace

// One picture is followed through two accounts: uploaded by the teacher, then found by its
// description, downloaded and opened by the parent.
TEST_F(NetDiskEndToEndTest, ATeachersPhotoIsFoundDownloadedAndPreviewedByAParent)
{
    signIn("wanglaoshi");
    auto* own = new MyNetDiskViewController();
    show(own);
    ASSERT_GE(rowOf(own, "春游合影"), 0);
    ASSERT_TRUE(own->navigationItem()->rightBarButtonItem()->tap());
    auto* upload = qobject_cast<UploadFileViewController*>(nav->topViewController());
    ASSERT_NE(upload, nullptr);
    const QString photo = homePath() + "/IMG_2046.PNG";
    QImage picture(120, 90, QImage::Format_RGB32);
    // A single colour makes one pixel enough to compare at the end, and PNG stores it without
    // loss.
    picture.fill(QColor(250, 180, 40));
    ASSERT_TRUE(picture.save(photo));
    // Answers the picker with this path in place of a user's choice. The path is captured by
    // value, so the chooser does not depend on the local variable.
    plat::ImagePickerController::setFileChooser([photo](QWidget*) { return photo; });
    ASSERT_TRUE(upload->chooseButton->tap());
    // Both are needed: the image has to be taken over, and the picker has to be gone before the
    // upload screen is used again.
    ASSERT_TRUE(waitUntil([&] { return !upload->image.isNull() && upload->presentedViewController() == nullptr; }));
    // The runner lies outside the Basic Multilingual Plane, so it is two UTF-16 units in a QString
    // and four bytes in UTF-8. rowOf() compares the whole text, so any damage on the way to the
    // service and back means no row is found.
    const QString description = QStringLiteral("运动会合影🏃 三年级(2)班");
    upload->textView->typeText(description);
    ASSERT_TRUE(upload->navigationItem()->rightBarButtonItem()->tap());
    ASSERT_TRUE(waitUntil([&] { return nav->topViewController() == own; }, 10000));
    const int mine = rowOf(own, description);
    ASSERT_GE(mine, 0) << "back on the list, the upload is there";
    EXPECT_EQ(plat::intValue(own->appYunDataArray[mine].share), 0) << "uploads are shared";

    signIn("limingjz");
    auto* shared = new appYunPanViewController();
    show(shared);
    const int row = rowOf(shared, description);
    ASSERT_GE(row, 0) << "among the teachers' shared files";
    auto* cell = qobject_cast<AppYunTableViewCell*>(
        shared->showListTableView->cellForRowAtIndexPath(plat::IndexPath::forRow(row, 0)));
    EXPECT_EQ(cell->classLabel->text(), "实验小学三年级(2)班   王芳");
    download(shared, row);
    // The file lies in a folder named after the signed-in user, under the last part of its
    // address: section('/', -1) turns "a/b/c.png" into "c.png".
    EXPECT_TRUE(QFile::exists(homePath() + "/Documents/download/李明家长/"
                              + plat::stringValue(shared->appYunDataArray[row].file_url).section('/', -1)));
    plat::PreviewController* shown = preview(shared, row);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->shownKind(), plat::PreviewController::Kind::Image);
    QImage received(shown->shownPath());
    EXPECT_EQ(received.size(), picture.size());
    EXPECT_EQ(received.pixelColor(10, 10), QColor(250, 180, 40));
}

TEST_F(NetDiskEndToEndTest, ALargeDownloadCancelledMidwayResumesAndEqualsTheServedFile)
{
    signIn("limingjz");
    auto* shared = new appYunPanViewController();
    show(shared);
    const int row = rowOf(shared, "期末复习视频");
    ASSERT_GE(row, 0);
    // Taken now: the screen empties and refills its list when a download
    // panel goes, so the row is not there to read at the end.
    const QString address = plat::stringValue(shared->appYunDataArray[row].file_url);
    ASSERT_TRUE(shared->showListTableView->tapRowAtIndexPath(plat::IndexPath::forRow(row, 0)));
    ASSERT_EQ(takeAlert(0), "信息提示|是否确认下载该文件|是,否");
    // A QPointer turns null when the panel is deleted, so it does not dangle after the cancel
    // further down.
    QPointer<DownloadView> panel = DownloadView::shownIn(window.get());
    ASSERT_NE(panel, nullptr);
    // Cancelling only at 40 percent or more gives the resumed download a known lower bound to be
    // checked against.
    ASSERT_TRUE(waitUntil([&] { return panel->progressView->progress() >= 0.4f; }, 60000));
    EXPECT_TRUE(savePicture("netdisk_download_panel"));
    EXPECT_TRUE(panel->Rate->text().endsWith("/200 M")) << panel->Rate->text().toStdString();
    ASSERT_TRUE(panel->cancelButton->tap());
    ASSERT_TRUE(waitUntil([&] { return DownloadView::shownIn(window.get()) == nullptr; }));
    const QString target = homePath() + "/Documents/download/李明家长/期末复习视频.mp4";
    EXPECT_FALSE(QFile::exists(target)) << "a cancelled download is no file";

    // Looked up again because the list was emptied and refilled; the equal index is what allows
    // `row` to be used for the second tap.
    ASSERT_EQ(rowOf(shared, "期末复习视频"), row) << "the list is back";
    ASSERT_TRUE(shared->showListTableView->tapRowAtIndexPath(plat::IndexPath::forRow(row, 0)));
    ASSERT_EQ(takeAlert(0), "信息提示|是否确认下载该文件|是,否");
    panel = DownloadView::shownIn(window.get());
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->operation);
    // Evaluated from left to right: 209715200 bytes times 4, divided by 10, is 83886080. Putting 4
    // / 10 in brackets would give 0 and make the check pass for a download from the start.
    EXPECT_GE(panel->operation->resumedFrom(), 200LL * 1024 * 1024 * 4 / 10) << "only the rest was asked for";
    // Waits for the first value above zero, which must already be at least 0.4; a download begun
    // afresh would show a small value here.
    ASSERT_TRUE(waitUntil([&] { return panel->progressView->progress() > 0; }, 30000));
    EXPECT_GE(panel->progressView->progress(), 0.4f) << "the bar starts where it stopped";
    ASSERT_TRUE(waitUntil([&] { return shortMessages(shared->view()).contains("下载成功"); }, 60000));

    // Byte for byte what curl, a client of its own, gets from the same
    // address, into a file of its own; its own verdict is checked first: a
    // failed fetch is not an empty file.
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QCryptographicHash ours(QCryptographicHash::Sha256);
    ASSERT_TRUE(ours.addData(&file));
    const QString theirsPath = homePath() + QStringLiteral("/curl-copy.bin");
    // With --fail an HTTP error gives a non-zero exit code instead of a saved error page, and -sS
    // hides the progress but keeps error messages for the check below.
    const testsupport::ToolRun curl = testsupport::runTool(
        QStringLiteral("curl"),
        {QStringLiteral("-sS"), QStringLiteral("--fail"), QStringLiteral("-o"), theirsPath, address}, {}, 120000);
    ASSERT_TRUE(curl.finished);
    ASSERT_EQ(curl.exitCode, 0) << curl.err.constData();
    QFile copy(theirsPath);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    QCryptographicHash theirs(QCryptographicHash::Sha256);
    ASSERT_TRUE(theirs.addData(&copy));
    // Equal hashes alone would also pass for two copies cut short in the same way, so both sizes
    // are checked against the full 200 MB.
    EXPECT_EQ(copy.size(), 200LL * 1024 * 1024);
    EXPECT_EQ(file.size(), 200LL * 1024 * 1024);
    EXPECT_EQ(ours.result().toHex(), theirs.result().toHex());
    copy.remove();
}

TEST_F(NetDiskEndToEndTest, EachKindOfFilePreviews)
{
    signIn("wanglaoshi");
    auto* own = new MyNetDiskViewController();
    show(own);
    // One row to open: the description finds it, `kind` is what the preview must make of it, and
    // `picture` names the screenshot.
    struct Kind {
        QString description;
        plat::PreviewController::Kind kind;
        QString picture;
    };
    const QList<Kind> kinds{
        {"春游合影", plat::PreviewController::Kind::Image, "netdisk_preview_image"},
        {"本周作业要求", plat::PreviewController::Kind::Text, "netdisk_preview_text"},
        {"三年级(2)班课程表", plat::PreviewController::Kind::Pdf, "netdisk_preview_pdf"},
        {"班级通讯录（仅老师可见）", plat::PreviewController::Kind::Unsupported, "netdisk_preview_other"},
    };
    ASSERT_GE(rowOf(own, "春游合影"), 0);
    EXPECT_TRUE(savePicture("netdisk_own_list_standin"));
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.description.toStdString());
        // Looked up anew in each round, since the download of the round before has refilled the
        // list.
        const int row = rowOf(own, kind.description);
        ASSERT_GE(row, 0);
        download(own, row);
        plat::PreviewController* shown = preview(own, row);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->shownKind(), kind.kind);
        if (kind.kind == plat::PreviewController::Kind::Image) {
            // Decoded off the main thread.
            EXPECT_TRUE(waitUntil([&] { return shown->isPictureReady(); }));
        }
        if (kind.kind == plat::PreviewController::Kind::Pdf) {
            // Pages are drawn off the main thread: wait for the text on the page.
            const QRect page(20, 60, 280, 200);
            // More than 50 dark pixels within x 20 to 299 and y 60 to 259 count as drawn text; a
            // page still blank has none.
            EXPECT_TRUE(
                waitUntil([&] { return testsupport::darkPixels(plat::snapshot(window.get()), page) > 50; }, 10000));
        }
        EXPECT_TRUE(savePicture(kind.picture));
        ASSERT_TRUE(shown->doneButton()->tap());
        // The next round must not start earlier: preview() reads presentedViewController() and
        // could be given this round's preview.
        ASSERT_TRUE(waitUntil([&] { return own->presentedViewController() == nullptr; }));
    }
}

// The outage is met twice, by a screen that already shows its rows and by one created afterwards;
// both must show the same rows and the notice.
TEST_F(NetDiskEndToEndTest, WithTheServiceStoppedTheOwnDiskSaysSoAndKeepsItsRowsAndTheDownloadedFiles)
{
    signIn("wanglaoshi");
    auto* own = new MyNetDiskViewController();
    show(own);
    const int homework = rowOf(own, "本周作业要求");
    ASSERT_GE(homework, 0);
    download(own, homework);
    plat::ProgressHUD::hideAllHUDsForView(own->view(), false);
    // The count before the outage, which both screens are measured against.
    const int rows = own->showListTableView->numberOfRowsInSection(0);

    ASSERT_TRUE(service.stop());
    // To the upload screen and back, through the bar's buttons on the window:
    // the list is asked for again as the screen reappears.
    ASSERT_TRUE(testsupport::tapThroughWindow(own->navigationItem()->rightBarButtonItem()));
    // Leaving is awaited separately; without it the wait for the return could be met before the
    // screen had changed at all.
    ASSERT_TRUE(waitUntil([&] { return nav->topViewController() != own; }));
    ASSERT_TRUE(testsupport::tapThroughWindow(nav->topViewController()->navigationItem()->leftBarButtonItem()));
    ASSERT_TRUE(waitUntil([&] { return nav->topViewController() == own; }));
    ASSERT_TRUE(waitUntil([&] { return shortMessages(own->view()).contains("网络连接失败，请稍后重试"); }, 15000));
    EXPECT_EQ(own->showListTableView->numberOfRowsInSection(0), rows) << "what was shown stays";
    EXPECT_EQ(rowOf(own, "本周作业要求"), homework);
    EXPECT_TRUE(own->isDownloaded(homework));
    EXPECT_EQ(LoadFailureNotice::textIn(own->showListTableView), "网络连接失败，请稍后重试") << "a notice that stays";
    EXPECT_TRUE(savePicture("netdisk_own_offline_kept"));

    // Opened anew while the service is away: the rows seen before are back,
    // with the notice, and the downloaded file opens.
    auto* again = new MyNetDiskViewController();
    // Pushed on top of the first screen. This is a new object, so its rows cannot come from the
    // lists `own` holds.
    nav->pushViewController(again, false);
    ASSERT_TRUE(waitUntil([&] { return shortMessages(again->view()).contains("网络连接失败，请稍后重试"); }, 15000));
    ASSERT_EQ(again->showListTableView->numberOfRowsInSection(0), rows);
    EXPECT_EQ(rowOf(again, "本周作业要求"), homework);
    EXPECT_TRUE(again->isDownloaded(homework));
    EXPECT_EQ(LoadFailureNotice::textIn(again->showListTableView), "网络连接失败，请稍后重试");
    EXPECT_TRUE(savePicture("netdisk_own_offline_new"));
    plat::PreviewController* shown = preview(again, homework);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->shownKind(), plat::PreviewController::Kind::Text);
    // The path lies in the download folder, so the preview reads the local copy and needs no
    // service.
    EXPECT_EQ(shown->shownPath(), netdiskfiles::downloadFolder() + "/作业要求.txt");
}
