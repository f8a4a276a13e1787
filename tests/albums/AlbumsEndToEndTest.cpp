// A teacher and a parent on the local stand-in of the service
// (tools/standin/service.py), each through their own screens: the teacher
// uploads a captioned picture into the class album from the album grid;
// the parent, a second run of this executable with a home of its own,
// pulls the grid, sees the picture with its caption and comments on it in
// the browser's panel; the teacher then finds the comment there.
#include "AlbumsTest.h"

#include "albums/AlbumsClassDetailViewController.h"
#include "albums/AlbumsClassViewController.h"
#include "albums/QubPhotoBrowser.h"
#include "albums/UploadImageViewController.h"
#include "albums/YeltGridViewDefaultCell.h"
#include "familyschool/ItemView.h"
#include "familyschool/NewParentMainViewController.h"

#include "tests/appsupport/LocalService.h"

#include "app/shell/FeatureScreens.h"

#include "platform/ui/ActionSheet.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/Label.h"
#include "platform/ui/RefreshHeader.h"
#include "tests/support/PeerProcess.h"

#include <QFile>
#include <QProcessEnvironment>

using testsupport::waitUntil;

namespace {

// A file the teacher's run writes once the picture is uploaded.
constexpr const char* kUploadedFlag = "VZ_ALBUMS_E2E_UPLOADED";
constexpr const char* kPeerTest = "AlbumsEndToEndTest.ParentCommentsOnTheNewPicture";

const QString kCaption = QStringLiteral("春游合影 🌸 & 100%");
const QString kComment = QStringLiteral("孩子们笑得真开心 👍 +1");

class AlbumsEndToEndTest : public AlbumsTest {
protected:
    void SetUp() override
    {
        AlbumsTest::SetUp();
        FeatureScreens::install();
    }

    // Signs in through the terminal as the login page does, then opens the
    // class albums from the family-school tab.
    AlbumsClassViewController* signInAndOpenAlbums(const QString& loginName)
    {
        EXPECT_FALSE(appsupport::signIn(loginName).isEmpty());
        auto* hub = new NewParentMainViewController();
        show(hub);
        for (ItemView* tile : hub->tiles()) {
            if (tile->title() == QStringLiteral("相册")) {
                EXPECT_TRUE(tile->button()->tap());
                break;
            }
        }
        auto* list = qobject_cast<AlbumsClassViewController*>(nav->topViewController());
        EXPECT_NE(list, nullptr);
        if (list) {
            EXPECT_TRUE(waitUntil([&] { return !list->arrayList.isEmpty(); }, 10000));
        }
        return list;
    }

    // Opens the album of that name from the list.
    AlbumsClassDetailViewController* openAlbum(AlbumsClassViewController* list, const QString& name)
    {
        for (int row = 0; row < list->arrayList.size(); ++row) {
            if (list->arrayList.at(row).name == name) {
                EXPECT_TRUE(list->tableView->tapRowAtIndexPath(plat::IndexPath::forRow(row, 0)));
                auto* grid = qobject_cast<AlbumsClassDetailViewController*>(nav->topViewController());
                EXPECT_NE(grid, nullptr);
                if (grid) {
                    EXPECT_TRUE(waitUntil([&] { return !grid->arrayList.isEmpty(); }, 10000));
                }
                return grid;
            }
        }
        ADD_FAILURE() << "no album " << name.toStdString();
        return nullptr;
    }

    // Opens the browser on the grid's photo with that caption, its panel
    // raised and its comments in.
    QubPhotoBrowser* openPhoto(AlbumsClassDetailViewController* grid, const QString& caption)
    {
        for (int i = 0; i < grid->arrayList.size(); ++i) {
            if (grid->arrayList.at(i).caption != caption)
                continue;
            EXPECT_TRUE(grid->gridView->cells().at(i)->tap());
            EXPECT_TRUE(waitUntil([&] { return qobject_cast<QubPhotoBrowser*>(nav->topViewController()); }));
            auto* browser = qobject_cast<QubPhotoBrowser*>(nav->topViewController());
            if (browser) {
                EXPECT_TRUE(browser->topButton->tap());
                EXPECT_TRUE(waitUntil([&] { return browser->isPanelRaised(); }));
            }
            return browser;
        }
        ADD_FAILURE() << "no photo " << caption.toStdString();
        return nullptr;
    }

    static QStringList comments(QubPhotoBrowser* browser)
    {
        QStringList texts;
        for (const PTopicItem& item : browser->topicArray)
            texts << item.username + ":" + item.text;
        return texts;
    }
};

} // namespace

