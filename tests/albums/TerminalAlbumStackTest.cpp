// The terminal album stack's screens (photo grid, photo screen, comment list,
// album chooser, upload) and the personal album grid and browser, each
// driven through its controls against a loopback server that answers as the
// terminal and the community server.
#include "albums/AlbumsPersonDetailViewController.h"
#include "albums/PhotoBrowserViewController.h"
#include "albums/QubPhotoBrowser.h"
#include "albums/YeltGridViewDefaultCell.h"
#include "albums/terminal/AlbumCommentViewController.h"
#include "albums/terminal/AlbumDetailViewController.h"
#include "albums/terminal/ChangeAlbumViewController.h"
#include "albums/terminal/FamilySchoolCell.h"
#include "albums/terminal/PhotoViewController.h"
#include "albums/terminal/UploadPicViewController.h"

#include "tests/appsupport/Screens.h"
#include "tests/support/Alerts.h"
#include "tests/support/AppTest.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/Screenshots.h"
#include "tests/support/Waits.h"

#include "services/CommunityClient.h"

#include "app/base/ServerConstants.h"
#include "app/screens/basenavigationViewController.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RemoteImageView.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"

#include <QBuffer>
#include <QDir>
#include <QJsonDocument>
#include <QPainter>

#include <memory>

using testsupport::StandInReply;
using testsupport::takeAlert;
using testsupport::waitUntil;

