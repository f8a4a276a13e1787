// The terminal album stack on the local stand-in of the service
// (tools/standin/service.py), through its screens' controls only: the
// teacher chooses the class album "春游", opens a photo from its grid,
// comments on it and finds the comment in the photo's list; then picks a
// picture taken sideways, changes the album to "运动会" in the chooser and
// uploads it with a caption; the new photo heads that album, upright.
#include "tests/support/ExifJpeg.h"

#include "albums/AlbumsPersonDetailViewController.h"
#include "albums/PhotoBrowserViewController.h"
#include "albums/YeltGridViewDefaultCell.h"
#include "albums/terminal/AlbumCommentViewController.h"
#include "albums/terminal/AlbumDetailViewController.h"
#include "albums/terminal/ChangeAlbumViewController.h"
#include "albums/terminal/FamilySchoolCell.h"
#include "albums/terminal/PhotoViewController.h"
#include "albums/terminal/UploadPicViewController.h"

#include "tests/appsupport/LocalService.h"
#include "tests/appsupport/Screens.h"
#include "tests/support/Alerts.h"
#include "tests/support/AppTest.h"
#include "tests/support/Screenshots.h"
#include "tests/support/Waits.h"

#include "services/CommunityClient.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RemoteImageView.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"

#include <QDir>
#include <QFile>

#include <memory>

using testsupport::takeAlert;
using testsupport::waitUntil;

namespace {

// The text is compared again after a trip through the service, so it holds characters that are
// easily lost on the way: Chinese, an emoji that takes two UTF-16 units, and & and +. In a
// form-encoded body a bare & would end the field and a bare + would come back as a space.
const QString kComment = QStringLiteral("拍得真好 👍 & +1");
// Adds a percent sign, which starts an escape in URL encoding and so must be escaped itself to
// come back unchanged.
const QString kCaption = QStringLiteral("运动会 🏃 & 100%");

// Signs in against a freshly started service for each test, so the exact counts in the tests (one
// seeded comment, then two) hold only while a started service begins from its seed.
class TerminalAlbumsEndToEndTest : public testsupport::AppTest {
protected:
    // The service has to run before the sign-in, and the token has to be stored before a screen
    // sends a request. A failed assertion here makes the framework skip the test body but still
    // run TearDown.
    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_TRUE(service.start()) << service.output().constData();
        const QVariantMap reply = appsupport::signIn(QStringLiteral("wanglaoshi"));
        ASSERT_FALSE(reply.isEmpty());
        // The stack's requests carry the token kept under `accessToken`; the
        // class and the user's name come from the sign-in.
        plat::UserDefaults::standard().setObject(reply.value("access_token"), "accessToken");
        window = std::make_unique<plat::Window>();
    }
    // The window goes before the base class tears down what it set up. After a failed SetUp the
    // pointer may still be null, and resetting it then does nothing.
    void TearDown() override
    {
        window.reset();
        AppTest::TearDown();
    }

    // The grid's cell whose caption strip reads `text`.
    static YeltGridViewCell* cellWithText(YeltGridView* grid, const QString& text)
    {
        // Cells are made during layout, so a pending layout is run first. The grid keeps cells
        // just for the rows near the visible part, so a caption far down the list is not found
        // here.
        grid->layoutIfDirty();
        for (YeltGridViewCell* cell : grid->cells()) {
            auto* c = qobject_cast<YeltGridViewDefaultCell*>(cell);
            if (c && c->textLabel()->text() == text)
                return cell;
        }
        return nullptr;
    }
    template <typename Screen>
    static Screen* presentedBy(plat::ViewController* screen)
    {
        // Looks through a navigation controller to the screen on top of it. The result is null
        // both when nothing is presented and when the screen is of another type, so callers can
        // poll this until the expected screen appears.
        plat::ViewController* shown = screen->presentedViewController();
        if (auto* nav = qobject_cast<plat::NavigationController*>(shown))
            shown = nav->topViewController();
        return qobject_cast<Screen*>(shown);
    }
    // Chooses the album through a chooser shown on its own.
    void chooseAlbum(const QString& name)
    {
        auto* chooser = new ChangeAlbumViewController();
        appsupport::showInNavigation(*window, chooser);
        // At least three albums, so further ones in the seed do no harm.
        ASSERT_TRUE(waitUntil([&] { return chooser->albumList.size() >= 3; }, 10000));
        YeltGridViewCell* cell = cellWithText(chooser->gridView, name);
        ASSERT_NE(cell, nullptr);
        ASSERT_TRUE(cell->tap());
        // A tap selects with a delay, because the grid first waits for a possible second tap. The
        // stored name shows that the choice has been made; a grid opened earlier could still show
        // the previous album.
        ASSERT_TRUE(waitUntil([&] { return plat::UserDefaults::standard().stringForKey("aidname") == name; }));
    }
    // The grid is given no album: it shows the one last chosen. The checks are EXPECT because
    // ASSERT can't be used in a function that returns a value, so after a timeout the caller still
    // gets a grid, with an empty list.
    AlbumDetailViewController* openGrid()
    {
        auto* grid = new AlbumDetailViewController();
        appsupport::showInNavigation(*window, grid);
        EXPECT_TRUE(waitUntil([&] { return !grid->photoList.isEmpty(); }, 10000));
        EXPECT_TRUE(testsupport::waitForIdle());
        return grid;
    }
    // The grid's place of the photo with that caption; -1 when none.
    static int indexOf(AlbumDetailViewController* grid, const QString& caption)
    {
        // The first match wins when captions repeat. Callers use the place as an index into the
        // grid's cells too, which fits while the grid is at its top and the photo is among the
        // first rows.
        for (int i = 0; i < grid->photoList.size(); ++i)
            if (grid->photoList.at(i).caption == caption)
                return i;
        return -1;
    }
    void savePicture(const QString& name)
    {
        // Running requests are waited out first, so that pictures still loading don't leave gaps
        // in the image.
        ASSERT_TRUE(testsupport::waitForHttpIdle());
        EXPECT_TRUE(
            plat::snapshot(window.get()).save(QDir(testsupport::screenshotFolder()).absoluteFilePath(name + ".png")));
    }

