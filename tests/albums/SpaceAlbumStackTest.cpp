// The space album stack's screens, each driven through its controls against
// a loopback terminal server: the album grid, the photo grid with its pages,
// the photo with its comment and report, the comment list, and the upload
// with its album chooser.
#include "SpaceStackTest.h"

#include "albums/QubPhotoBrowser.h"
#include "albums/space/AlbumComment_sqViewController.h"
#include "albums/space/AlbumDetail_sqViewController.h"
#include "albums/space/Album_sqViewController.h"
#include "albums/space/ChangeAlbum_sqViewController.h"
#include "albums/space/Photo_sqViewController.h"
#include "albums/space/SpaceScreens_sq.h"
#include "albums/space/UploadPic_sqViewController.h"

#include "platform/dispatch/DelayClock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RemoteImageView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

using testsupport::StandInReply;
using testsupport::takeAlert;
using testsupport::waitUntil;

namespace {

// The tests share state in two places: the defaults, where one screen leaves the ids and names the
// next one reads, and nav, which top() looks at. A test that opens a list screen scripts the
// server's replies first, because showing the screen already sends its first request.
class SpaceAlbumStackTest : public SpaceStackTest {
protected:
    // The key comes first here although setObject takes the value first, so a direct call must not
    // copy this order.
    static void keep(const QString& key, const QString& value) { plat::UserDefaults::standard().setObject(value, key); }
    static QString kept(const QString& key) { return plat::UserDefaults::standard().stringForKey(key); }

    // The grid's cells, laid out.
    static qsizetype cellCount(SpaceGridScreen_sq* screen)
    {
        screen->gridView->layoutIfDirty();
        return screen->gridView->numberOfCells();
    }
    // A pull-down of the grid.
    static bool pullDown(SpaceGridScreen_sq* screen)
    {
        plat::ScrollView* scroll = screen->gridView->scrollView();
        // The grid is put back at its top first, so the 90 point drag downwards begins there
        // wherever the last scroll left off. The result is the drag's own, which lets a test stop
        // when the gesture is not accepted.
        scroll->setContentOffset(QPoint(0, 0));
        return scroll->drag(QPoint(0, 90));
    }
    // Scrolls to the end of the grid and on past it: asks for more.
    static bool pullUp(SpaceGridScreen_sq* screen)
    {
        screen->gridView->layoutIfDirty();
        plat::ScrollView* scroll = screen->gridView->scrollView();
        // The end offset is the content height less the visible height. A short grid would make it
        // negative: content of 200 in a view of 400 gives -200, which the lower bound turns into
        // 0.
        scroll->setContentOffset(QPoint(0, std::max(0, scroll->contentSize().height() - scroll->height())));
        return scroll->drag(QPoint(0, -90), true);
    }
    // The photo ids the grid shows, in order.
    static QStringList pids(AlbumDetail_sqViewController* grid)
    {
        // Taken from the grid's data and not from its cells, so a repeated or misplaced photo
        // shows up even where the cell count is right.
        QStringList list;
        for (const AlbumDetailInfo_sq& photo : grid->tablist)
            list << photo.pid;
        return list;
    }
    // Gives null both before nav is set and while a screen of another class is on top, so a test
    // can poll it until the expected screen arrives.
    template <typename Screen>
    Screen* top()
    {
        return nav ? qobject_cast<Screen*>(nav->topViewController()) : nullptr;
    }
    // Opens the photo grid of album 1 ("春游 🌸"), its first page loaded.
    AlbumDetail_sqViewController* openPhotoGrid()
    {
        // The photo grid is handed no album: it takes the id for its request and the name for its
        // title from these two keys, so both are kept before it is created.
        keep("aid", "1");
        keep("aidname", "春游 🌸");
        auto* grid = new AlbumDetail_sqViewController();
        nav = appsupport::showInNavigation(*window, grid);
        // EXPECT and not ASSERT, since a fatal assertion returns without a value and cannot stand
        // in a function that returns the grid. The caller must have scripted "getalbumsdetail"
        // before this point.
        EXPECT_TRUE(server.waitForCommandHandled("getalbumsdetail"));
        return grid;
    }