namespace {

class TerminalAlbumStackTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        qputenv("VARI_ZIDU_TERMINAL_URL", server.serverAddress().toUtf8());
        qputenv("VARI_ZIDU_COMMUNITY_URL", server.serverAddress().toUtf8());
        // Comes after both variables are set, so that the constants are loaded again with both
        // addresses in place.
        ServerConstants::reload();
        plat::UserDefaults& defaults = plat::UserDefaults::standard();
        // The screens take their context from these stored values. The tests below expect 3301 as
        // clazz_id, 王芳 as username, 7 as the album id and 春游 🌸 as the grid's title, so a change
        // here has to be followed there.
        defaults.setObject("3301", "classid");
        defaults.setObject("三年级(2)班", "classname");
        defaults.setObject("王芳", "userName");
        defaults.setObject("7", "aid");
        defaults.setObject("春游 🌸", "aidname");
        window = std::make_unique<plat::Window>();
    }
    void TearDown() override
    {
        // The window is dropped while the server member still exists, and the variables are
        // cleared so that they do not reach the next test.
        window.reset();
        qunsetenv("VARI_ZIDU_TERMINAL_URL");
        qunsetenv("VARI_ZIDU_COMMUNITY_URL");
        AppTest::TearDown();
    }

    static QByteArray json(const QVariant& value) { return QJsonDocument::fromVariant(value).toJson(); }
    // The defaults stand for a success. The tests make a refusal with result 0 and a desc, which
    // then turns up in the alert.
    static StandInReply listReply(const QVariantList& list, int result = 1, const QString& desc = "获取成功")
    {
        return StandInReply::json(json(QVariantMap{{"result", result}, {"desc", desc}, {"msglist", list}}));
    }
    // Photos `from` down to `from - count + 1`, as the service lists them.
    QVariantList photos(int from, int count) const
    {
        QVariantList list;
        // photos(40, 20) gives pids 40 to 21, so the page after it is photos(20, ...). A count of
        // 0 gives an empty list.
        for (int pid = from; pid > from - count; --pid)
            list << QVariantMap{{"aid", "7"},
                                {"pid", QString::number(pid)},
                                {"uid", "4711"},
                                {"url_tiny", server.baseUrl() + "t.png"},
                                {"url_head", server.baseUrl() + "h.png"},
                                {"url_large", server.baseUrl() + "l.png"},
                                {"caption", QString("第%1张 合影 😀").arg(pid)},
                                {"time", "2024-05-01 08:00"},
                                {"comment_count", pid % 4},
                                {"source", "班级相册"}};
        return list;
    }
    // The record names the writer but carries no user id. The comment list test expects a row made
    // from it to hide its report button.
    static QVariantMap comment(int id, const QString& text, const QString& who = "李明家长")
    {
        return {{"comment_id", QString::number(id)},
                {"username", who},
                {"time", "2024-05-02 09:00"},
                {"text", text},
                {"source", "班级相册"},
                {"userimage", ""}};
    }
    static QByteArray png(const QColor& colour, QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        QPainter painter(&image);
        painter.fillRect(QRect(size.width() / 4, size.height() / 4, size.width() / 2, size.height() / 2), Qt::white);
        painter.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
    // The three pictures differ in size as well as colour, so a test can tell from the size of a
    // loaded image which address it came from: 640 by 480 can only be url_large.
    void servePictures()
    {
        server.onPath("/t.png", StandInReply::text(png(QColor(70, 130, 180), QSize(120, 90)), "image/png"));
        server.onPath("/h.png", StandInReply::text(png(QColor(220, 120, 60), QSize(320, 240)), "image/png"));
        server.onPath("/l.png", StandInReply::text(png(QColor(90, 160, 90), QSize(640, 480)), "image/png"));
    }

    plat::NavigationController* show(plat::ViewController* root) { return appsupport::showInNavigation(*window, root); }
    // The screen on top of what `screen` presented (inside its stack).
    template <typename Screen>
    static Screen* presentedBy(plat::ViewController* screen)
    {
        // A screen may be presented bare or inside a navigation stack, and in the second case the
        // top of the stack is what counts. The casts turn null into null, so with nothing
        // presented, or a screen of another type, the result is null and a waitUntil() around the
        // call goes on polling.
        plat::ViewController* shown = screen->presentedViewController();
        if (auto* nav = qobject_cast<plat::NavigationController*>(shown))
            shown = nav->topViewController();
        return qobject_cast<Screen*>(shown);
    }
    // Has to run before a test shows a screen that talks to the community server. The ASSERT in
    // here leaves only this helper, not the test that called it.
    void signInToCommunity()
    {
        // Both answers are registered before signIn() starts, as the token and the user record are
        // asked for while it runs.
        server.onPath("/oauth/token", StandInReply::json(R"({"access_token":"TOKEN"})"));
        server.onPath("/api/account.getLoggedInUser",
                      StandInReply::json(R"({"id":"4711","profile_url":"","sex":"女","clazz":[],"type":1,)"
                                         R"("province_add":"p","login_name":"wanglaoshi","name":"王芳",)"
                                         R"("remote_id":"4711","nickname":"芳","tel":"1","dn":"1"})"));
        bool done = false;
        // The callback reads neither of its arguments, so done says that the sign-in has ended and
        // nothing about how.
        CommunityClient::sharedClient().signIn("wanglaoshi", "123456", "1",
                                               [&](const auto&, const auto&) { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }
    static QString shortMessage(QWidget* view)
    {
        // The view may have no HUD, which gives an empty string. So does a HUD that is still
        // showing progress, so its label is not mistaken for a message.
        plat::ProgressHUD* hud = plat::ProgressHUD::HUDForView(view);
        return hud && hud->mode() == plat::ProgressHUD::Mode::Text ? hud->labelText() : QString();
    }
    void savePicture(const QString& name)
    {
        // Waits for the network to fall idle, so that pictures still on their way are in the
        // snapshot. ASSERT needs a function that returns void; on a timeout it leaves here before
        // anything is saved.
        ASSERT_TRUE(waitUntil([] { return testsupport::waitForHttpIdle(); }));
        EXPECT_TRUE(
            plat::snapshot(window.get()).save(QDir(testsupport::screenshotFolder()).absoluteFilePath(name + ".png")));
    }

    // The grid of album 7 with its first page in.
    AlbumDetailViewController* openGrid(const StandInReply& firstPage)
    {
        // The reply has to be registered before the grid is shown, because showing it already
        // sends the first request.
        server.onCommand("getalbumsdetail", firstPage);
        auto* grid = new AlbumDetailViewController();
        show(grid);
        // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(server.waitForCommandHandled("getalbumsdetail"));
        // Brings the layout up to date, so that the caller can read cells() at once.
        grid->gridView->layoutIfDirty();
        return grid;
    }
    // Texts come in the order of cells(). A cell of another type is skipped, so the list can be
    // shorter than the number of cells.
    static QStringList cellTexts(YeltGridView* grid)
    {
        grid->layoutIfDirty();
        QStringList texts;
        for (YeltGridViewCell* cell : grid->cells())
            if (auto* c = qobject_cast<YeltGridViewDefaultCell*>(cell))
                texts << c->textLabel()->text();
        return texts;
    }

    // Declared before the window, so that it is destroyed after it.
    testsupport::HttpStandIn server;
    std::unique_ptr<plat::Window> window;
};

// Paging goes by the pid of the last photo held: msgid 0 asks for the first page, 21 follows after
// pids 40 to 21, and 16 after pids 20 to 16.
TEST_F(TerminalAlbumStackTest, TheGridPagesByTheLastPhotoAndEndsEveryPull)
{
    servePictures();
    AlbumDetailViewController* grid = openGrid(listReply(photos(40, 20)));
    EXPECT_EQ(grid->title(), "春游 🌸");
    const testsupport::StandInRequest first = server.requestsOf("getalbumsdetail").first();
    // Lists are compared position by position, so this fixes the order of the fields as well as
    // their names.
    EXPECT_EQ(first.fieldNames(),
              (QStringList{"msgid", "page_size", "clazz_id", "aid", "pids", "commandtype", "origin", "extend"}));
    EXPECT_EQ(first.field("msgid"), "0");
    EXPECT_EQ(first.field("page_size"), "20");
    EXPECT_EQ(first.field("clazz_id"), "3301");
    EXPECT_EQ(first.field("aid"), "7");
    // Five rows of three make 15 places, fewer than the 20 photos loaded.
    EXPECT_EQ(grid->gridView->numberOfRows(), 5u);
    EXPECT_EQ(grid->gridView->numberOfColumns(), 3u);
    ASSERT_EQ(grid->dataSource.size(), 20);
    // The counts are pid % 4 for the first three photos: 40 gives 0, 39 gives 3 and 38 gives 2.
    EXPECT_EQ(cellTexts(grid->gridView).mid(0, 3), (QStringList{"评论数:0", "评论数:3", "评论数:2"}));
    EXPECT_EQ(grid->pageControl->numberOfPages(), int(grid->gridView->numberOfPages()));
    savePicture("albums_terminal_grid");

    // Scrolling past the end asks for the photos after pid 21; a second
    // scroll while that is under way sends nothing.
    server.onCommand("getalbumsdetail", listReply(photos(20, 5)).heldBack());
    // The server holds this reply back, which keeps the load under way until releaseHeld().
    grid->loadMoreForGrid();
    // Waits until the request has arrived, so that the two calls below surely fall into a running
    // load.
    ASSERT_TRUE(server.waitForRequest({}, {{"commandtype", "getalbumsdetail"}, {"msgid", "21"}}));
    grid->loadMoreForGrid();
    // A refresh at this moment must be dropped too. The count of two requests below covers it
    // together with the second load-more.
    grid->RefreshGrid();
    // Released only after both extra calls; released earlier, the load could be over and they
    // would be allowed to send.
    server.releaseHeld();
    ASSERT_TRUE(server.waitForCommandHandled("getalbumsdetail", 2));
    EXPECT_EQ(server.requestsOf("getalbumsdetail").size(), 2);
    // 20 photos from the first page and 5 from the second, whose pids run from 20 to 16.
    EXPECT_EQ(grid->photoList.size(), 25);
    EXPECT_EQ(grid->photoList.last().pid, "16");

    // An empty next page keeps the grid and says so.
    server.onCommand("getalbumsdetail", listReply({}));
    grid->loadMoreForGrid();
    ASSERT_TRUE(server.waitForCommandHandled("getalbumsdetail", 3));
    // The msgid has moved on to the last photo of the second page.
    EXPECT_EQ(server.requestsOf("getalbumsdetail").last().field("msgid"), "16");
    EXPECT_EQ(shortMessage(grid->view()), "已没有更多数据");
    EXPECT_EQ(grid->photoList.size(), 25);

    // A refusal, then a broken connection: the alert or "通讯失败", the
    // photos stay, and the grid's pull and load-more end all the same.
    const QList<std::pair<StandInReply, QString>> failures{
        {listReply({}, 0, "相册不存在"), "获取数据失败|相册不存在|确定"},
        {StandInReply::closeWithoutAnswer(), "<none>"}};
    for (const auto& [reply, alert] : failures) {
        server.onCommand("getalbumsdetail", reply);
        // Handled requests are counted over the whole test. Taking the count just before the pull
        // makes the wait below end on this pull's own request and not on an earlier one.
        const int before = int(server.requestsOf("getalbumsdetail").size());
        ASSERT_TRUE(grid->gridView->scrollView()->drag(QPoint(0, 90)));
        ASSERT_TRUE(server.waitForCommandHandled("getalbumsdetail", before + 1));
        EXPECT_EQ(takeAlert(), alert);
        // Both states have to end after a failure as well: the second round sends its request only
        // if the first round's load is over.
        EXPECT_FALSE(grid->gridView->isRefresh());
        EXPECT_FALSE(grid->isLoading());
        EXPECT_EQ(grid->photoList.size(), 25);
    }
    // The broken connection was the last round, so its message is the one looked for here.
    EXPECT_EQ(shortMessage(grid->view()), "通讯失败");
}

// Covers the grid with no photos at all, once because the server refused and once because the
// album is empty.
TEST_F(TerminalAlbumStackTest, RefusedAndEmptyFirstPages)
{
    AlbumDetailViewController* grid = openGrid(listReply({}, 0, "相册不存在"));
    EXPECT_EQ(takeAlert(), "获取数据失败|相册不存在|确定");
    // Load-more takes its msgid from the last photo, and with an empty list there is none to take
    // it from.
    EXPECT_TRUE(grid->photoList.isEmpty());
    // Load-more with nothing loaded sends nothing.
    grid->loadMoreForGrid();
    server.onCommand("getalbumsdetail", listReply({}));
    ASSERT_TRUE(grid->gridView->scrollView()->drag(QPoint(0, 90)));
    ASSERT_TRUE(server.waitForCommandHandled("getalbumsdetail", 2));
    // The first page and the pull make two. A request from the load-more above would make it
    // three.
    EXPECT_EQ(server.requestsOf("getalbumsdetail").size(), 2);
    // An empty first page has a text of its own, different from the one for an empty later page.
    EXPECT_EQ(shortMessage(grid->view()), "此相册无照片");
    EXPECT_TRUE(grid->gridView->cells().isEmpty());
}

TEST_F(TerminalAlbumStackTest, TheDropDownMenuAndTheNoticeWhileShown)
{
    servePictures();
    AlbumDetailViewController* grid = openGrid(listReply(photos(3, 3)));
    grid->showMenu();
    ASSERT_NE(grid->menu, nullptr);
    // These pointers are used again after the menu was hidden and shown a second time, so the test
    // relies on showMenu() reusing the same buttons.
    const QList<plat::Button*> items = grid->menu->findChildren<plat::Button*>();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items.at(0)->currentTitle(), "刷新页面");
    EXPECT_EQ(items.at(1)->currentTitle(), "发照片");
    ASSERT_TRUE(items.at(0)->tap());
    // The second request of this test; opening the grid sent the first.
    ASSERT_TRUE(server.waitForCommandHandled("getalbumsdetail", 2));
    // Refreshing from the menu starts again at the first page, although pid 1 is the last photo
    // held.
    EXPECT_EQ(server.requestsOf("getalbumsdetail").last().field("msgid"), "0");
    EXPECT_TRUE(grid->menu->isHidden());
    grid->showMenu();
    savePicture("albums_terminal_grid_menu");
    ASSERT_TRUE(items.at(1)->tap());
    plat::ActionSheet* sheet = plat::ActionSheet::current();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), "上传图片");
    // Cancelling ends the upload before the notification below makes the grid present something
    // else.
    ASSERT_TRUE(sheet->clickButtonAtIndex(sheet->cancelButtonIndex()));

    // Nothing waits after this post, so the grid has to present its navigation stack, holding a
    // single screen, while the notification is being delivered.
    plat::NotificationCenter::defaultCenter().postNotificationName(AlbumDetailViewController::ShowNotifition);
    auto* shown = qobject_cast<plat::NavigationController*>(grid->presentedViewController());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->viewControllers().size(), 1);
}

