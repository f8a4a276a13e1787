// The messages tab's title menu on the local stand-in of the service
// (tools/standin/service.py), driven through the window: the teacher
// publishes a feed item from "动态发布", and takes a picture from the
// photo library into an album chosen on the upload screen ("上传图片"); the
// service then lists the item in the class feed and the picture, with its
// typed caption, in the album chosen.
#include "tests/im/TabsTest.h"
#include "tests/support/WindowClicks.h"

#include "albums/AlbumFolderChooseView.h"
#include "albums/UploadImageViewController.h"
#include "feed/DongtaiPublishViewController.h"
#include "im/talkmainViewController.h"
#include "services/CommunityClient.h"
#include "services/SpeHttpClicent.h"
#include "tests/appsupport/LocalService.h"

#include "platform/foundation/Values.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

#include <QImage>
#include <QPainter>
#include <QtTest/QTest>

using testsupport::waitUntil;

namespace {

// Runs against a service process, not scripted replies, so the tests can read back what was really
// stored.
class MessagesMenuEndToEndTest : public TabsTest {
protected:
    // The service has to run before the sign-in, and the sign-in comes before the tab is shown.
    // The window is made active last, because typed keys reach a focused field just in an active
    // window.
    void SetUp() override
    {
        TabsTest::SetUp();
        ASSERT_TRUE(service.start()) << service.output().constData();
        ASSERT_FALSE(appsupport::signIn(QStringLiteral("wanglaoshi")).isEmpty());
        tab = show(new talkmainViewController());
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // Opens the title's menu and chooses `entry` in it.
    void choose(const QString& entry)
    {
        // Opens the menu with a real click on the title and checks the whole list of entries
        // before choosing, so a renamed or reordered item fails here and not as a wrong screen
        // later.
        plat::Button* title = tab->titleButton();
        ASSERT_TRUE(testsupport::clickThroughWindow(title, title->rect().center()));
        plat::ActionSheet* menu = plat::ActionSheet::current();
        ASSERT_NE(menu, nullptr);
        QStringList entries;
        for (int i = menu->firstOtherButtonIndex(); i < menu->numberOfButtons(); ++i)
            if (i != menu->cancelButtonIndex())
                entries << menu->buttonTitleAtIndex(i);
        EXPECT_EQ(entries, (QStringList{"家校互动", "动态发布", "上传图片"}));
        // The entry's place in the list is its offset from the first other button: "动态发布" is at 1,
        // so the button pressed is firstOtherButtonIndex() + 1.
        ASSERT_TRUE(menu->clickButtonAtIndex(menu->firstOtherButtonIndex() + int(entries.indexOf(entry))));
    }
    // The screen presented over the tab, once it is there.
    template <typename Screen>
    Screen* presented()
    {
        // Screens come wrapped in a navigation controller, so the wanted one is the top of the
        // presented stack. Each poll looks afresh; as long as nothing is presented or the top has
        // another type, the pointer stays null. It is still null after a timeout, which is why
        // callers assert on it.
        Screen* screen = nullptr;
        waitUntil([&] {
            auto* stack = qobject_cast<plat::NavigationController*>(nav->presentedViewController());
            screen = stack ? qobject_cast<Screen*>(stack->topViewController()) : nullptr;
            return screen != nullptr;
        });
        return screen;
    }
    // Keys typed on the machine's keyboard into whatever has the focus.
    void typeOnKeyboard(const QString& text)
    {
        // The character travels as the event's text with an unknown key, which lets Chinese be
        // typed though no key stands for it. The text goes one UTF-16 unit at a time, and the
        // focus must already be in the field.
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, window->windowHandle(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    // Returns whether the file was written, so the caller's EXPECT also catches a folder that
    // can't be written to.
    bool picture(const QString& name)
    {
        return plat::snapshot(window.get()).save(testsupport::screenshotFolder() + "/" + name + ".png");
    }

    appsupport::LocalService service;
    talkmainViewController* tab = nullptr;
};

} // namespace

TEST_F(MessagesMenuEndToEndTest, AFeedItemPublishedFromTheMenuIsInTheClassFeed)
{
    // The "&" and "%" would be damaged on the way if the request did not escape them; the
    // comparison at the end of the test would show it.
    const QString text = QStringLiteral("今天的升旗仪式很精彩 & 100%");
    choose(QStringLiteral("动态发布"));
    auto* publish = presented<DongtaiPublishViewController>();
    ASSERT_NE(publish, nullptr);
    EXPECT_EQ(publish->title(), "发布动态");
    // The click gives the text view the focus that typeOnKeyboard() depends on.
    ASSERT_TRUE(testsupport::clickThroughWindow(publish->textView, QPoint(40, 30)));
    ASSERT_TRUE(publish->textView->isFirstResponder());
    typeOnKeyboard(text);
    EXPECT_EQ(publish->textView->text(), text);
    EXPECT_TRUE(picture("messages_menu_publish"));
    ASSERT_TRUE(testsupport::tapThroughWindow(publish->navigationItem()->rightBarButtonItem()));
    // The screen closing is the sign that publishing went through. The wait is up to ten seconds,
    // since a real request lies between.
    ASSERT_TRUE(waitUntil([&] { return nav->presentedViewController() == nullptr; }, 10000));

    // The class feed, as the service lists it now.
    QVariant list;
    // Both callbacks fill the same variable, so a failure ends the wait as well and leaves the
    // word that the assertion below prints.
    SpeHttpClicent::sharedClient().getDynamicListMsgid(
        "0", "10", "0", "0", "0", [&](const QVariant& reply) { list = reply; },
        [&](const QVariant&, const plat::HttpError&) { list = QStringLiteral("failed"); });
    ASSERT_TRUE(waitUntil([&] { return list.isValid(); }, 10000));
    const QVariantList items = plat::valueForKey(list, "dynamicList").toList();
    ASSERT_FALSE(items.isEmpty()) << list.toString().toStdString();
    // The feed is expected newest first, so the new item is the first one.
    EXPECT_EQ(plat::stringValue(plat::valueForKey(items.first(), "content")), text);
}

TEST_F(MessagesMenuEndToEndTest, APicturePickedFromTheMenuLandsInTheAlbumChosenWithItsCaption)
{
    const QString caption = QStringLiteral("运动会上的笑脸 & 100%");
    const QString path = homePath() + "/sports.png";
    QImage photo(400, 300, QImage::Format_RGB32);
    photo.fill(QColor(240, 180, 60));
    // The painter is a temporary and ends with this statement, so the drawing is finished before
    // the image is saved.
    QPainter(&photo).fillRect(QRect(150, 100, 100, 100), QColor(40, 120, 200));
    ASSERT_TRUE(photo.save(path));
    // Replaces the file dialog, which would otherwise wait for a person. It has to be in place
    // before the photo library entry is clicked.
    plat::ImagePickerController::setFileChooser([path](QWidget*) { return path; });

    choose(QStringLiteral("上传图片"));
    // Choosing the menu entry opens a second sheet, so current() is now the one asking for the
    // picture's source.
    plat::ActionSheet* source = plat::ActionSheet::current();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->title(), "上传图片");
    // The title is checked before the click, so the index can't silently pick another source.
    ASSERT_EQ(source->buttonTitleAtIndex(source->firstOtherButtonIndex() + 1), "从相册上传");
    ASSERT_TRUE(source->clickButtonAtIndex(source->firstOtherButtonIndex() + 1));
    auto* upload = presented<UploadImageViewController>();
    ASSERT_NE(upload, nullptr);
    EXPECT_EQ(upload->type, 1);
    EXPECT_EQ(upload->folderTextField->text(), "照片上传至:");

    // No album yet: nothing goes.
    ASSERT_TRUE(testsupport::tapThroughWindow(upload->navigationItem()->rightBarButtonItem()));
    // The refusal leaves the upload screen open, and the steps below go on with it.
    EXPECT_EQ(takeAlert(), "上传图片|请选择一个目录|确定");

    // The chooser lists the teacher's albums; 运动会 it is.
    ASSERT_TRUE(testsupport::clickThroughWindow(upload->chooseButton, upload->chooseButton->rect().center()));
    AlbumFolderChooseView* chooser = AlbumFolderChooseView::current();
    ASSERT_NE(chooser, nullptr);
    // The albums come from the service after the chooser opens; three is the count the teacher has
    // there.
    ASSERT_TRUE(waitUntil([&] { return chooser->arrayList.size() == 3; }, 10000));
    EXPECT_TRUE(picture("messages_menu_album_chooser"));
    int row = -1;
    for (int i = 0; i < chooser->arrayList.size(); ++i)
        if (chooser->arrayList.at(i).name == QStringLiteral("运动会"))
            row = i;
    ASSERT_GE(row, 0);
    // Copied before the tap, because the choice closes the chooser and its list can't be read
    // afterwards.
    const quint64 aid = chooser->arrayList.at(row).aid;
    ASSERT_TRUE(chooser->tableView->tapRowAtIndexPath(plat::IndexPath::forRow(row, 0)));
    ASSERT_TRUE(waitUntil([] { return AlbumFolderChooseView::current() == nullptr; }));
    EXPECT_EQ(upload->folderTextField->text(), "照片上传至:运动会");

    // The caption typed into its field, then sent.
    ASSERT_TRUE(testsupport::clickThroughWindow(upload->textField, QPoint(30, 15)));
    ASSERT_TRUE(upload->textField->isFirstResponder());
    typeOnKeyboard(caption);
    EXPECT_EQ(upload->textField->text(), caption);
    EXPECT_TRUE(picture("messages_menu_album_upload"));
    ASSERT_TRUE(testsupport::tapThroughWindow(upload->navigationItem()->rightBarButtonItem()));
    ASSERT_TRUE(waitUntil([&] { return nav->presentedViewController() == nullptr; }, 10000));

    // The album chosen now holds the picture first, with its caption.
    std::optional<QList<ClassAlbumsPhoto>> photos;
    // The optional tells "no answer yet" from "no pictures": a failure stores an empty list, which
    // ends the wait and fails the next assertion.
    CommunityClient::sharedClient().getPhotoAlbumsClassPictureList(
        aid, 1, [&](const std::optional<QList<ClassAlbumsPhoto>>& items, const std::optional<plat::HttpError>&) {
            photos = items ? *items : QList<ClassAlbumsPhoto>();
        });
    ASSERT_TRUE(waitUntil([&] { return photos.has_value(); }, 10000));
    ASSERT_FALSE(photos->isEmpty());
    EXPECT_EQ(photos->first().caption, caption);
    EXPECT_EQ(photos->size(), 4) << "three seeded and the new one";
}