// The parent. Runs only inside the process that the test below starts.
PEER_TEST_F(AlbumsEndToEndTest, ParentCommentsOnTheNewPicture)
{
    ASSERT_TRUE(appsupport::LocalService::usePeerService()) << "run by AlbumsEndToEndTest.TeacherUploads...";
    AlbumsClassViewController* list = signInAndOpenAlbums(QStringLiteral("limingjz"));
    ASSERT_NE(list, nullptr);
    AlbumsClassDetailViewController* grid = openAlbum(list, QStringLiteral("春游"));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->navigationItem()->rightBarButtonItem(), nullptr) << "a parent uploads nothing here";
    testsupport::tellPeerParent(QStringLiteral("PEER READY"));

    const QString uploaded = qEnvironmentVariable(kUploadedFlag);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(uploaded); }, 90000));
    // A pull shows the new picture first.
    ASSERT_TRUE(grid->gridView->scrollView()->drag(QPoint(0, 100)));
    ASSERT_TRUE(
        waitUntil([&] { return !grid->arrayList.isEmpty() && grid->arrayList.first().caption == kCaption; }, 10000));
    auto* cell = qobject_cast<YeltGridViewDefaultCell*>(grid->gridView->cells().first());
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->textLabel()->text(), kCaption);

    QubPhotoBrowser* browser = openPhoto(grid, kCaption);
    ASSERT_NE(browser, nullptr);
    browser->sendField->typeText(kComment);
    ASSERT_TRUE(browser->sendButton->tap());
    ASSERT_TRUE(waitUntil([&] { return comments(browser).contains("李明家长:" + kComment); }, 10000));
    testsupport::tellPeerParent(QStringLiteral("PEER COMMENTED"));
}

TEST_F(AlbumsEndToEndTest, TeacherUploadsACaptionedPictureAndSeesTheParentsComment)
{
    appsupport::LocalService service;
    ASSERT_TRUE(service.start()) << service.output().constData();
    const QString uploadedFlag = homePath() + "/uploaded";

    testsupport::PeerProcess peer;
    QProcessEnvironment environment;
    environment.insert(kUploadedFlag, uploadedFlag);
    ASSERT_TRUE(service.startPeer(peer, kPeerTest, environment));
    ASSERT_TRUE(peer.waitForText("PEER READY", 60000))
        << peer.output().constData() << peer.errors().right(4000).constData();

    AlbumsClassViewController* list = signInAndOpenAlbums(QStringLiteral("wanglaoshi"));
    ASSERT_NE(list, nullptr);
    AlbumsClassDetailViewController* grid = openAlbum(list, QStringLiteral("春游"));
    ASSERT_NE(grid, nullptr);
    const int before = int(grid->arrayList.size());

    // Upload: the camera button, "从相册上传", a picture, a caption, "✓".
    const QString picture = homePath() + "/spring.png";
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(QColor(240, 170, 190));
    ASSERT_TRUE(image.save(picture));
    plat::ImagePickerController::setFileChooser([picture](QWidget*) { return picture; });
    ASSERT_TRUE(grid->navigationItem()->rightBarButtonItem()->tap());
    plat::ActionSheet* sheet = plat::ActionSheet::current();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), "上传图片");
    ASSERT_TRUE(sheet->clickButtonAtIndex(sheet->firstOtherButtonIndex() + 1));
    UploadImageViewController* upload = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        auto* stack = qobject_cast<plat::NavigationController*>(grid->presentedViewController());
        upload = stack ? qobject_cast<UploadImageViewController*>(stack->topViewController()) : nullptr;
        return upload != nullptr;
    }));
    upload->textField->typeText(kCaption);
    ASSERT_TRUE(upload->navigationItem()->rightBarButtonItem()->tap());
    // "上传成功", the screen goes and the grid shows the new picture first.
    ASSERT_TRUE(waitUntil([&] { return grid->presentedViewController() == nullptr; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return grid->arrayList.size() == before + 1; }, 10000));
    EXPECT_EQ(grid->arrayList.first().caption, kCaption);
    plat::ImagePickerController::setFileChooser({});
    QFile flag(uploadedFlag);
    ASSERT_TRUE(flag.open(QIODevice::WriteOnly));
    flag.close();

    ASSERT_TRUE(peer.waitForExit(90000));
    EXPECT_EQ(peer.exitCode(), 0) << peer.output().constData() << peer.errors().right(6000).constData();
    EXPECT_TRUE(peer.output().contains("PEER COMMENTED")) << peer.output().constData();

    // The teacher finds the parent's comment under the picture.
    QubPhotoBrowser* browser = openPhoto(grid, kCaption);
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !browser->topicArray.isEmpty(); }, 10000));
    EXPECT_EQ(comments(browser), QStringList{"李明家长:" + kComment});
    QubPhotoView* page = browser->visiblePhotoViews().first();
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }, 10000));
    EXPECT_EQ(page->photo()->image.size(), QSize(640, 480)) << "the uploaded picture, whole";
    EXPECT_TRUE(savePicture("albums_e2e_teacher_sees_comment"));
}