TEST_F(TerminalAlbumStackTest, ATappedPhotoOpensWithItsRecordAndTakesAComment)
{
    servePictures();
    AlbumDetailViewController* grid = openGrid(listReply(photos(12, 3)));
    // The cells are pids 12, 11 and 10. Cell 1 is therefore pid 11, and its comment count is 11 %
    // 4 = 3, which the label further down shows.
    ASSERT_EQ(grid->gridView->cells().size(), 3);
    QList<QVariant> shown;
    plat::NotificationCenter::defaultCenter().addObserver(
        grid, AlbumDetailViewController::ShowPhotoNotification, [&](const plat::Notification& n) {
            shown << n.object;
            // The photo's id is stored only after the photo was announced.
            EXPECT_EQ(plat::UserDefaults::standard().stringForKey("pid"), "");
        });
    ASSERT_TRUE(grid->gridView->cells().at(1)->tap());
    PhotoViewController* photo = nullptr;
    // The lambda assigns photo while it tests it, so after the wait the pointer is the screen that
    // was found.
    ASSERT_TRUE(waitUntil([&] { return (photo = presentedBy<PhotoViewController>(grid)) != nullptr; }));
    EXPECT_EQ(plat::UserDefaults::standard().stringForKey("pid"), "11");
    ASSERT_EQ(shown.size(), 1);
    // The notification carries the whole record as its object, not just the id.
    EXPECT_EQ(shown.first().value<AlbumDetailInfo>().pid, "11");
    EXPECT_EQ(photo->pid(), "11");
    EXPECT_EQ(photo->photo_desc->text(), "图片描述:第11张 合影 😀");
    EXPECT_EQ(photo->source->text(), "来源:班级相册");
    EXPECT_EQ(photo->comment_count->text(), "评论数:3");
    EXPECT_EQ(photo->photo->frame(), QRect(10, 100, 300, 240));
    // The picture arrives after the screen is up, so its size means something only once loading
    // has ended.
    ASSERT_TRUE(waitUntil([&] { return !photo->photo->isLoading(); }));
    EXPECT_EQ(photo->photo->image().size(), QSize(640, 480)) << "the large picture";

    // Spaces only: refused, nothing sent.
    photo->comment->typeText("   ");
    EXPECT_FALSE(photo->keyboardBar->isHidden()) << "the bar above the keyboard";
    ASSERT_TRUE(photo->sendCommentButton->tap());
    // The alert is there without any wait, as the text is checked before a request is made.
    EXPECT_EQ(takeAlert(), "提示|内容不能为空。|确定");
    EXPECT_TRUE(server.requestsOf("addalbumcomment").isEmpty());

    // A refusal keeps the text; an accepted comment clears it and counts.
    const QString text = " 拍得真好 👍 +1 & 100% ";
    // Empties the field of the spaces typed above, so that it holds exactly the text that is
    // compared later.
    photo->comment->setText(QString());
    // The outer spaces, the emoji and the plus, ampersand and percent signs are what trimming or
    // wrong form encoding would change. The content field received by the server has to equal this
    // text.
    photo->comment->typeText(text);
    // The replies are handed out in turn: the first send is refused, the second accepted.
    server.onCommand("addalbumcomment", {StandInReply::json(json(QVariantMap{{"result", 0}, {"desc", "评论太频繁"}})),
                                         StandInReply::json(json(QVariantMap{{"result", 1}, {"desc", "评论成功"}}))});
    ASSERT_TRUE(photo->sendCommentButton->tap());
    // Read before any wait, while the request is still out; afterwards this HUD gives way to the
    // outcome.
    EXPECT_EQ(plat::ProgressHUD::HUDForView(photo->view())->labelText(), "正在发送...");
    ASSERT_TRUE(server.waitForCommandHandled("addalbumcomment"));
    EXPECT_EQ(takeAlert(), "提示|评论太频繁|确定");
    // The text stays after a refusal, so that it can be sent again without typing.
    EXPECT_EQ(photo->comment->text(), text);
    // Puts the focus back into the field for the second send, after which the bar above the
    // keyboard is expected to be hidden.
    ASSERT_TRUE(photo->comment->becomeFirstResponder());
    ASSERT_TRUE(photo->sendCommentButton->tap());
    ASSERT_TRUE(server.waitForCommandHandled("addalbumcomment", 2));
    const testsupport::StandInRequest sent = server.requestsOf("addalbumcomment").last();
    EXPECT_EQ(sent.field("photo_id"), "11");
    // Only a text of nothing but blanks is refused. One with content goes out with its outer
    // spaces untouched.
    EXPECT_EQ(sent.field("content"), text);
    EXPECT_EQ(sent.field("username"), "王芳");
    EXPECT_EQ(photo->comment->text(), "");
    // 3 from the record plus the accepted comment. The refused one must not have been counted, or
    // this would be 5.
    EXPECT_EQ(photo->comment_count->text(), "评论数:4");
    EXPECT_EQ(shortMessage(photo->view()), "评论成功");
    EXPECT_TRUE(photo->keyboardBar->isHidden());
    savePicture("albums_terminal_photo");

    // The full-screen view shows the medium picture.
    ASSERT_TRUE(photo->showPicButton->tap());
    auto* gallery = qobject_cast<QubPhotoBrowser*>(photo->navigationController()->topViewController());
    ASSERT_NE(gallery, nullptr);
    ASSERT_EQ(gallery->photos().size(), 1);
    // This is the record's url_head, while the photo screen itself loaded url_large.
    EXPECT_EQ(gallery->photos().first()->url, QUrl(server.baseUrl() + "h.png"));
    // Takes the gallery off the stack, so that the back button tapped next belongs to the photo
    // screen.
    photo->navigationController()->popViewControllerAnimated(false);

    // Back closes the photo screen.
    ASSERT_TRUE(photo->navigationItem()->leftBarButtonItem()->tap());
    // Closing takes a while, hence the wait rather than a plain check.
    EXPECT_TRUE(waitUntil([&] { return grid->presentedViewController() == nullptr; }));
}

