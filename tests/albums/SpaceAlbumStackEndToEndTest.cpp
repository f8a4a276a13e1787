// The space album stack on the local stand-in of the service
// (tools/standin/service.py), through the screens' controls only: the
// teacher signs in, is granted the space service's token and reads who she
// is, opens the class albums, an album's photos and one photo, comments on
// it and finds the comment in its list, then uploads a captioned picture
// into another album chosen in the chooser and sees it first in the grid.
#include "SpaceStackTest.h"

#include "albums/space/AlbumComment_sqViewController.h"
#include "albums/space/AlbumDetail_sqViewController.h"
#include "albums/space/Album_sqViewController.h"
#include "albums/space/ChangeAlbum_sqViewController.h"
#include "albums/space/OAuthClient_sq.h"
#include "albums/space/Photo_sqViewController.h"
#include "albums/space/UploadPic_sqViewController.h"
#include "albums/terminal/FamilySchoolCell.h"

#include "tests/appsupport/LocalService.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/ImageDownloader.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RemoteImageView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

using testsupport::waitUntil;

namespace {

// In a form body a bare + reads as a space, & ends the field and % starts an escape, and the emoji
// lies outside the 16-bit range. Comparing the text after the round trip shows that each of them
// survived.
const QString kComment = QStringLiteral("孩子们笑得真开心 👍 +1 & 100%");
const QString kCaption = QStringLiteral("运动会合影 🏃 & 100%");

// Holds the navigation stack for the one long test below, in which each step starts from the
// screen and the data that the step before left behind, so the order of the steps matters.
class SpaceAlbumStackEndToEndTest : public SpaceStackTest {
protected:
    // Gives null while there is no stack yet or while another kind of screen is on top, so a wait
    // can poll it until the wanted screen arrives.
    template <typename Screen>
    Screen* top()
    {
        return nav ? qobject_cast<Screen*>(nav->topViewController()) : nullptr;
    }
    // A missing text fails the test with the whole list in the message, but the helper still
    // returns -1: gtest's ASSERT macros need a void function, so it cannot stop the test itself.
    static int indexOf(const QStringList& list, const QString& text)
    {
        const int i = int(list.indexOf(text));
        EXPECT_GE(i, 0) << text.toStdString() << " not in " << list.join(",").toStdString();
        return i;
    }