    // Null until a test shows its first screen, and set again whenever a test puts another root
    // screen in the window.
    plat::NavigationController* nav = nullptr;
};

// Follows one album from the list to its photos and back. The id and the name travel between the
// two screens through the defaults, so both the kept values and the request that follows are
// checked.
TEST_F(SpaceAlbumStackTest, TheAlbumGridListsTheClassAlbumsAndOpensOneThroughTheDefaults)
{
    const QStringList names{"春游", "运动会 🏃", "手工课", "一个名字很长很长很长很长的相册", "毕业照", "元旦", "六一"};
    server.onCommand("getalbums", listReply(albums(names)));
    server.onCommand("getalbumsdetail", listReply(photos(3, 1)));
    servePictures("c", 7);
    auto* grid = new Album_sqViewController();
    nav = appsupport::showInNavigation(*window, grid);
    ASSERT_TRUE(server.waitForCommandHandled("getalbums"));

    const testsupport::StandInRequest request = server.requestsOf("getalbums").first();
    // The whole list is compared, so an added field, a missing one or another order fails the
    // test.
    EXPECT_EQ(request.fieldNames(), (QStringList{"clazz_id", "commandtype", "extend", "msgid", "origin", "page_size"}));
    EXPECT_EQ(request.field("page_size"), "15");
    EXPECT_EQ(request.field("msgid"), "0");
    EXPECT_EQ(grid->title(), "相册");
    EXPECT_EQ(cellCount(grid), 7);
    EXPECT_EQ(grid->gridView->numberOfColumns(), 3u);
    // The row count is not that of the filled rows: seven albums in three columns need three rows,
    // yet the grid gives five. Five rows of three make 15 places, as many as the page size asked
    // for, so the seven fit on one page.
    EXPECT_EQ(grid->gridView->numberOfRows(), 5u);
    EXPECT_EQ(grid->gridView->numberOfPages(), 1u);
    ASSERT_TRUE(testsupport::waitForIdle());
    EXPECT_TRUE(savePicture("space_album_grid"));

    // The third album: its id and name go to the defaults, then its photos open.
    ASSERT_TRUE(grid->gridView->cells().at(2)->tap());
    // The new screen is awaited, not read straight after the tap, because it need not be on top
    // yet when tap() returns.
    ASSERT_TRUE(waitUntil([&] { return top<AlbumDetail_sqViewController>() != nullptr; }));
    EXPECT_EQ(kept("aid"), "3");
    EXPECT_EQ(kept("aidname"), "手工课");
    ASSERT_TRUE(server.waitForCommandHandled("getalbumsdetail"));
    const testsupport::StandInRequest detail = server.requestsOf("getalbumsdetail").first();
    EXPECT_EQ(detail.field("aid"), "3");
    EXPECT_EQ(detail.field("pids"), "");
    EXPECT_EQ(detail.field("page_size"), "15");
    EXPECT_EQ(top<AlbumDetail_sqViewController>()->title(), "手工课");

    // Back on the grid, "刷新" asks again each time it is tapped.
    ASSERT_TRUE(top<AlbumDetail_sqViewController>()->navigationItem()->leftBarButtonItem()->tap());
    // The comparison is with the very grid that was opened first, so a fresh album screen in its
    // place would not pass.
    ASSERT_TRUE(waitUntil([&] { return top<Album_sqViewController>() == grid; }));
    // Two taps follow each other with no wait between them, and both must send: with the opening
    // request that makes three. A pull behaves differently and is dropped while another one's
    // request is in flight.
    ASSERT_TRUE(grid->navigationItem()->rightBarButtonItem()->tap());
    ASSERT_TRUE(grid->navigationItem()->rightBarButtonItem()->tap());
    EXPECT_TRUE(server.waitForCommandHandled("getalbums", 3));
}

// Walks one grid through four replies in turn: a good list, a refusal, a failed transfer and an
// empty list. The first two albums must outlive the refusal and the failure, while the empty but
// accepted list clears them.
TEST_F(SpaceAlbumStackTest, ARefusedOrFailedListKeepsWhatIsShownAndEndsThePull)
{
    // The replies are used in order, one for each request. A first argument of {} with result 0 is
    // a refusal with its reason; {} alone is an accepted list with nothing in it; the held one
    // waits for releaseHeld().
    server.onCommand("getalbums",
                     {listReply(albums({"春游", "秋游"})), listReply({}, 0, "班级不存在"),
                      StandInReply::text("<html>busy</html>", "text/html", 503), listReply({}).heldBack()});
    auto* grid = new Album_sqViewController();
    nav = appsupport::showInNavigation(*window, grid);
    ASSERT_TRUE(server.waitForCommandHandled("getalbums"));
    ASSERT_EQ(cellCount(grid), 2);

    // The service refuses: its reason shows and the list stays.
    ASSERT_TRUE(pullDown(grid));
    // The counts given to these waits run on from the start of the test: 2 means the opening
    // request and this first pull.
    ASSERT_TRUE(server.waitForCommandHandled("getalbums", 2));
    EXPECT_EQ(takeAlert(), "获取数据失败|班级不存在|确定");
    EXPECT_EQ(cellCount(grid), 2);
    EXPECT_FALSE(grid->gridView->isRefresh()) << "the grid may be pulled again";
    EXPECT_FALSE(grid->upload);

    // The server is busy.
    ASSERT_TRUE(pullDown(grid));
    ASSERT_TRUE(server.waitForCommandHandled("getalbums", 3));
    // A transfer that fails gives a short message in the view, whereas a refusal gives an alert
    // that has to be confirmed.
    EXPECT_EQ(shortMessage(grid->view()), "通讯失败");
    EXPECT_EQ(cellCount(grid), 2);
    EXPECT_FALSE(grid->gridView->isRefresh());

    // A pull while a pull's request is in flight sends nothing; an empty
    // class says so.
    ASSERT_TRUE(pullDown(grid));
    // Waits for the request to arrive, not for its reply, which is still held. That keeps the pull
    // open, so the direct call to RefreshGrid() below surely falls inside it.
    ASSERT_TRUE(server.waitForRequests(4));
    grid->RefreshGrid();
    server.releaseHeld();
    ASSERT_TRUE(server.waitForCommandHandled("getalbums", 4));
    // Counted after the fourth reply has been handled, so a request wrongly sent by RefreshGrid()
    // would make this five.
    EXPECT_EQ(server.requestsOf("getalbums").size(), 4);
    EXPECT_EQ(cellCount(grid), 0);
    EXPECT_EQ(shortMessage(grid->view()), "此班级暂无相册");
    EXPECT_EQ(takeAlert(), "<none>");
}

TEST_F(SpaceAlbumStackTest, ThePhotoGridPagesOnWithoutShowingAPhotoTwice)
{
    // The service answers every page from the newest photo: a later page
    // holds the earlier ones again.
    server.onCommand("getalbumsdetail", {listReply(photos(40, 26)), listReply(photos(40, 11)), listReply(photos(40, 1)),
                                         listReply(photos(40, 1)), listReply(photos(40, 26)).heldBack()});
    servePictures("t", 40);
    AlbumDetail_sqViewController* grid = openPhotoGrid();
    EXPECT_EQ(grid->title(), "春游 🌸");
    EXPECT_EQ(cellCount(grid), 15);
    ASSERT_TRUE(testsupport::waitForIdle());
    EXPECT_TRUE(savePicture("space_photo_grid"));

    const QStringList sizes{"30", "45", "60"};
    for (int i = 0; i < sizes.size(); ++i) {
        // Request i + 2 is awaited because the opening one counts as the first. For i = 0 that is
        // the second request, found at index 1, with a page size of 2 × 15 = 30.
        ASSERT_TRUE(pullUp(grid));
        ASSERT_TRUE(server.waitForCommandHandled("getalbumsdetail", i + 2));
        EXPECT_EQ(server.requestsOf("getalbumsdetail").at(i + 1).field("page_size"), sizes.at(i));
    }
    // Newest first, from 40 down to 1, each id once. A count of 40 alone would not show a
    // duplicate that hides a missing photo.
    QStringList expected;
    for (int pid = 40; pid >= 1; --pid)
        expected << QString::number(pid);
    EXPECT_EQ(pids(grid), expected);
    EXPECT_EQ(cellCount(grid), 40);
    EXPECT_EQ(shortMessage(grid->view()), "已没有更多数据");
    // The page number moves up when a page brings something new: 1 after opening, then 2 and 3.
    // The fourth page adds nothing, so the number stays at 3 and the next pull asks for 60 photos
    // again.
    EXPECT_EQ(grid->list_page, 3) << "a page that brought nothing new is asked again next time";

    // A refresh in flight: the grid asking for more sends nothing.
    ASSERT_TRUE(pullDown(grid));
    // The refresh has reached the server but its reply is held, so the request for more made next
    // meets a refresh still under way.
    ASSERT_TRUE(server.waitForRequests(5));
    grid->loadMoreForGrid();
    server.releaseHeld();
    ASSERT_TRUE(server.waitForCommandHandled("getalbumsdetail", 5));
    EXPECT_EQ(server.requestsOf("getalbumsdetail").size(), 5);
    EXPECT_EQ(server.requestsOf("getalbumsdetail").at(4).field("page_size"), "15");
    // An accepted refresh replaces the list instead of merging into it: the 40 photos give way to
    // the 15 of the first page, and the page number goes back to 1.
    EXPECT_EQ(cellCount(grid), 15);
    EXPECT_FALSE(grid->gridView->isRefresh());

    // A refused next page: its reason shows; the photos and the page stay.
    server.onCommand("getalbumsdetail", listReply({}, 0, "相册不存在"));
    ASSERT_TRUE(pullUp(grid));
    ASSERT_TRUE(server.waitForCommandHandled("getalbumsdetail", 6));
    EXPECT_EQ(server.requestsOf("getalbumsdetail").at(5).field("page_size"), "30");
    EXPECT_EQ(takeAlert(), "获取数据失败|相册不存在|确定");
    EXPECT_EQ(cellCount(grid), 15);
    // Had the refused page been counted, the next pull would ask for 45 and pass over a size that
    // was never delivered.
    EXPECT_EQ(grid->list_page, 1);
    EXPECT_FALSE(grid->upload);
}

// Stays on one photo and goes through all its controls. The order matters: the refused blank
// comment leaves its text in the field, and the gallery must be popped before the photo's own bar
// button can be used.
TEST_F(SpaceAlbumStackTest, APhotoShowsItsCaptionTakesACommentAndIsReported)
{
    server.onCommand("getalbumsdetail", listReply(photos(9001, 9000)));
    // The first comment is accepted and the second refused, to compare what happens to the typed
    // text in both cases.
    server.onCommand("addalbumcomment", {StandInReply::json(R"({"result":1,"desc":"评论成功"})"),
                                         StandInReply::json(R"({"result":0,"desc":"评论失败"})")});
    server.onCommand("feedback", StandInReply::json(R"({"result":1})"));
    server.onPath("/p/9001.png", StandInReply::text(picture(QColor(70, 130, 180), QSize(480, 360)), "image/png"));
    AlbumDetail_sqViewController* grid = openPhotoGrid();
    ASSERT_TRUE(grid->gridView->cells().at(0)->tap());
    ASSERT_TRUE(waitUntil([&] { return top<Photo_sqViewController>() != nullptr; }));
    Photo_sqViewController* photo = top<Photo_sqViewController>();
    // The comment screen opened later reads the photo's id from the defaults, so the grid has to
    // keep it when a cell is tapped.
    EXPECT_EQ(kept("pid"), "9001");
    EXPECT_EQ(photo->title(), "查看相片");
    EXPECT_EQ(photo->photo_desc->text(), "图片描述:第9001张");
    EXPECT_EQ(photo->source->text(), "") << "a reply never fills the source";
    EXPECT_EQ(photo->comment_count->text(), "评论数:1");
    EXPECT_EQ(photo->photo->frame(), QRect(10, 100, 300, 240));
    // The picture comes from the server after the screen is up; waiting here keeps a half-loaded
    // view out of the picture saved below.
    ASSERT_TRUE(waitUntil([&] { return !photo->photo->isLoading(); }));

    // A comment of blanks and tabs is not sent.
    photo->comment->typeText(" \t ");
    ASSERT_TRUE(plat::Keyboard::isVisible());
    EXPECT_FALSE(plat::isViewHidden(photo->commentBar)) << "the send bar stands above the keyboard";
    ASSERT_TRUE(photo->sendButton->tap());
    EXPECT_EQ(takeAlert(), "提示|内容不能为空|确定");
    // The check comes before anything is sent, so the server must not have seen the command at
    // all.
    EXPECT_TRUE(server.requestsOf("addalbumcomment").isEmpty());

    // A comment goes out as typed; an accepted one clears the field.
    photo->comment->setText(QString());
    photo->comment->typeText(" 好看 & +1 😀");
    EXPECT_TRUE(savePicture("space_photo_detail"));
    ASSERT_TRUE(photo->sendButton->tap());
    ASSERT_TRUE(server.waitForCommandHandled("addalbumcomment"));
    const testsupport::StandInRequest sent = server.requestsOf("addalbumcomment").first();
    // The leading blank arrives too: blanks are disregarded when deciding whether a comment is
    // empty, but the text sent is not trimmed. The "&", the "+" and the emoji would be the first
    // to suffer from missing escaping.
    EXPECT_EQ(sent.field("content"), " 好看 & +1 😀");
    EXPECT_EQ(sent.field("photo_id"), "9001");
    EXPECT_EQ(photo->comment->text(), "");
    EXPECT_EQ(shortMessage(photo->view()), "发表评论成功！");
    EXPECT_FALSE(plat::Keyboard::isVisible());
    photo->comment->typeText("再来一条");
    ASSERT_TRUE(photo->sendButton->tap());
    ASSERT_TRUE(server.waitForCommandHandled("addalbumcomment", 2));
    // The alert has its own wording and does not pass on the reply's "评论失败", unlike a refused
    // list, which shows the service's reason. The text stays in the field so that it can be sent
    // again.
    EXPECT_EQ(takeAlert(), "发送|发送失败|确定");
    EXPECT_EQ(photo->comment->text(), "再来一条");

    ASSERT_TRUE(photo->reportButton->tap());
    ASSERT_TRUE(server.waitForCommandHandled("feedback"));
    // The content is a fixed prefix for the kind of thing reported followed by its id. The comment
    // list uses "photoComment:" in the same way.
    EXPECT_EQ(server.requestsOf("feedback").first().field("content"), "photoDetail:9001");
    EXPECT_EQ(shortMessage(photo->view()), "举报成功");

    // The photo full screen, then the comments.
    ASSERT_TRUE(photo->photo->tap());
    auto* gallery = top<QubPhotoBrowser>();
    ASSERT_NE(gallery, nullptr);
    ASSERT_EQ(gallery->photos().size(), 1);
    EXPECT_EQ(gallery->photos().first()->url, QUrl(server.baseUrl() + "p/9001.png"));
    // Popped without animation so that the photo screen is on top again at once, before its bar
    // button is tapped.
    nav->popViewControllerAnimated(false);
    ASSERT_TRUE(photo->navigationItem()->rightBarButtonItem()->tap());
    EXPECT_NE(top<AlbumComment_sqViewController>(), nullptr);
}

// Two rules on text: which captions give a line at all, and how a comment is cut at 50. Length is
// counted in UTF-16 units, so an emoji such as 😀 counts as two.
TEST_F(SpaceAlbumStackTest, TheCaptionLineAndTheFiftyCharacterLimit)
{
    window->makeKeyAndVisible();
    // Blanks and line breaks at both ends are removed before the prefix is added. When nothing is
    // left, or the caption is the text "(null)", the line is empty and the prefix is left out as
    // well.
    const QList<std::pair<QString, QString>> captions{
        {" \n 合影 \n", "图片描述:合影"}, {" \n\t ", ""}, {"", ""}, {"(null)", ""}};
    for (const auto& [caption, shown] : captions) {
        // The record reaches the screen through a notification, so the screen has to exist before
        // the post. It is shown afterwards, and its caption line is then read.
        auto* photo = new Photo_sqViewController();
        AlbumDetailInfo_sq record;
        record.pid = "1";
        record.caption = caption;
        plat::NotificationCenter::defaultCenter().postNotificationName(
            AlbumDetail_sqViewController::ShowPhotoNotification, QVariant::fromValue(record));
        nav = appsupport::showInNavigation(*window, photo);
        EXPECT_EQ(photo->photo_desc->text(), shown) << caption.toStdString();
    }

    // The screen of the last round is still on top and serves for the limit checks.
    Photo_sqViewController* photo = top<Photo_sqViewController>();
    // Pasting 60 characters keeps the first 50, once.
    photo->comment->paste(QString(60, QChar(u'好')));
    EXPECT_EQ(photo->comment->text(), QString(50, QChar(u'好')));
    EXPECT_EQ(takeAlert(), "|超过最大50字数不能输入了|Ok");
    // An emoji across the limit is left out whole, never cut in half.
    photo->comment->setText(QString(49, QChar(u'好')));
    // 49 units leave room for one more, but the first emoji needs two: 49 + 2 = 51. It is dropped
    // whole along with the second one, and the free unit stays unused.
    photo->comment->paste("😀😀");
    EXPECT_EQ(photo->comment->text(), QString(49, QChar(u'好')));
    EXPECT_EQ(takeAlert(), "|超过最大50字数不能输入了|Ok");
    // The same emoji after 48 units makes exactly 50, which is allowed and raises no alert.
    photo->comment->setText(QString(48, QChar(u'好')));
    photo->comment->typeText("😀");
    EXPECT_EQ(photo->comment->text(), QString(48, QChar(u'好')) + "😀");
    EXPECT_EQ(takeAlert(), "<none>");
}

// Unlike the photo grid, this list passes on the id of its last comment as well as a growing page
// size. The five scripted replies cover the first page, an overlapping page, an empty one, a
// refresh and a refusal.
TEST_F(SpaceAlbumStackTest, TheCommentListPagesAfterTheLastCommentAndReportsARow)
{
    // The screen is given neither the photo nor the album, so both ids must be in the defaults
    // before it is shown.
    keep("pid", "40");
    keep("aid", "1");
    // The second page overlaps the first by one comment.
    server.onCommand("getalbumcomment", {listReply(comments(115, 101)), listReply(comments(101, 88)), listReply({}),
                                         listReply(comments(115, 101)), listReply({}, 0, "照片不存在")});
    server.onCommand("feedback", StandInReply::json(R"({"result":0})"));
    auto* list = new AlbumComment_sqViewController();
    nav = appsupport::showInNavigation(*window, list);
    ASSERT_TRUE(server.waitForCommandHandled("getalbumcomment"));
    const testsupport::StandInRequest first = server.requestsOf("getalbumcomment").first();
    EXPECT_EQ(first.fieldNames(),
              (QStringList{"aid", "commandtype", "extend", "msgid", "origin", "page_size", "photo_id"}));
    EXPECT_EQ(first.field("msgid"), "0");
    EXPECT_EQ(first.field("page_size"), "15");
    EXPECT_EQ(first.field("photo_id"), "40");
    EXPECT_EQ(first.field("aid"), "1");
    plat::TableView* table = list->tableView();
    EXPECT_EQ(list->title(), "照片评论");
    // 15 comments and the load-more row, which is row 15 because rows count from 0.
    ASSERT_EQ(table->numberOfRowsInSection(0), 16);
    ASSERT_TRUE(testsupport::waitForIdle());
    EXPECT_TRUE(savePicture("space_comment_list"));
    // The row is scrolled in and laid out before its cell is fetched, and the cell is checked for
    // null before its label is read.
    table->scrollToRowAtIndexPath(plat::IndexPath::forRow(15, 0), plat::TableViewScrollPosition::Bottom, false);
    table->layoutIfNeeded();
    ASSERT_NE(table->cellForRowAtIndexPath(plat::IndexPath::forRow(15, 0)), nullptr);
    EXPECT_EQ(table->cellForRowAtIndexPath(plat::IndexPath::forRow(15, 0))->textLabel()->text(), "点击加载更多");
    EXPECT_TRUE(savePicture("space_comment_list_end"));

    // More after the 15th comment; the repeated one shows once.
    ASSERT_TRUE(table->tapRowAtIndexPath(plat::IndexPath::forRow(15, 0)));
    ASSERT_TRUE(server.waitForCommandHandled("getalbumcomment", 2));
    // 101 is the id of the last comment shown, and the page size is that of page 2. Both change
    // from one request to the next.
    EXPECT_EQ(server.requestsOf("getalbumcomment").at(1).field("msgid"), "101");
    EXPECT_EQ(server.requestsOf("getalbumcomment").at(1).field("page_size"), "30");
    // 15 comments are there and 14 arrive, of which number 101 is known already: 15 + 14 - 1 = 28.
    EXPECT_EQ(list->tablist.size(), 28);
    EXPECT_EQ(list->tablist.last().m_strCommentId, "88");
    // The short message stays until the test clock moves: on a slow run it
    // would otherwise be gone before it is read.
    plat::DelayClock::setManual(true);
    // With 28 comments in rows 0 to 27, the load-more row is now row 28.
    ASSERT_TRUE(table->tapRowAtIndexPath(plat::IndexPath::forRow(28, 0)));
    ASSERT_TRUE(server.waitForCommandHandled("getalbumcomment", 3));
    EXPECT_EQ(server.requestsOf("getalbumcomment").at(2).field("msgid"), "88");
    EXPECT_EQ(server.requestsOf("getalbumcomment").at(2).field("page_size"), "45");
    EXPECT_EQ(shortMessage(list->view()), "已没有更多数据");
    plat::DelayClock::setManual(false);
    EXPECT_EQ(table->numberOfRowsInSection(0), 28) << "the load-more row goes";

    // A report of the third row names its comment.
    table->scrollToRowAtIndexPath(plat::IndexPath::forRow(2, 0), plat::TableViewScrollPosition::Top, false);
    table->layoutIfNeeded();
    plat::TableViewCell* cell = table->cellForRowAtIndexPath(plat::IndexPath::forRow(2, 0));
    ASSERT_NE(cell, nullptr);
    auto* row = cell->contentView()->findChild<FamilySchoolCell*>();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->titleText(), "李明家长");
    ASSERT_TRUE(row->reportButton()->tap());
    ASSERT_TRUE(server.waitForCommandHandled("feedback"));
    EXPECT_EQ(server.requestsOf("feedback").first().field("content"), "photoComment:113");
    // A refused report gives a short message and no reason; the scripted reply carries a result
    // and nothing else.
    EXPECT_EQ(shortMessage(list->view()), "举报失败");