TEST_F(TerminalAlbumStackTest, CaptionsThatShowNothingKeepTheDefaultLine)
{
    // Each pair is a caption and the line expected for it. Blanks alone and the literal text
    // "<null>" both count as no caption. In the last case the outer line breaks go, but the space
    // inside stays.
    const QList<std::pair<QString, QString>> cases{
        {" \n ", "图片描述:"}, {"<null>", "图片描述:"}, {"\n春游 🌸\n", "图片描述:春游 🌸"}};
    for (const auto& [caption, line] : cases) {
        // Adds the caption to any failure message, which would otherwise not tell which round
        // failed.
        SCOPED_TRACE(caption.toStdString());
        AlbumDetailInfo record;
        record.pid = "5";
        record.caption = caption;
        auto* photo = new PhotoViewController();
        // The record goes in before the screen is shown, so that it is there when the labels are
        // filled.
        photo->setEntity(record);
        show(photo);
        EXPECT_EQ(photo->photo_desc->text(), line);
        // The record's count is not set here, and the label still has to show a number.
        EXPECT_EQ(photo->comment_count->text(), "评论数:0");
    }
}

TEST_F(TerminalAlbumStackTest, TheCommentListPagesItsOwnPhoto)
{
    // The stored photo is another one: the list asks for the photo it was
    // given.
    plat::UserDefaults::standard().setObject("99", "pid");
    // The ids fall from 30 to 28, so the next page has to be asked for with 28. The middle text is
    // long so that its row must wrap.
    server.onCommand("getalbumcomment",
                     listReply({comment(30, "第一条"),
                                comment(29, "一条很长很长的评论，写满了一整行还要再写一行，看看它会不会换行 😀😀😀"),
                                comment(28, "👍", "张雨家长")}));
    AlbumDetailInfo record;
    record.aid = "7";
    record.pid = "11";
    auto* photo = new PhotoViewController();
    photo->setEntity(record);
    show(photo);
    ASSERT_TRUE(photo->navigationItem()->rightBarButtonItem()->tap());
    AlbumCommentViewController* list = nullptr;
    // The comment list is presented in its own navigation stack or bare; presentedBy() finds it
    // either way.
    ASSERT_TRUE(waitUntil([&] { return (list = presentedBy<AlbumCommentViewController>(photo)) != nullptr; }));
    ASSERT_TRUE(server.waitForCommandHandled("getalbumcomment"));
    const testsupport::StandInRequest first = server.requestsOf("getalbumcomment").first();
    EXPECT_EQ(first.fieldNames(),
              (QStringList{"photo_id", "aid", "msgid", "page_size", "commandtype", "origin", "extend"}));
    EXPECT_EQ(first.field("photo_id"), "11");
    EXPECT_EQ(first.field("aid"), "7");
    EXPECT_EQ(first.field("msgid"), "0");
    EXPECT_EQ(first.field("page_size"), "20");
    EXPECT_EQ(list->title(), "照片评论");
    plat::TableView* table = list->tableView();
    // Three comments and, below them, the row for loading more. That row's index always equals the
    // number of comments here.
    ASSERT_EQ(table->numberOfRowsInSection(0), 4);
    auto* cell = table->cellForRowAtIndexPath(plat::IndexPath::forRow(1, 0));
    ASSERT_NE(cell, nullptr);
    auto* row = cell->contentView()->findChild<FamilySchoolCell*>();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->titleText(), "李明家长");
    EXPECT_TRUE(row->reportButton()->isHidden()) << "a row that cannot say what to report offers no report";
    // The height the table gives a row has to follow the wrapped cell, with 10 on top. With a
    // fixed height a long comment would not fit.
    EXPECT_EQ(table->rectForRowAtIndexPath(plat::IndexPath::forRow(1, 0)).height(), row->height() + 10);
    EXPECT_GT(row->height(), 35) << "the long comment wraps";
    auto* more = table->cellForRowAtIndexPath(plat::IndexPath::forRow(3, 0));
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->textLabel()->text(), "点击加载更多");
    savePicture("albums_terminal_comments");

    // The last row loads the comments after 28; an empty page says so.
    server.onCommand("getalbumcomment", {listReply({comment(27, "更早的一条")}), listReply({})});
    ASSERT_TRUE(table->tapRowAtIndexPath(plat::IndexPath::forRow(3, 0)));
    // The number counts requests over the whole test: the first page was 1, this is 2, and the
    // waits below go on to 5.
    ASSERT_TRUE(server.waitForCommandHandled("getalbumcomment", 2));
    EXPECT_EQ(server.requestsOf("getalbumcomment").last().field("msgid"), "28");
    ASSERT_EQ(list->commentList().size(), 4);
    // With four comments the load-more row has moved from row 3 to row 4.
    ASSERT_TRUE(table->tapRowAtIndexPath(plat::IndexPath::forRow(4, 0)));
    ASSERT_TRUE(server.waitForCommandHandled("getalbumcomment", 3));
    EXPECT_EQ(server.requestsOf("getalbumcomment").last().field("msgid"), "27");
    EXPECT_EQ(shortMessage(list->view()), "已没有更多数据");
    // The empty page added nothing and removed nothing.
    EXPECT_EQ(list->commentList().size(), 4);

    // Pulling down replaces the list with the first page; a refusal keeps it.
    server.onCommand("getalbumcomment", {listReply({comment(31, "最新")}), listReply({}, 0, "照片不存在")});
    list->startLoading();
    ASSERT_TRUE(server.waitForCommandHandled("getalbumcomment", 4));
    EXPECT_EQ(server.requestsOf("getalbumcomment").last().field("msgid"), "0");
    // Also needed for the next step, as a second startLoading() should find the first one ended.
    EXPECT_FALSE(list->isLoading());
    // One and not five: the new first page replaced the four comments instead of joining them.
    ASSERT_EQ(list->commentList().size(), 1);
    list->startLoading();
    ASSERT_TRUE(server.waitForCommandHandled("getalbumcomment", 5));
    EXPECT_EQ(takeAlert(), "获取数据失败|照片不存在|确定");
    EXPECT_FALSE(list->isLoading()) << "a refused reply ends the pull too";
    EXPECT_EQ(list->commentList().size(), 1);
}