    plat::NavigationController* nav = nullptr;
};

TEST_F(SpaceAlbumStackEndToEndTest, TheTeacherCommentsOnAPhotoAndUploadsIntoAChosenAlbum)
{
    appsupport::LocalService service;
    ASSERT_TRUE(service.start()) << service.output().constData();
    ASSERT_FALSE(appsupport::signIn("wanglaoshi").isEmpty());

    // The space service's grant, and who it says the teacher is.
    OAuthToken_sq token;
    // Set by the success and the error callback alike, so a refused sign-in ends the wait at once
    // and then shows as an empty token.
    bool granted = false;
    OAuthClient_sq::sharedClient().signIn(
        "wanglaoshi", "123456",
        [&](const OAuthToken_sq& t) {
            token = t;
            granted = true;
        },
        [&](const plat::HttpError&) { granted = true; });
    ASSERT_TRUE(waitUntil([&] { return granted; }, 10000));
    ASSERT_FALSE(token.access_token.isEmpty());
    std::optional<UserInfo_sq> user;
    // No error callback is given, so a failure here leaves the optional empty and shows as the
    // wait running out after 10 seconds.
    UserInfoClient_sq::sharedClient().getUser_sq(token.access_token, [&](const UserInfo_sq& u) { user = u; }, {});
    ASSERT_TRUE(waitUntil([&] { return user.has_value(); }, 10000));
    EXPECT_EQ(user->sq_name, "王芳");
    ASSERT_FALSE(user->user_class.isEmpty());
    // Stored before the album screen is created; the chooser's title is later expected to be this
    // same class name followed by 相册.
    plat::UserDefaults::standard().setObject(user->user_class.first().class_name, "classname");

    // The class albums; the sign-in's notice loads them again.
    auto* albumsGrid = new Album_sqViewController();
    nav = appsupport::showInNavigation(*window, albumsGrid);
    ASSERT_TRUE(waitUntil([&] { return albumsGrid->tablist.size() == 3; }, 10000));
    // The names below must still be exactly three: a second load that appended to the list instead
    // of replacing it would give six.
    plat::NotificationCenter::defaultCenter().postNotificationName(Album_sqViewController::AlbumSQLoggedOn);
    ASSERT_TRUE(testsupport::waitForIdle());
    QStringList names;
    for (const AlbumInfo_sq& album : albumsGrid->tablist)
        names << album.name;
    EXPECT_EQ(names, (QStringList{"手工课", "运动会", "春游"}));
    EXPECT_TRUE(savePicture("space_e2e_albums"));

    // 春游's photos, then its group photo.
    albumsGrid->gridView->layoutIfDirty();
    ASSERT_TRUE(albumsGrid->gridView->cells().at(indexOf(names, "春游"))->tap());
    ASSERT_TRUE(waitUntil([&] { return top<AlbumDetail_sqViewController>() != nullptr; }));
    AlbumDetail_sqViewController* photos = top<AlbumDetail_sqViewController>();
    ASSERT_TRUE(waitUntil([&] { return photos->tablist.size() == 3; }, 10000));
    EXPECT_EQ(photos->title(), "春游");
    QStringList captions;
    for (const AlbumDetailInfo_sq& photo : photos->tablist)
        captions << photo.caption;
    photos->gridView->layoutIfDirty();
    ASSERT_TRUE(photos->gridView->cells().at(indexOf(captions, "草地上的合影"))->tap());
    ASSERT_TRUE(waitUntil([&] { return top<Photo_sqViewController>() != nullptr; }));
    Photo_sqViewController* photo = top<Photo_sqViewController>();
    EXPECT_EQ(photo->photo_desc->text(), "图片描述:草地上的合影");
    EXPECT_EQ(photo->comment_count->text(), "评论数:1");
    ASSERT_TRUE(waitUntil([&] { return !photo->photo->isLoading(); }, 10000));

    photo->comment->typeText(kComment);
    ASSERT_TRUE(photo->sendButton->tap());
    // The emptied field is the sign that sending is over, so the message is read only after it.
    ASSERT_TRUE(waitUntil([&] { return photo->comment->text().isEmpty(); }, 10000));
    EXPECT_EQ(shortMessage(photo->view()), "发表评论成功！");
    EXPECT_TRUE(savePicture("space_e2e_photo"));
    // The photo reported: the service takes the report.
    ASSERT_TRUE(photo->reportButton->tap());
    // Waits for the text itself, because the message about the sent comment may still be showing
    // when the button is tapped.
    ASSERT_TRUE(waitUntil([&] { return shortMessage(photo->view()) == "举报成功"; }, 10000));

    // The comment list, newest first.
    ASSERT_TRUE(photo->navigationItem()->rightBarButtonItem()->tap());
    auto* comments = top<AlbumComment_sqViewController>();
    ASSERT_NE(comments, nullptr);
    // The one comment counted on the photo screen plus the one just sent.
    ASSERT_TRUE(waitUntil([&] { return comments->tablist.size() == 2; }, 10000));
    EXPECT_EQ(comments->tablist.at(0).m_strContent, kComment);
    EXPECT_EQ(comments->tablist.at(0).m_strName, "王芳");
    EXPECT_EQ(comments->tablist.at(1).m_strContent, "拍得真好看！");
    ASSERT_TRUE(testsupport::waitForIdle());
    EXPECT_TRUE(savePicture("space_e2e_comments"));
    // A parent's comment reported from its row.
    plat::TableViewCell* cell = comments->tableView()->cellForRowAtIndexPath(plat::IndexPath::forRow(1, 0));
    ASSERT_NE(cell, nullptr);
    auto* row = cell->contentView()->findChild<FamilySchoolCell*>();
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->reportButton()->tap());
    // Looks in the list's own view, so the same words shown earlier on the photo screen cannot
    // satisfy this wait.
    ASSERT_TRUE(waitUntil([&] { return shortMessage(comments->view()) == "举报成功"; }, 10000));