    // Declared before the window, so it is destroyed after it.
    appsupport::LocalService service;
    std::unique_ptr<plat::Window> window;
};

TEST_F(TerminalAlbumsEndToEndTest, CommentOnAPhotoThenUploadASidewaysPictureToAnotherAlbum)
{
    chooseAlbum(QStringLiteral("春游"));
    AlbumDetailViewController* grid = openGrid();
    EXPECT_EQ(grid->title(), "春游");
    // The seeded photo with one comment.
    const int seeded = indexOf(grid, QStringLiteral("草地上的合影"));
    ASSERT_GE(seeded, 0);
    grid->gridView->layoutIfDirty();
    ASSERT_TRUE(grid->gridView->cells().at(seeded)->tap());
    PhotoViewController* photo = nullptr;
    // The lambda assigns as well as tests, so the pointer is set once the wait succeeds.
    ASSERT_TRUE(waitUntil([&] { return (photo = presentedBy<PhotoViewController>(grid)) != nullptr; }));
    EXPECT_EQ(photo->photo_desc->text(), "图片描述:草地上的合影");
    EXPECT_EQ(photo->comment_count->text(), "评论数:1");
    ASSERT_TRUE(waitUntil([&] { return !photo->photo->isLoading(); }, 10000));

    photo->comment->typeText(kComment);
    ASSERT_TRUE(photo->sendCommentButton->tap());
    // The count moves from 1 to 2 when the comment has been taken; the emptied input field is
    // checked only after that.
    ASSERT_TRUE(waitUntil([&] { return photo->comment_count->text() == "评论数:2"; }, 10000));
    EXPECT_EQ(photo->comment->text(), "");
    savePicture("albums_terminal_e2e_photo");

    ASSERT_TRUE(photo->navigationItem()->rightBarButtonItem()->tap());
    AlbumCommentViewController* list = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (list = presentedBy<AlbumCommentViewController>(photo)) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return list->commentList().size() == 2; }, 10000));
    // The newest comment comes first: the one just sent is at the front and the seeded one at the
    // end.
    EXPECT_EQ(list->commentList().first().username, "王芳");
    EXPECT_EQ(list->commentList().first().text, kComment);
    EXPECT_EQ(list->commentList().last().text, "拍得真好看！");
    // Checks the row as drawn, not just the list behind it. The custom cell sits inside the table
    // cell's content view, so it is searched for among the children.
    auto* row = list->tableView()
                    ->cellForRowAtIndexPath(plat::IndexPath::forRow(0, 0))
                    ->contentView()
                    ->findChild<FamilySchoolCell*>();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->contentText(), kComment);
    savePicture("albums_terminal_e2e_comments");
    // The screens are closed from the top down, each wait ending before the control beneath is
    // tapped.
    ASSERT_TRUE(list->navigationItem()->leftBarButtonItem()->tap());
    ASSERT_TRUE(waitUntil([&] { return photo->presentedViewController() == nullptr; }));
    ASSERT_TRUE(photo->navigationItem()->leftBarButtonItem()->tap());
    ASSERT_TRUE(waitUntil([&] { return grid->presentedViewController() == nullptr; }));

    // A picture 60 wide and 40 high, recorded as taken with the phone
    // turned: it stands 40 wide and 60 high.
    const QString path = homePath() + "/sideways.jpg";
    QImage pixels(60, 40, QImage::Format_RGB32);
    // One plain colour, so the test can tell that the sides were swapped but not which way the
    // picture was turned.
    pixels.fill(QColor(60, 140, 220));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Orientation 6 asks for a quarter turn on display, so 60 x 40 stored pixels show as 40 x 60.
    // The file is closed before the picker reads it, so the bytes are all written.
    file.write(jpegWithExifOrientation(pixels, 6));
    file.close();
    // Answers the picker with this path instead of opening a dialog. The chooser is static and
    // would outlast this use, so it is cleared once the upload screen is there.
    plat::ImagePickerController::setFileChooser([path](QWidget*) { return path; });
    ASSERT_TRUE(grid->navigationItem()->rightBarButtonItem()->tap());
    // Read straight after the tap without a wait, so the button has to show the sheet at once.
    plat::ActionSheet* sheet = plat::ActionSheet::current();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(sheet->clickButtonAtIndex(sheet->firstOtherButtonIndex() + 1));
    UploadPicViewController* upload = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (upload = presentedBy<UploadPicViewController>(grid)) != nullptr; }));
    plat::ImagePickerController::setFileChooser({});
    EXPECT_EQ(upload->albumName->text(), "春游");

    ASSERT_TRUE(upload->changeAlbumButton->tap());
    ChangeAlbumViewController* chooser = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (chooser = presentedBy<ChangeAlbumViewController>(upload)) != nullptr; }));
    EXPECT_EQ(chooser->title(), "三年级(2)班相册");
    ASSERT_TRUE(waitUntil([&] { return chooser->albumList.size() >= 3; }, 10000));
    YeltGridViewCell* sports = cellWithText(chooser->gridView, QStringLiteral("运动会"));
    ASSERT_NE(sports, nullptr);
    ASSERT_TRUE(sports->tap());
    ASSERT_TRUE(waitUntil([&] { return upload->presentedViewController() == nullptr; }));
    EXPECT_EQ(upload->albumName->text(), "运动会");

    upload->picDesc->typeText(kCaption);
    ASSERT_TRUE(upload->uploadButton->tap());
    // The alert is compared as one string with its parts separated by bars; a different text lets
    // the wait run out.
    ASSERT_TRUE(waitUntil([&] { return takeAlert() == "上传图片|上传成功|确定"; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return grid->presentedViewController() == nullptr; }));

    // The album it went to lists it first, upright.
    AlbumDetailViewController* sportsGrid = openGrid();
    // Nothing told this new grid about the album: the choice made from the upload screen has
    // replaced the earlier one.
    EXPECT_EQ(sportsGrid->title(), "运动会");
    // Newest first, so the upload is at 0. This has to hold before cell 0 is tapped below.
    ASSERT_EQ(indexOf(sportsGrid, kCaption), 0);
    savePicture("albums_terminal_e2e_grid");
    ASSERT_TRUE(sportsGrid->gridView->cells().at(0)->tap());
    ASSERT_TRUE(waitUntil([&] { return (photo = presentedBy<PhotoViewController>(sportsGrid)) != nullptr; }));
    EXPECT_EQ(photo->photo_desc->text(), "图片描述:" + kCaption);
    ASSERT_TRUE(waitUntil([&] { return !photo->photo->isLoading(); }, 10000));
    // Had the orientation been lost on the way, the size would be 60 x 40.
    EXPECT_EQ(photo->photo->image().size(), QSize(40, 60));
}