TEST_F(TerminalAlbumStackTest, LoadMoreBelongsToEachListAndAnEmptyListAsksNothing)
{
    server.onCommand("getalbumcomment", listReply({}));
    auto* empty = new AlbumCommentViewController("7", "12");
    show(empty);
    ASSERT_TRUE(server.waitForCommandHandled("getalbumcomment"));
    // An empty list still has its load-more row, which is why row 0 can be tapped.
    ASSERT_EQ(empty->tableView()->numberOfRowsInSection(0), 1);
    ASSERT_TRUE(empty->tableView()->tapRowAtIndexPath(plat::IndexPath::forRow(0, 0)));
    // No reply is expected, so there is no request to wait for. Letting everything come to rest
    // first keeps a late request from slipping past the count.
    ASSERT_TRUE(testsupport::waitForIdle());
    EXPECT_EQ(server.requestsOf("getalbumcomment").size(), 1);

    // One list loading more leaves another list's next reply a first page.
    server.onCommand("getalbumcomment", listReply({comment(9, "九")}));
    auto* other = new AlbumCommentViewController("7", "13");
    auto* nav = show(other);
    ASSERT_TRUE(server.waitForCommandHandled("getalbumcomment", 2));
    // The same scripted reply answers this request too, so comment 9 arrives a second time.
    ASSERT_TRUE(other->tableView()->tapRowAtIndexPath(plat::IndexPath::forRow(1, 0)));
    ASSERT_TRUE(server.waitForCommandHandled("getalbumcomment", 3));
    // The flag is still up after the reply was handled. That is the state which must not reach the
    // next list.
    EXPECT_TRUE(other->isLoadingMore());
    auto* fresh = new AlbumCommentViewController("7", "14");
    nav->pushViewController(fresh, false);
    ASSERT_TRUE(server.waitForCommandHandled("getalbumcomment", 4));
    // If the lists shared this flag, the new one would take its first reply for a further page.
    EXPECT_FALSE(fresh->isLoadingMore());
    EXPECT_EQ(fresh->commentList().size(), 1);
    // The first page and the load-more brought one comment each. Both are kept although they have
    // the same id, so nothing is filtered for duplicates.
    EXPECT_EQ(other->commentList().size(), 2);
}