    // Back to the photos; a picture from the library, into 运动会.
    nav->popToViewController(photos, false);
    const QString file = homePath() + "/sports.png";
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(QColor(120, 180, 230));
    ASSERT_TRUE(image.save(file));
    // The chooser has to be in place before the sheet's button is clicked. It holds its own copy
    // of the path, and it is cleared again once the upload screen is up.
    plat::ImagePickerController::setFileChooser([file](QWidget*) { return file; });
    ASSERT_TRUE(photos->navigationItem()->rightBarButtonItem()->tap());
    plat::ActionSheet* sheet = plat::ActionSheet::current();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(sheet->clickButtonAtIndex(sheet->firstOtherButtonIndex() + 1));
    UploadPic_sqViewController* upload = nullptr;
    // The upload screen sits inside a navigation stack of its own, presented over the photos.
    // Until it is there, a missing or different presented screen gives null and the wait goes on.
    ASSERT_TRUE(waitUntil([&] {
        auto* stack = qobject_cast<plat::NavigationController*>(photos->presentedViewController());
        upload = stack ? qobject_cast<UploadPic_sqViewController*>(stack->topViewController()) : nullptr;
        return upload != nullptr;
    }));
    plat::ImagePickerController::setFileChooser({});
    EXPECT_EQ(upload->albumName->text(), "春游");
    ASSERT_TRUE(upload->changeAlbumButton->tap());
    auto* chooserStack = qobject_cast<plat::NavigationController*>(upload->presentedViewController());
    ASSERT_NE(chooserStack, nullptr);
    auto* chooser = qobject_cast<ChangeAlbum_sqViewController*>(chooserStack->topViewController());
    ASSERT_NE(chooser, nullptr);
    ASSERT_TRUE(waitUntil([&] { return chooser->tablist.size() == 3; }, 10000));
    EXPECT_EQ(chooser->title(), user->user_class.first().class_name + "相册");
    // The position is looked up in the chooser's own list, so its order need not match that of the
    // album grid.
    QStringList choices;
    for (const AlbumInfo_sq& album : chooser->tablist)
        choices << album.name;
    chooser->gridView->layoutIfDirty();
    ASSERT_TRUE(chooser->gridView->cells().at(indexOf(choices, "运动会"))->tap());
    ASSERT_TRUE(waitUntil([&] { return upload->presentedViewController() == nullptr; }));
    EXPECT_EQ(upload->albumName->text(), "运动会");
    upload->picDesc->typeText(kCaption);
    ASSERT_TRUE(upload->navigationItem()->rightBarButtonItem()->tap());
    ASSERT_TRUE(waitUntil([&] { return photos->presentedViewController() == nullptr; }, 10000));

    // The grid starts again, on the album chosen last: the new picture first.
    ASSERT_TRUE(
        waitUntil([&] { return !photos->tablist.isEmpty() && photos->tablist.first().caption == kCaption; }, 10000));
    // Four also shows that 春游's three photos were dropped: had the new album been appended to
    // them, there would be seven.
    EXPECT_EQ(photos->tablist.size(), 4) << "运动会's three and the new one";
    QPixmap uploaded;
    // Kept apart from the picture, so a failed download that delivers a null pixmap still ends the
    // wait and then fails on its size, 0 by 0.
    bool fetched = false;
    plat::ImageDownloader::shared().loadImage(QUrl(photos->tablist.first().url_large), [&](const QPixmap& picture) {
        uploaded = picture;
        fetched = true;
    });
    ASSERT_TRUE(waitUntil([&] { return fetched; }, 10000));
    // A quarter turn would give 480 by 640 and a thumbnail something smaller, so the size alone
    // tells these from the picture saved above.
    EXPECT_EQ(uploaded.size(), QSize(640, 480)) << "the picture as picked, upright";
    ASSERT_TRUE(testsupport::waitForIdle());
    EXPECT_TRUE(savePicture("space_e2e_uploaded"));
}

} // namespace