// The personal album screens on the signed community calls: the teacher's
// own album lists its photo, which opens the photo screen; a class photo's
// browser lists the comment the seed holds.
TEST_F(TerminalAlbumsEndToEndTest, ThePersonalGridAndTheBrowserOnTheSignedCalls)
{
    CommunityClient& community = CommunityClient::sharedClient();
    bool signedIn = false;
    // A refused sign-in leaves the flag false, so it shows as a timeout.
    community.signIn("wanglaoshi", "123456", "1", [&](const auto& user, const auto&) { signedIn = user.has_value(); });
    ASSERT_TRUE(waitUntil([&] { return signedIn; }, 10000));
    QVariant made;
    community.addPhotoAlbume(QStringLiteral("我的相册"), QStringLiteral("私人"),
                             [&](const QVariant& reply, const auto&) { made = reply; });
    ASSERT_TRUE(waitUntil([&] { return made.isValid(); }, 10000));
    // A reply without an aid gives 0, and the failure then prints the reply's desc.
    const int aid = made.toMap().value("aid").toInt();
    ASSERT_GT(aid, 0) << made.toMap().value("desc").toString().toStdString();
    QImage picture(80, 60, QImage::Format_RGB32);
    picture.fill(QColor(200, 150, 80));
    bool uploaded = false;
    // Both callbacks set the flag, so a failed upload ends the wait as well; it shows later, when
    // the new album doesn't list exactly one photo.
    AlbumClient::sharedClient().uploadPic(
        picture, ImageOrientation::Up, QStringLiteral("我的第一张 📷"), QString::number(aid), QString(), QString(),
        [&](const ResultMsg&) { uploaded = true; }, [&](const plat::HttpError&) { uploaded = true; });
    ASSERT_TRUE(waitUntil([&] { return uploaded; }, 10000));

    auto* grid = new AlbumsPersonDetailViewController();
    // Set before the grid is shown, so it is in place when the screen loads.
    grid->aid = aid;
    plat::NavigationController* nav = appsupport::showInNavigation(*window, grid);
    ASSERT_TRUE(waitUntil([&] { return grid->arrayList.size() == 1; }, 10000));
    ASSERT_TRUE(testsupport::waitForIdle());
    ASSERT_NE(cellWithText(grid->gridView, QStringLiteral("我的第一张 📷")), nullptr);
    ASSERT_TRUE(grid->gridView->cells().at(0)->tap());
    PhotoViewController* photo = nullptr;
    // This grid pushes the photo screen onto its own navigation stack instead of presenting it, so
    // the top of the stack is polled.
    ASSERT_TRUE(waitUntil([&] { return (photo = qobject_cast<PhotoViewController*>(nav->topViewController())); }));
    EXPECT_EQ(photo->photo_desc->text(), "图片描述:我的第一张 📷");
    EXPECT_EQ(photo->source->text(), "来源:个人相册");
    ASSERT_TRUE(waitUntil([&] { return !photo->photo->isLoading(); }, 10000));
    EXPECT_EQ(photo->photo->image().size(), QSize(80, 60));
    ASSERT_TRUE(photo->navigationItem()->leftBarButtonItem()->tap());
    ASSERT_TRUE(waitUntil([&] { return nav->topViewController() == grid; }));

    // A class photo with the seeded comment.
    std::optional<AlbumList> albums;
    // An error stores an empty list, which ends the wait early and fails at the search for the
    // album instead.
    AlbumClient::sharedClient().getalbums(
        "0", "20", QString(), [&](const AlbumList& list) { albums = list; },
        [&](const plat::HttpError&) { albums = AlbumList{}; });
    ASSERT_TRUE(waitUntil([&] { return albums.has_value(); }, 10000));
    QString spring;
    for (const AlbumInfo& album : albums->albumList)
        if (album.name == QStringLiteral("春游"))
            spring = album.aid;
    ASSERT_FALSE(spring.isEmpty());
    std::optional<AlbumDetailList> photos;
    AlbumClient::sharedClient().getalbumdetail(
        "0", "20", QString(), spring, QString(), [&](const AlbumDetailList& list) { photos = list; },
        [&](const plat::HttpError&) { photos = AlbumDetailList{}; });
    ASSERT_TRUE(waitUntil([&] { return photos.has_value(); }, 10000));
    ClassAlbumsPhoto seeded;
    for (const AlbumDetailInfo& info : photos->albumDetailList) {
        if (info.caption == QStringLiteral("草地上的合影")) {
            seeded.pid = info.pid;
            seeded.caption = info.caption;
            seeded.url_large = info.url_large;
        }
    }
    // An empty pid means that no photo had the caption.
    ASSERT_FALSE(seeded.pid.isEmpty());
    auto* browser = new PhotoBrowserViewController();
    browser->entity = seeded;
    nav->pushViewController(browser, false);
    // Exactly one comment: the one the other test adds must not be visible here.
    ASSERT_TRUE(waitUntil([&] { return browser->commentArray.size() == 1; }, 10000));
    // The row joins name and text with a full-width colon. The name is taken from the loaded
    // comment, so this checks the format and the text, not who wrote it.
    EXPECT_EQ(browser->commentTableView->cellForRowAtIndexPath(plat::IndexPath::forRow(0, 0))->textLabel()->text(),
              QStringLiteral("%1：拍得真好看！").arg(browser->commentArray.first().user.name));
    savePicture("albums_person_e2e_browser");
}

} // namespace