TEST_F(TerminalAlbumStackTest, UploadNeedsAnAlbumChosenInTheChooser)
{
    plat::UserDefaults& defaults = plat::UserDefaults::standard();
    // SetUp() stores album 7. Both keys are removed to get the state in which no album has been
    // chosen.
    defaults.removeObjectForKey("aid");
    defaults.removeObjectForKey("aidname");
    // The grid posts the picture right after making the screen.
    auto* upload = new UploadPicViewController();
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(QColor(220, 120, 60));
    // Posted before the screen is shown, so the upload screen must already be listening once it is
    // constructed, and must keep the picture until it can be displayed.
    plat::NotificationCenter::defaultCenter().postNotificationName(UploadPicViewController::UploadPicNotification,
                                                                   QVariant::fromValue(picture));
    // A plain screen to present from. After the accepted upload, root presenting nothing shows
    // that the upload screen has closed itself.
    auto* root = new plat::ViewController();
    show(root);
    root->presentViewController(new basenavigationViewController(upload), false);
    EXPECT_EQ(upload->title(), "上传照片");
    EXPECT_EQ(upload->pic->image().size(), QSize(300, 200));
    EXPECT_EQ(upload->albumName->text(), "未选择上传相册");
    EXPECT_EQ(upload->albumName->textColor().hue(), 0) << "red";
    ASSERT_TRUE(upload->uploadButton->tap());
    EXPECT_EQ(takeAlert(), "提示|请选择相册，上传相册不能为空。|确定");
    // The missing album is caught before sending, so the server sees no upload.
    EXPECT_TRUE(server.requestsOf("send_photo").isEmpty());
    savePicture("albums_terminal_upload_no_album");

    // The chooser: the class's albums; "返回" chooses nothing.
    const QVariantList albums{
        QVariantMap{{"aid", "7"}, {"name", "春游"}, {"url", server.baseUrl() + "t.png"}, {"uid", "4711"}},
        QVariantMap{{"aid", "8"}, {"name", "运动会 🏃 一个很长很长的相册名字"}, {"url", server.baseUrl() + "t.png"}}};
    // Both album covers point to /t.png, which has to be served before the chooser opens.
    servePictures();
    server.onCommand("getalbums", listReply(albums));
    ASSERT_TRUE(upload->changeAlbumButton->tap());
    ChangeAlbumViewController* chooser = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (chooser = presentedBy<ChangeAlbumViewController>(upload)) != nullptr; }));
    ASSERT_TRUE(server.waitForCommandHandled("getalbums"));
    const testsupport::StandInRequest asked = server.requestsOf("getalbums").first();
    EXPECT_EQ(asked.fieldNames(), (QStringList{"msgid", "page_size", "clazz_id", "commandtype", "origin", "extend"}));
    EXPECT_EQ(asked.field("clazz_id"), "3301");
    EXPECT_EQ(asked.field("page_size"), "20");
    EXPECT_EQ(chooser->title(), "三年级(2)班相册");
    // The second album comes without a uid and is listed all the same, with its long name
    // unshortened in the label.
    EXPECT_EQ(cellTexts(chooser->gridView), (QStringList{"春游", "运动会 🏃 一个很长很长的相册名字"}));
    savePicture("albums_terminal_chooser");
    ASSERT_TRUE(chooser->navigationItem()->leftBarButtonItem()->tap());
    ASSERT_TRUE(waitUntil([&] { return upload->presentedViewController() == nullptr; }));
    // The key was removed at the start and is still empty, so leaving the chooser by its back
    // button stored nothing.
    EXPECT_EQ(defaults.stringForKey("aidname"), "");
    EXPECT_EQ(upload->albumName->text(), "未选择上传相册");

    ASSERT_TRUE(upload->changeAlbumButton->tap());
    // The pointer still names the chooser closed above until this lambda assigns the new one.
    ASSERT_TRUE(waitUntil([&] { return (chooser = presentedBy<ChangeAlbumViewController>(upload)) != nullptr; }));
    // Each opening asks for the albums again, so the second chooser brings the count to two.
    ASSERT_TRUE(server.waitForCommandHandled("getalbums", 2));
    // Needed before cells() is read, as nothing else here has made the grid lay itself out.
    chooser->gridView->layoutIfDirty();
    ASSERT_TRUE(chooser->gridView->cells().at(1)->tap());
    ASSERT_TRUE(waitUntil([&] { return upload->presentedViewController() == nullptr; }));
    // Cell 1 is the second album, with aid 8. The upload request below has to carry this id.
    EXPECT_EQ(defaults.stringForKey("aid"), "8");
    EXPECT_EQ(upload->albumName->text(), "运动会 🏃 一个很长很长的相册名字");
    EXPECT_EQ(upload->albumName->textColor(), plat::Color::white());
    savePicture("albums_terminal_upload");

    // A refusal only tells; an accepted upload tells and closes. The
    // caption goes as typed, an empty one as an empty field.
    server.onCommand("send_photo", {StandInReply::json(json(QVariantMap{{"result", 0}, {"desc", "图片格式不正确"}})),
                                    StandInReply::json(json(QVariantMap{{"result", "1"}, {"desc", "上传成功"}}))});
    ASSERT_TRUE(upload->uploadButton->tap());
    // Checked before waiting, while the upload is still running.
    EXPECT_EQ(plat::ProgressHUD::HUDForView(upload->view())->labelText(), "图片上传中...");
    ASSERT_TRUE(server.waitForCommandHandled("send_photo"));
    EXPECT_EQ(takeAlert(), "上传图片|图片格式不正确|确定");
    const testsupport::StandInRequest first = server.requestsOf("send_photo").first();
    EXPECT_EQ(first.field("caption"), "");
    EXPECT_EQ(first.field("aid"), "8");
    EXPECT_EQ(first.field("clazz_id"), "3301");
    EXPECT_EQ(first.field("username"), "王芳");
    ASSERT_FALSE(first.parts.isEmpty());
    // The picture is the last part of the request. Decoding it checks that it arrived readable and
    // at its full 300 by 200, whatever image format it was sent in.
    EXPECT_EQ(QImage::fromData(first.parts.last().data).size(), QSize(300, 200));
    // A refused upload leaves the screen open with its picture and album, and the second try below
    // uses both.
    ASSERT_EQ(presentedBy<UploadPicViewController>(root), upload);

    upload->picDesc->typeText("运动会 🏃 & 100%");
    ASSERT_TRUE(upload->uploadButton->tap());
    // This reply has its result as the string "1", where the refusal had the number 0. The screen
    // has to understand both forms.
    ASSERT_TRUE(server.waitForCommandHandled("send_photo", 2));
    EXPECT_EQ(server.requestsOf("send_photo").last().field("caption"), "运动会 🏃 & 100%");
    EXPECT_EQ(takeAlert(), "上传图片|上传成功|确定");
    // The accepted upload closes the screen without a further tap.
    EXPECT_TRUE(waitUntil([&] { return root->presentedViewController() == nullptr; }));
}