    // A refresh starts again from the first page, with the load-more row.
    list->startLoading();
    ASSERT_TRUE(server.waitForCommandHandled("getalbumcomment", 4));
    EXPECT_EQ(server.requestsOf("getalbumcomment").at(3).field("msgid"), "0");
    EXPECT_EQ(server.requestsOf("getalbumcomment").at(3).field("page_size"), "15");
    EXPECT_EQ(table->numberOfRowsInSection(0), 16);
    EXPECT_FALSE(list->isLoading());
    // A refusal keeps the list.
    list->startLoading();
    ASSERT_TRUE(server.waitForCommandHandled("getalbumcomment", 5));
    EXPECT_EQ(takeAlert(), "获取数据失败|照片不存在|确定");
    EXPECT_EQ(table->numberOfRowsInSection(0), 16);
    EXPECT_FALSE(list->isLoading());
}

// Three levels of screens are open at the deepest point: the photo grid presents the upload, which
// presents the chooser. The chosen album goes back through the defaults, and the grid picks it up
// when it loads again.
TEST_F(SpaceAlbumStackTest, AnUploadGoesToTheAlbumChosenInTheChooser)
{
    keep("classname", "三年级(2)班");
    server.onCommand("getalbumsdetail", listReply(photos(3, 1)));
    server.onCommand("getalbums", listReply(albums({"春游", "运动会 🏃", "手工课"})));
    server.onCommand("send_photo", {StandInReply::json(R"({"result":0,"desc":"相册不存在"})"),
                                    StandInReply::json(R"({"result":1,"desc":"上传成功"})")});
    servePictures("c", 3);
    AlbumDetail_sqViewController* grid = openPhotoGrid();
    // The name is emptied after the grid has loaded, while the id 1 stays kept. That is enough for
    // the upload screen to treat the album as not chosen.
    keep("aidname", "");

    const QString file = homePath() + "/pick.png";
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(QColor(240, 170, 190));
    ASSERT_TRUE(image.save(file));
    // A function that returns the prepared file takes the place of the file dialog, which would
    // otherwise wait for a user. It is taken out again once the upload screen is up, so it does
    // not reach later tests.
    plat::ImagePickerController::setFileChooser([file](QWidget*) { return file; });
    ASSERT_TRUE(grid->navigationItem()->rightBarButtonItem()->tap());
    plat::ActionSheet* sheet = plat::ActionSheet::current();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), "上传图片");
    // No camera here.
    ASSERT_TRUE(sheet->clickButtonAtIndex(sheet->firstOtherButtonIndex()));
    EXPECT_EQ(takeAlert(), "提示|当前设备不支持此功能|确定");
    ASSERT_TRUE(grid->navigationItem()->rightBarButtonItem()->tap());
    sheet = plat::ActionSheet::current();
    // The second of the other buttons picks from the files; the first one, tapped above, is the
    // camera.
    ASSERT_TRUE(sheet->clickButtonAtIndex(sheet->firstOtherButtonIndex() + 1));
    UploadPic_sqViewController* upload = nullptr;
    // The upload is presented in a navigation stack of its own and not pushed on nav, so top()
    // would not find it. The condition also stores the screen it finds for the steps that follow.
    ASSERT_TRUE(waitUntil([&] {
        auto* stack = qobject_cast<plat::NavigationController*>(grid->presentedViewController());
        upload = stack ? qobject_cast<UploadPic_sqViewController*>(stack->topViewController()) : nullptr;
        return upload != nullptr;
    }));
    plat::ImagePickerController::setFileChooser({});
    EXPECT_EQ(upload->img.size(), QSize(400, 300));
    EXPECT_EQ(upload->title(), "上传照片");

    // No album yet: the line says so in red, and "上传" only tells.
    EXPECT_EQ(upload->albumName->text(), "未选择上传相册");
    EXPECT_EQ(upload->albumName->textColor(), QColor(Qt::red));
    ASSERT_TRUE(upload->navigationItem()->rightBarButtonItem()->tap());
    EXPECT_EQ(takeAlert(), "提示|请选择相册，上传相册不能为空。|确定");
    EXPECT_TRUE(server.requestsOf("send_photo").isEmpty());

    // The chooser: "返回" keeps the album; a cover chooses it.
    ASSERT_TRUE(upload->changeAlbumButton->tap());
    auto* chooserStack = qobject_cast<plat::NavigationController*>(upload->presentedViewController());
    ASSERT_NE(chooserStack, nullptr);
    auto* chooser = qobject_cast<ChangeAlbum_sqViewController*>(chooserStack->topViewController());
    ASSERT_NE(chooser, nullptr);
    ASSERT_TRUE(server.waitForCommandHandled("getalbums"));
    EXPECT_EQ(chooser->title(), "三年级(2)班相册");
    EXPECT_EQ(cellCount(chooser), 3);
    ASSERT_TRUE(testsupport::waitForIdle());
    EXPECT_TRUE(savePicture("space_album_chooser"));
    ASSERT_TRUE(chooser->navigationItem()->rightBarButtonItem()->tap());
    ASSERT_TRUE(pullDown(chooser));
    ASSERT_TRUE(server.waitForCommandHandled("getalbums", 2));
    // One request from opening the chooser and one from the pull make two, so the tap on the bar
    // button before the pull sent none.
    EXPECT_EQ(server.requestsOf("getalbums").size(), 2) << "the refresh button only redraws";
    EXPECT_EQ(cellCount(chooser), 3);
    EXPECT_FALSE(chooser->gridView->isRefresh()) << "the pull ends with its reply";
    ASSERT_TRUE(chooser->gridView->cells().at(1)->tap());
    ASSERT_TRUE(waitUntil([&] { return upload->presentedViewController() == nullptr; }));
    // The choice takes effect at once: the id is kept and the line turns black with the new name,
    // before anything is uploaded.
    EXPECT_EQ(kept("aid"), "2");
    EXPECT_EQ(upload->albumName->text(), "运动会 🏃");
    EXPECT_EQ(upload->albumName->textColor(), QColor(Qt::black));

    // A caption of at most 30 characters.
    upload->picDesc->typeText(QString(30, QChar(u'春')));
    upload->picDesc->typeText("x");
    EXPECT_EQ(takeAlert(), "|超过最大30字数不能输入了|Ok");
    // An emoji across the limit is left out whole, never cut in half.
    upload->picDesc->setText(QString(29, QChar(u'春')));
    upload->picDesc->typeText("🌸");
    EXPECT_EQ(upload->picDesc->text(), QString(29, QChar(u'春')));
    EXPECT_EQ(takeAlert(), "|超过最大30字数不能输入了|Ok");
    upload->picDesc->setText("春游合影 🌸 & 100%");
    EXPECT_TRUE(savePicture("space_upload"));

    // Refused: the screen stays; then accepted: the grid starts again.
    ASSERT_TRUE(upload->navigationItem()->rightBarButtonItem()->tap());
    ASSERT_TRUE(server.waitForCommandHandled("send_photo"));
    EXPECT_EQ(shortMessage(upload->view()), "上传失败");
    ASSERT_NE(grid->presentedViewController(), nullptr);
    // Counted just before the accepted upload, so the wait below is for one list request more than
    // there were, however many came before.
    const int lists = int(server.requestsOf("getalbumsdetail").size());
    ASSERT_TRUE(upload->navigationItem()->rightBarButtonItem()->tap());
    ASSERT_TRUE(server.waitForCommandHandled("send_photo", 2));
    // The second attempt is at index 1. Nothing was typed or chosen again after the refusal, so
    // the caption and the album it carries were kept by the screen.
    const testsupport::StandInRequest sent = server.requestsOf("send_photo").at(1);
    EXPECT_EQ(sent.field("aid"), "2");
    EXPECT_EQ(sent.field("caption"), "春游合影 🌸 & 100%");
    // The picture is the last part of the request, behind the text fields, and it decodes to the
    // size that was picked.
    ASSERT_EQ(sent.parts.last().name, "fileupload");
    EXPECT_EQ(sent.parts.last().fileName, "upload.jpg");
    EXPECT_EQ(QImage::fromData(sent.parts.last().data).size(), QSize(400, 300));
    ASSERT_TRUE(waitUntil([&] { return grid->presentedViewController() == nullptr; }));
    // The grid was opened for album 1 and now asks for album 2, so it reads the kept id anew when
    // it reloads, and it starts from page 1.
    ASSERT_TRUE(server.waitForCommandHandled("getalbumsdetail", lists + 1));
    EXPECT_EQ(server.requestsOf("getalbumsdetail").last().field("page_size"), "15");
    EXPECT_EQ(server.requestsOf("getalbumsdetail").last().field("aid"), "2") << "the album chosen last";
}

TEST_F(SpaceAlbumStackTest, ShowNotifitionPresentsAnEmptyScreenOnlyWhileAScreenIsVisible)
{
    server.onCommand("getalbums", listReply(albums({"春游"})));
    server.onCommand("getalbumsdetail", listReply(photos(2, 1)));
    auto* grid = new Album_sqViewController();
    nav = appsupport::showInNavigation(*window, grid);
    ASSERT_TRUE(server.waitForCommandHandled("getalbums"));
    ASSERT_TRUE(grid->gridView->cells().at(0)->tap());
    ASSERT_TRUE(waitUntil([&] { return top<AlbumDetail_sqViewController>() != nullptr; }));
    // The photo grid covers the album grid, so it is the visible screen that has to answer the
    // post.
    auto* photos = top<AlbumDetail_sqViewController>();

    plat::NotificationCenter::defaultCenter().postNotificationName(SpaceScreens_sq::ShowNotifition);
    // Read straight after the post with no wait, so the screen must be presented before
    // postNotificationName() returns.
    auto* shown = qobject_cast<plat::NavigationController*>(photos->presentedViewController());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->viewControllers().size(), 1);
}

} // namespace