// Follows a picture from the grid's action sheet through the picker to the upload screen, then
// cancels there.
TEST_F(TerminalAlbumStackTest, TheGridHandsAPickedPictureToTheUploadScreen)
{
    AlbumDetailViewController* grid = openGrid(listReply(photos(3, 3)));
    ASSERT_TRUE(grid->navigationItem()->rightBarButtonItem()->tap());
    plat::ActionSheet* sheet = plat::ActionSheet::current();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), "上传图片");
    // No camera on this machine.
    ASSERT_TRUE(sheet->clickButtonAtIndex(sheet->firstOtherButtonIndex()));
    // The first of the other buttons is the one for the camera. Without a camera it ends in this
    // alert and no upload screen opens.
    EXPECT_EQ(takeAlert(), "提示|当前设备不支持此功能|确定");

    const QString path = homePath() + "/pick.png";
    QImage image(200, 300, QImage::Format_RGB32);
    image.fill(QColor(90, 160, 90));
    ASSERT_TRUE(image.save(path));
    // Takes the place of the file dialog and answers at once, so that nothing waits for a user.
    // The path is captured by value, because the function is kept beyond this statement.
    plat::ImagePickerController::setFileChooser([path](QWidget*) { return path; });
    ASSERT_TRUE(grid->navigationItem()->rightBarButtonItem()->tap());
    // The earlier pointer belongs to the sheet already answered, so the new one has to be fetched.
    sheet = plat::ActionSheet::current();
    ASSERT_NE(sheet, nullptr);
    // One after the camera button comes the choice of an existing picture, which calls the chooser
    // set above.
    ASSERT_TRUE(sheet->clickButtonAtIndex(sheet->firstOtherButtonIndex() + 1));
    UploadPicViewController* upload = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (upload = presentedBy<UploadPicViewController>(grid)) != nullptr; }));
    // The chooser is set for the whole class and not for one picker. Clearing it keeps this path
    // out of later tests.
    plat::ImagePickerController::setFileChooser({});
    EXPECT_EQ(upload->pic->image().size(), QSize(200, 300));
    // The name comes from the aidname that SetUp() stored, so no album has to be chosen on this
    // way in.
    EXPECT_EQ(upload->albumName->text(), "春游 🌸");
    ASSERT_TRUE(upload->cancelButton->tap());
    EXPECT_TRUE(waitUntil([&] { return grid->presentedViewController() == nullptr; }));
    EXPECT_TRUE(server.requestsOf("send_photo").isEmpty());
}

TEST_F(TerminalAlbumStackTest, ThePersonalGridOpensThePhotoScreenWithTheRecordShown)
{
    // The personal grid asks the community server, so the sign-in comes first.
    signInToCommunity();
    servePictures();
    // These records differ from the terminal's: the ids are numbers and source is a map with href
    // and text. The photo screen must still end up with "3" and "21" as ids and with the text of
    // the source.
    QVariantList list;
    for (int pid = 3; pid >= 1; --pid)
        list << QVariantMap{{"pid", pid},
                            {"aid", 21},
                            {"uid", 4711},
                            {"caption", QString("我的照片%1").arg(pid)},
                            {"time", "2024-05-01"},
                            {"url_tiny", server.baseUrl() + "t.png"},
                            {"url_head", server.baseUrl() + "h.png"},
                            {"url_large", server.baseUrl() + "l.png"},
                            {"view_count", 0},
                            {"comment_count", 2},
                            {"source", QVariantMap{{"href", ""}, {"text", "个人相册"}}}};
    // An entry without its source is left out.
    QVariantMap broken = list.first().toMap();
    // A copy of the record for pid 3, so the missing source is all that sets it apart. If it were
    // kept, the grid would show four photos.
    broken.remove("source");
    list << broken;
    // The first request gets the list; the second, sent by the pull further down, finds the
    // connection closed.
    server.onPath("/api/photo.get", {StandInReply::json(json(list)), StandInReply::closeWithoutAnswer()});
    auto* grid = new AlbumsPersonDetailViewController();
    // Set before the grid is shown, since showing it sends the request that carries the album id.
    grid->aid = 21;
    auto* nav = show(grid);
    ASSERT_TRUE(server.waitForHandled("/api/photo.get", {}));
    EXPECT_EQ(server.requestsTo("/api/photo.get").first().field("aid"), "21");
    EXPECT_EQ(server.requestsTo("/api/photo.get").first().field("page"), "1");
    EXPECT_EQ(grid->title(), "个人相册");
    EXPECT_EQ(cellTexts(grid->gridView), (QStringList{"我的照片3", "我的照片2", "我的照片1"}));
    savePicture("albums_person_grid");

    // A failed refresh keeps the photos and says so.
    ASSERT_TRUE(grid->gridView->scrollView()->drag(QPoint(0, 90)));
    // The last argument asks for the second request; without it the one from opening the grid
    // would do.
    ASSERT_TRUE(server.waitForHandled("/api/photo.get", {}, 2));
    EXPECT_EQ(shortMessage(grid->view()), "通讯失败");
    EXPECT_EQ(grid->arrayList.size(), 3);

    // Brings the cells up to date after the failed refresh, before one of them is tapped.
    grid->gridView->layoutIfDirty();
    ASSERT_TRUE(grid->gridView->cells().at(0)->tap());
    PhotoViewController* photo = nullptr;
    // This grid pushes the photo screen onto its own stack, so the screen is looked for on top of
    // nav and not through presentedBy().
    ASSERT_TRUE(waitUntil([&] { return (photo = qobject_cast<PhotoViewController*>(nav->topViewController())); }));
    EXPECT_EQ(photo->photo_desc->text(), "图片描述:我的照片3");
    EXPECT_EQ(photo->source->text(), "来源:个人相册");
    EXPECT_EQ(photo->comment_count->text(), "评论数:2");
    EXPECT_EQ(photo->pid(), "3");
    EXPECT_EQ(photo->aid(), "21");
    ASSERT_TRUE(photo->navigationItem()->leftBarButtonItem()->tap());
    // The same back button that closed a presented photo screen in the terminal test has to pop a
    // pushed one here.
    EXPECT_TRUE(waitUntil([&] { return nav->topViewController() == grid; }));
}

TEST_F(TerminalAlbumStackTest, TheBrowserListsTheCommentsAndZoomsThePhoto)
{
    signInToCommunity();
    servePictures();
    // The community nests a whole user record in each comment. Its name field is what the row
    // shows in front of the text.
    const QVariantMap user{{"id", "5001"},
                           {"profile_url", ""},
                           {"sex", "男"},
                           {"clazz", QVariantList()},
                           {"type", 3},
                           {"province_add", "p"},
                           {"login_name", "limingjz"},
                           {"name", "李明家长"},
                           {"remote_id", "5001"},
                           {"nickname", "李明"},
                           {"tel", "1"},
                           {"dn", "1"}};
    const QVariantList comments{
        QVariantMap{{"comment_id", 2}, {"time", "2024-05-02"}, {"user", user}, {"text", "真好看 😀"}, {"source", ""}},
        QVariantMap{{"comment_id", 1}, {"time", "2024-05-01"}, {"user", user}, {"text", "+1"}, {"source", ""}}};
    server.onPath("/api/photo.getComments", StandInReply::json(json(comments)));
    auto* browser = new PhotoBrowserViewController();
    // The record is filled in before the browser is shown, because showing it loads the comments
    // by this pid.
    browser->entity.pid = "123";
    browser->entity.caption = "春游合影";
    browser->entity.url_large = server.baseUrl() + "l.png";
    show(browser);
    ASSERT_TRUE(server.waitForHandled("/api/photo.getComments", {}));
    EXPECT_EQ(server.requestsTo("/api/photo.getComments").first().field("photo_id"), "123");
    EXPECT_EQ(browser->title(), "春游合影");
    ASSERT_EQ(browser->commentTableView->numberOfRowsInSection(0), 2);
    EXPECT_EQ(browser->commentTableView->cellForRowAtIndexPath(plat::IndexPath::forRow(0, 0))->textLabel()->text(),
              "李明家长：真好看 😀");
    // The picture has to be there before the snapshot and the zoom, whose frame depends on its
    // proportions.
    ASSERT_TRUE(waitUntil([&] { return !browser->imageView->isLoading(); }));
    savePicture("albums_person_browser");

    // Where the picture lies in window coordinates, measured before the tap. The browser has to
    // have noted the same rectangle in oldFrame.
    const QRect page = QRect(browser->imageView->mapTo(window.get(), QPoint(0, 0)), browser->imageView->size());
    ASSERT_TRUE(browser->imageView->tap());
    ASSERT_NE(browser->zoomBackdrop, nullptr);
    // The enlarged picture is the view with tag 1 inside the backdrop.
    auto* zoomed = browser->zoomBackdrop->viewWithTag(1);
    ASSERT_NE(zoomed, nullptr);
    // The 640 by 480 picture shrinks to the width of 320 and so to a height of 240. In a height of
    // 568 that leaves (568 - 240) / 2 = 164 above it.
    EXPECT_EQ(plat::View::frameOf(zoomed), QRect(0, (568 - 240) / 2, 320, 240)) << "the screen's width, centred";
    savePicture("albums_person_browser_zoomed");
    ASSERT_TRUE(browser->zoomBackdrop->tap());
    EXPECT_EQ(browser->oldFrame, page);
    // The backdrop goes some time after the tap, and the pointer then reads as null.
    EXPECT_TRUE(waitUntil([&] { return browser->zoomBackdrop.isNull(); }));

    // A failed reload says so and keeps the comments.
    server.onPath("/api/photo.getComments", StandInReply::closeWithoutAnswer());
    // The closed connection registered just above now answers this path in place of the comment
    // list.
    browser->refreshCommentData();
    ASSERT_TRUE(server.waitForHandled("/api/photo.getComments", {}, 2));
    EXPECT_EQ(shortMessage(browser->view()), "加载评论失败");
    // The two comments from the first load are still held, so a reload must not clear the array
    // before its reply is in.
    EXPECT_EQ(browser->commentArray.size(), 2);
}

} // namespace
