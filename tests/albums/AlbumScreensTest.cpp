#include "AlbumsTest.h"
#include "tests/support/ExifJpeg.h"

#include "albums/AlbumFolderChooseView.h"
#include "albums/AlbumsClassDetailViewController.h"
#include "albums/AlbumsClassViewController.h"
#include "albums/PhotoCommentListViewController.h"
#include "albums/QubPhotoBrowser.h"
#include "albums/QubPhotoToolbar.h"
#include "albums/UploadImageViewController.h"
#include "albums/YeltGridViewDefaultCell.h"
#include "albums/xiangceTableViewCell.h"
#include "app/screens/LoadFailureNotice.h"
#include "emoji/FaceButton.h"

#include "im/MessageTableViewCell.h"
#include "services/CommunityClient.h"

#include "platform/foundation/Values.h"

#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/PhotoAlbum.h"
#include "platform/ui/PinchGestureRecognizer.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/RemoteImageView.h"
#include "platform/ui/TableViewCell.h"
#include "tests/support/CostWatch.h"
#include "tests/support/HostileJpegs.h"
#include "tests/support/PicturesOfSize.h"
#include "tests/support/QuarterPicture.h"
#include "tests/support/Waits.h"
#include "tests/support/WindowClicks.h"

#include <QApplication>
#include <QCryptographicHash>

#include <algorithm>
#include <cstdio>

using testsupport::StandInReply;

namespace {

// Helpers build on each other: openGrid() scripts the photos, shows the grid and fills `nav`, and
// openBrowser() then reads `nav` to find the screen its tap pushed. Calling openBrowser() before
// `nav` is set would dereference null.
class AlbumScreensTest : public AlbumsTest {
protected:
    // Two albums of the class: the teacher's own and a colleague's.
    // Album 7, the teacher's "春游", holding `size` photos.
    static QVariantMap springOutingAlbum(int size)
    {
        // The uid equals the signed-in user's id, 4711, which makes this the user's own album: the
        // list opens it with type 1 and the chooser keeps it.
        return {{"aid", 7},
                {"uid", "4711"},
                {"name", "春游"},
                {"username", "王老师"},
                {"nickname", "王"},
                {"userimage", ""},
                {"create_time", "2024-04-01"},
                {"size", size}};
    }
    // Row order matters to the tests, which tap by position: the user's own album 7 is row 0, and
    // album 8 of user 4800, with a long name and an emoji, is row 1.
    void scriptAlbums()
    {
        const QVariantList albums{
            springOutingAlbum(3),
            QVariantMap{{"aid", 8},
                        {"uid", "4800"},
                        {"name", "运动会 🏃 一个很长很长很长的相册名字"},
                        {"username", "李老师"},
                        {"nickname", "李"},
                        {"userimage", ""},
                        {"create_time", "2024-04-02"},
                        {"size", 12}},
        };
        server.onCommand("getalbums", StandInReply::json(json(QVariantMap{{"result", 1}, {"msglist", albums}})));
    }
    // Photos go out newest first, so a cell's pid is count minus its index: with five photos cell
    // 0 is pid 5 and cell 2 is pid 3. Odd pids carry a caption, even ones an empty one.
    void scriptPhotos(int count, const QString& uid = "4711")
    {
        QVariantList photos;
        for (int pid = count; pid >= 1; --pid)
            photos << photoEntry(pid, pid % 2 ? QString("第%1张 合影").arg(pid) : QString(), uid);
        server.onCommand("getalbumsdetail", StandInReply::json(json(QVariantMap{{"result", 1}, {"msglist", photos}})));
        servePictures(count);
    }

    // The album grid of album 7, its photos loaded.
    AlbumsClassDetailViewController* openGrid(quint64 type = 1, int photos = 5)
    {
        // Scripted before the grid is shown, because showing it starts the load. A test that has
        // set pictures of its own must not come through here, as this call serves the plain ones
        // again.
        scriptPhotos(photos);
        AlbumsClassDetailViewController* grid = showSpringOutingGrid(type, &nav);
        // EXPECT and not ASSERT, since the ASSERT macros return without a value and so cannot be
        // used in a function that returns a pointer. The wait compares cell views, not
        // numberOfCells(), so `photos` should be few enough for all cells to exist at once.
        EXPECT_TRUE(testsupport::waitUntil([&] { return grid->gridView->cells().size() == photos; }));
        return grid;
    }

    // Opens the browser from the grid's cell `index`.
    QubPhotoBrowser* openBrowser(AlbumsClassDetailViewController* grid, int index)
    {
        // If no browser gets to the top in time the function returns null, so callers check the
        // result before using it. A browser already on top would satisfy the wait at once; go back
        // to the grid before opening another.
        EXPECT_TRUE(grid->gridView->cells().at(index)->tap());
        EXPECT_TRUE(testsupport::waitUntil([&] { return qobject_cast<QubPhotoBrowser*>(nav->topViewController()); }));
        return qobject_cast<QubPhotoBrowser*>(nav->topViewController());
    }

    // One entry of a getalbumcomment reply. The author's id is fixed and only the name varies, so
    // tests can tell comments apart by text and name but not by userid.
    static QVariantMap comment(int id, const QString& text, const QString& who = "李明家长")
    {
        return {{"comment_id", QString::number(id)},
                {"text", text},
                {"time", "2024-05-02 09:00"},
                {"username", who},
                {"userid", "5001"},
                {"userimage", ""}};
    }

    // Null until show() or showSpringOutingGrid() has filled it; openBrowser() depends on it.
    plat::NavigationController* nav = nullptr;
};

TEST_F(AlbumScreensTest, TheListShowsTheClassAlbumsAndOpensAGrid)
{
    scriptAlbums();
    auto* list = new AlbumsClassViewController();
    nav = show(list);
    EXPECT_EQ(list->title(), "班级相册");
    // The wait comes before first() below, which must not be called on an empty list.
    ASSERT_TRUE(waitForCommand("getalbums"));
    const testsupport::StandInRequest request = server.requestsOf("getalbums").first();
    EXPECT_EQ(request.field("type"), "1");
    EXPECT_EQ(request.field("id"), "4711");
    EXPECT_EQ(request.field("page_size"), "25");
    EXPECT_EQ(request.field("msgid"), "0");
    // A request that has arrived says nothing about its answer, so the rows are read only after
    // the parsed albums are in the list.
    ASSERT_TRUE(testsupport::waitUntil([&] { return list->arrayList.size() == 2; }));
    plat::TableViewCell* row = list->tableView->cellForRowAtIndexPath(plat::IndexPath::forRow(0, 0));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->textLabel()->text(), "相册名称:春游");
    EXPECT_EQ(row->detailTextLabel()->text(), "创建人:王老师");
    EXPECT_FALSE(list->refreshHeaderView->isRefreshing());
    EXPECT_TRUE(savePicture("albums_list"));

    // The teacher's own album opens as theirs: with the upload button.
    scriptPhotos(3);
    // Photos are scripted just above because this tap opens the grid, which loads at once.
    ASSERT_TRUE(list->tableView->tapRowAtIndexPath(plat::IndexPath::forRow(0, 0)));
    auto* grid = qobject_cast<AlbumsClassDetailViewController*>(nav->topViewController());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->title(), "春游");
    EXPECT_EQ(grid->aid, 7);
    // Ownership decides the type: album 7 has the user's uid 4711 and opens with type 1 and an
    // upload button, while album 8 below has uid 4800 and gets type 0 and no button.
    EXPECT_EQ(grid->type, 1u);
    EXPECT_NE(grid->navigationItem()->rightBarButtonItem(), nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return grid->gridView->cells().size() == 3; }));
    // Back to the list before the next tap; otherwise the first grid could still be on top and be
    // taken for the second.
    nav->popViewControllerAnimated(false);

    // A colleague's album: no upload.
    ASSERT_TRUE(list->tableView->tapRowAtIndexPath(plat::IndexPath::forRow(1, 0)));
    grid = qobject_cast<AlbumsClassDetailViewController*>(nav->topViewController());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->type, 0u);
    EXPECT_EQ(grid->navigationItem()->rightBarButtonItem(), nullptr);
    nav->popViewControllerAnimated(false);

    // A failed pull keeps the rows and says so.
    server.onCommand("getalbums", StandInReply::closeWithoutAnswer());
    // The connection now closes without an answer. The failure message marks the end of this load,
    // so the row count is read after it.
    list->refreshHeaderView->beginRefreshing();
    ASSERT_TRUE(testsupport::waitUntil([&] { return shortMessage(list->view()) == "通讯失败"; }));
    EXPECT_EQ(list->arrayList.size(), 2);
}

// Covers spoiled into pictures of vast size (small on the wire, 125 MB each
// decoded) are refused from their headers: their rows keep the folder
// picture. A normal photo's cover is decoded at the size its row shows it,
// still sharp on a 2x screen.
TEST_F(AlbumScreensTest, SpoiledCoversShowTheFolderAndANormalCoverIsSharpAtItsSize)
{
    QVariantList albums;
    // A 5600 by 5600 picture takes 5600 × 5600 × 4 = 125,440,000 bytes once decoded. The one
    // honest cover stands between spoiled ones, so a refusal that affected its neighbours would
    // show.
    const QList<QPair<QString, QSize>> covers{{"春游", QSize(5600, 5600)},
                                              {"运动会", QSize(640, 480)},
                                              {"六一", QSize(5600, 5600)},
                                              {"毕业照", QSize(5600, 5600)}};
    for (int i = 0; i < covers.size(); ++i) {
        const QString path = QString("/cover/%1.png").arg(i);
        // The width alone tells the kinds apart: 5600 is above 2000 and gets spoiled, 640 is not.
        const bool spoiled = covers[i].second.width() > 2000;
        server.onPath(path, StandInReply::text(testsupport::pngOfSize(covers[i].second, QColor(220, 120, 60), spoiled),
                                               "image/png"));
        QVariantMap album = springOutingAlbum(3 + i);
        album["aid"] = 20 + i;
        album["name"] = covers[i].first;
        // The base URL ends in a slash, so the path's leading one is dropped to avoid a double
        // slash.
        album["url"] = server.baseUrl() + path.mid(1);
        albums << album;
    }
    server.onCommand("getalbums", StandInReply::json(json(QVariantMap{{"result", 1}, {"msglist", albums}})));
    auto* list = new AlbumsClassViewController();
    nav = show(list);
    ASSERT_TRUE(testsupport::waitUntil([&] { return list->arrayList.size() == covers.size(); }));
    QList<xiangceTableViewCell*> rows;
    for (int row = 0; row < covers.size(); ++row)
        rows << qobject_cast<xiangceTableViewCell*>(
            list->tableView->cellForRowAtIndexPath(plat::IndexPath::forRow(row, 0)));
    // A row that is missing or of another class leaves a null in the list, and the wait below
    // dereferences each entry.
    ASSERT_FALSE(rows.contains(nullptr));
    // A refused cover has to end its loading too, not only a decoded one; otherwise this wait runs
    // into its 30 seconds.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return std::none_of(rows.begin(), rows.end(), [](auto* r) { return r->cover()->isLoading(); }); },
        30000));

    const QImage folder = plat::Image::named("albumfolder").toImage();
    for (int row = 0; row < covers.size(); ++row) {
        SCOPED_TRACE(covers[row].first.toStdString());
        const QImage shown = rows[row]->cover()->image().toImage();
        if (covers[row].second == QSize(640, 480)) {
            const QSize view = rows[row]->cover()->size();
            EXPECT_EQ(view, QSize(50, 50));
            // The view is 50 by 50 and twice that is 100, which the shorter side must reach: 480
            // becomes 100, and 640 × 100 / 480 = 133.3 is rounded up to 134.
            EXPECT_EQ(shown.size(), QSize(134, 100)) << "twice the cover's size, its shape kept";
            EXPECT_EQ(shown.pixelColor(4, 4), QColor(220, 120, 60));
        } else {
            // QImage compares pixel content, so this holds for an equal folder picture and not
            // only for the same object.
            EXPECT_EQ(shown, folder);
        }
    }
    EXPECT_TRUE(savePicture("albums_list_spoiled_covers"));
}

// Covers that are JPEGs of a few hundred bytes declaring gigabytes or
// hundreds of scans (behind segments of odd lengths, 39,000 pixels a side,
// 300 scans) beside honest covers: the honest ones show, the others keep the
// folder picture, and the list costs the process what one such picture may
// cost elsewhere, never holding its main thread.
TEST_F(AlbumScreensTest, HostileJpegCoversShowTheFolderBesideHonestOnes)
{
    // `honest` selects what the row is expected to show: the scaled photo when true, the folder
    // picture when false.
    struct Cover {
        QString name;
        QByteArray bytes;
        bool honest;
    };
    QList<Cover> covers;
    const QList<testsupport::HostileJpeg> hostile = testsupport::hostileJpegs();
    for (int i = 0; i < hostile.size(); ++i) {
        // An honest cover goes in before hostile pictures 0, 4, 8 and so on. Ten hostile ones
        // would give three honest ones, thirteen covers in all, so both kinds are mixed along the
        // whole list.
        if (i % 4 == 0) {
            QImage photo(320, 240, QImage::Format_RGB32);
            photo.fill(QColor(60 + 10 * i, 150, 90));
            covers << Cover{QStringLiteral("honest%1.jpg").arg(i), testsupport::jpegOf(photo, i % 8 == 0, 85), true};
        }
        covers << Cover{QString::fromLatin1(hostile[i].name), hostile[i].bytes, false};
    }
    QVariantList albums;
    for (int i = 0; i < covers.size(); ++i) {
        const QString path = QStringLiteral("/cover/") + covers[i].name;
        server.onPath(path, StandInReply::text(covers[i].bytes, "image/jpeg"));
        // Albums are appended in the order of `covers`, so row n of the list shows covers[n]; the
        // check by path.row below relies on that.
        QVariantMap album = springOutingAlbum(1);
        album["aid"] = 40 + i;
        album["name"] = covers[i].name;
        album["url"] = server.baseUrl() + path.mid(1);
        albums << album;
    }
    // The list as it was (the screen's first build, its fonts and bundle
    // pictures, is not what is measured); a pull brings the new covers.
    scriptAlbums();
    auto* list = new AlbumsClassViewController();
    nav = show(list);
    ASSERT_TRUE(testsupport::waitUntil([&] { return list->arrayList.size() == 2; }));
    server.onCommand("getalbums", StandInReply::json(json(QVariantMap{{"result", 1}, {"msglist", albums}})));
    // Measuring starts once the two-row list stands and right before the pull, so it takes in
    // fetching, refusing and decoding the covers and the scrolling, but not the first build of the
    // screen.
    testsupport::CostWatch cost;
    list->refreshHeaderView->beginRefreshing();
    ASSERT_TRUE(testsupport::waitUntil([&] { return list->arrayList.size() == covers.size(); }));
    // The user scrolls down the list; each row's cover, once there, is the
    // photo or the folder.
    const QImage folder = plat::Image::named("albumfolder").toImage();
    // Rows whose cover was found settled and right. A set counts a row once however often it comes
    // into view, so its size can be compared with the number of covers at the end.
    QSet<int> seen;
    // Polls the rows in view and gives up a round at the first one that is absent, still loading
    // or showing the wrong picture. Rows are looked up anew each time, since scrolling changes
    // which cells stand for which row. A wrong picture therefore ends as a timeout after 60
    // seconds.
    const auto coversInViewSettle = [&] {
        return testsupport::waitUntil(
            [&] {
                for (const plat::IndexPath& path : list->tableView->indexPathsForVisibleRows()) {
                    auto* row = qobject_cast<xiangceTableViewCell*>(list->tableView->cellForRowAtIndexPath(path));
                    if (!row || row->cover()->isLoading())
                        return false;
                    const QImage shown = row->cover()->image().toImage();
                    // An honest 320 by 240 photo becomes 134 by 100, as 320 × 100 / 240 = 133.3 is
                    // rounded up; a hostile one must leave exactly the folder picture.
                    if (covers[path.row].honest ? shown.size() != QSize(134, 100) : shown != folder)
                        return false;
                    seen.insert(path.row);
                }
                return true;
            },
            60000);
    };
    ASSERT_TRUE(coversInViewSettle());
    EXPECT_TRUE(savePicture("albums_list_hostile_covers"));
    // Each stop has to settle before the next drag, or rows could leave the view unchecked and be
    // missing from `seen`. A drag that does nothing fails the assertion, so the loop cannot run on
    // without progress.
    while (list->tableView->contentOffset().y() < list->tableView->maximumContentOffset().y()) {
        ASSERT_TRUE(list->tableView->drag(QPoint(0, -300)));
        ASSERT_TRUE(coversInViewSettle());
    }
    // Stopped before the final checks and the last screenshot, whose cost is not the list's.
    cost.stop();
    std::printf("cost: %s\n", qPrintable(cost.summary()));
    EXPECT_EQ(seen.size(), covers.size()) << "every row was in view";
    // What HostilePicturesTest allows one such picture, for all of them.
    EXPECT_LT(cost.peakGrowthMb(), testsupport::memoryAllowanceMb(20));
    // Processor time adds up over the pictures, so the allowance is multiplied by the number of
    // hostile ones. Memory growth and the longest stall are peaks and get no such factor: the
    // whole list has to stay within them.
    EXPECT_LT(cost.cpuMs(), testsupport::cpuAllowanceMs(200) * hostile.size());
    EXPECT_LE(cost.longestStallMs(), testsupport::cpuAllowanceMs(50));
    EXPECT_TRUE(savePicture("albums_list_hostile_covers_scrolled"));
}

TEST_F(AlbumScreensTest, WithTheServiceStoppedTheListSaysSoAndKeepsItsRows)
{
    scriptAlbums();
    auto* list = new AlbumsClassViewController();
    nav = show(list);
    ASSERT_TRUE(testsupport::waitUntil([&] { return list->arrayList.size() == 2; }));

    // Stopped only after two rows are in, so that the failure meets a list which has something to
    // keep.
    server.stop();
    list->refreshHeaderView->beginRefreshing();
    ASSERT_TRUE(testsupport::waitUntil([&] { return shortMessage(list->view()) == "通讯失败"; }));
    ASSERT_EQ(list->tableView->numberOfRowsInSection(0), 2);
    plat::TableViewCell* row = list->tableView->cellForRowAtIndexPath(plat::IndexPath::forRow(0, 0));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->textLabel()->text(), "相册名称:春游");
    // A failed load is reported in two ways: a passing short message over a list that has rows,
    // and a notice inside the table when there are none. Here the notice must not appear; the
    // empty screen below must have it.
    EXPECT_EQ(LoadFailureNotice::textIn(list->tableView), "") << "the rows stay in view";
    EXPECT_TRUE(savePicture("albums_list_offline_rows"));

    // Opened while the service is away: the list says so where its rows would be.
    auto* empty = new AlbumsClassViewController();
    nav->pushViewController(empty, false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return LoadFailureNotice::textIn(empty->tableView) == "通讯失败"; }));
    EXPECT_FALSE(empty->refreshHeaderView->isRefreshing());
    // Waits for the passing message to go, so that the picture shows the notice alone.
    ASSERT_TRUE(testsupport::waitUntil([&] { return shortMessages(empty->view()).isEmpty(); }));
    EXPECT_TRUE(savePicture("albums_list_offline_empty"));
}

TEST_F(AlbumScreensTest, WithTheServiceStoppedTheGridSaysSoAndKeepsItsPhotos)
{
    AlbumsClassDetailViewController* grid = openGrid(1, 3);
    // The three photos were loaded by openGrid(), so the refresh that follows fails on a grid with
    // content.
    server.stop();
    grid->RefreshGrid();
    ASSERT_TRUE(testsupport::waitUntil([&] { return shortMessage(grid->view()) == "通讯失败"; }));
    EXPECT_EQ(grid->gridView->numberOfCells(), 3) << "the photos stay";
    EXPECT_EQ(LoadFailureNotice::textIn(grid->gridView), "");

    // Opened while the service is away: the grid says so where its photos would be.
    auto* empty = new AlbumsClassDetailViewController();
    // Album, type and title are set before the push, because showing the grid is what starts its
    // load; no refresh is called here.
    empty->aid = 8;
    empty->type = 1;
    empty->setTitle("运动会");
    nav->pushViewController(empty, false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return LoadFailureNotice::textIn(empty->gridView) == "通讯失败"; }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return shortMessages(empty->view()).isEmpty(); }));
    EXPECT_TRUE(savePicture("albums_grid_offline_empty"));
}

TEST_F(AlbumScreensTest, TheGridShowsCaptionsAndPagesOnToOlderPhotos)
{
    AlbumsClassDetailViewController* grid = openGrid(1, 5);
    auto* first = qobject_cast<YeltGridViewDefaultCell*>(grid->gridView->cells().first());
    ASSERT_NE(first, nullptr);
    // Cell 0 of five photos is pid 5, an odd number and so one that scriptPhotos() gave a caption.
    EXPECT_EQ(first->textLabel()->text(), "第5张 合影");
    EXPECT_EQ(first->imageURL(), QUrl(server.baseUrl() + "t/5.png"));
    // Waits for the thumbnails only so that the picture below is complete. The cast is unchecked;
    // the first cell's class was verified above.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        for (YeltGridViewCell* cell : grid->gridView->cells())
            if (static_cast<YeltGridViewDefaultCell*>(cell)->backgroundView()->isLoading())
                return false;
        return true;
    }));
    EXPECT_TRUE(savePicture("albums_grid"));

    // Scrolling past the end asks for the photos older than the last one
    // shown; photos already shown are not added twice.
    QVariantList older{photoEntry(2, "重复"), photoEntry(0, "更早的")};
    // Of these two, pid 2 is already in the grid and pid 0 is new, so the five photos become six
    // and not seven.
    server.onCommand("getalbumsdetail", StandInReply::json(json(QVariantMap{{"result", 1}, {"msglist", older}})));
    ASSERT_TRUE(grid->gridView->scrollView()->drag(QPoint(0, -400), true));
    ASSERT_TRUE(waitForCommand("getalbumsdetail", 2));
    // The page is asked for by the pid of the last photo shown: pids 5 to 1 are in the grid, hence
    // "1".
    EXPECT_EQ(server.requestsOf("getalbumsdetail").last().field("msgid"), "1");
    ASSERT_TRUE(testsupport::waitUntil([&] { return grid->arrayList.size() == 6; }));
    EXPECT_EQ(grid->arrayList.last().caption, "更早的");

    // A pull starts from the newest again.
    scriptPhotos(5);
    // Back at the top first: a downward drag refreshes only as a pull beyond the beginning of the
    // content.
    grid->gridView->scrollView()->setContentOffset(QPoint(0, 0));
    ASSERT_TRUE(grid->gridView->scrollView()->drag(QPoint(0, 100)));
    ASSERT_TRUE(waitForCommand("getalbumsdetail", 3));
    // Down from six to five, which shows that a refresh replaces the photos and does not add to
    // them. Its msgid is "0", the value the first load of a list uses as well.
    ASSERT_TRUE(testsupport::waitUntil([&] { return grid->arrayList.size() == 5; }));
    EXPECT_EQ(server.requestsOf("getalbumsdetail").last().field("msgid"), "0");
    EXPECT_FALSE(grid->gridView->isRefresh());
}

TEST_F(AlbumScreensTest, DeletingShowsWhatTheServerSaidAndReloads)
{
    struct Case {
        const char* name;
        StandInReply reply;
        QString message;
    };
    // The server's desc is shown as it came, for success and refusal alike. Where there is none,
    // because the reply lacks it or the connection closed, the screen falls back on 删除失败.
    const QList<Case> cases{
        {"accepted", StandInReply::json(R"({"result":1,"desc":"删除成功"})"), "删除成功"},
        {"refused", StandInReply::json(R"({"result":0,"desc":"只能删除自己的照片"})"), "只能删除自己的照片"},
        {"refused without a reason", StandInReply::json(R"({"result":"0"})"), "删除失败"},
        {"no answer", StandInReply::closeWithoutAnswer(), "删除失败"},
    };
    AlbumsClassDetailViewController* grid = openGrid(1, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.onCommand("delete_photo", c.reply);
        // Both counts are taken anew for each case, since the server keeps the requests of earlier
        // cases; the waits below are for one more than these.
        const int loads = int(server.requestsOf("getalbumsdetail").size());
        const int deletes = int(server.requestsOf("delete_photo").size());
        // Cell 1 of three photos is pid 2, in each of the four cases: the scripted list returns
        // all three photos even after an accepted deletion.
        QubPhotoBrowser* browser = openBrowser(grid, 1);
        ASSERT_NE(browser, nullptr);
        ASSERT_NE(browser->deleteButton(), nullptr);
        // Becomes null when the cell is destroyed. Each reload builds new cells, so this tells
        // that the new ones have replaced the old, which the unchanged count of three could not.
        QPointer<YeltGridViewCell> before = grid->gridView->cells().first();
        ASSERT_TRUE(browser->deleteButton()->tap());
        // The argument is the button to press, here the confirming one. The test for a current
        // alert avoids a null dereference, so a missing alert shows up as a failed comparison and
        // not as a crash.
        EXPECT_EQ(takeAlert(plat::AlertView::current() ? plat::AlertView::current()->firstOtherButtonIndex() : 0),
                  "图片|需要删除这张照片吗?|取消,确认");
        // Confirming closes the browser at once, before the server has answered; the outcome is
        // therefore reported on the grid.
        EXPECT_EQ(nav->topViewController(), grid);
        ASSERT_TRUE(waitForCommand("delete_photo", deletes + 1));
        const testsupport::StandInRequest request = server.requestsOf("delete_photo").last();
        EXPECT_EQ(request.field("album_id"), "7");
        EXPECT_EQ(request.field("photo_id"), "2");
        ASSERT_TRUE(testsupport::waitUntil([&] { return shortMessage(grid->view()) == c.message; }));
        // The reload is answered and shown before the next case taps a cell:
        // the reloaded grid has cells of its own.
        ASSERT_TRUE(server.waitForCommandHandled("getalbumsdetail", loads + 1));
        EXPECT_TRUE(testsupport::waitUntil([&] { return !before; }));
        EXPECT_EQ(grid->gridView->cells().size(), 3);
    }
}

TEST_F(AlbumScreensTest, OnlyTheOwnerMayDelete)
{
    AlbumsClassDetailViewController* grid = openGrid(0, 3);
    // The owner is changed after the grid has loaded but before the tap that creates the browser,
    // which settles at its creation whether there is a delete button.
    grid->uid = "4800";
    QubPhotoBrowser* browser = openBrowser(grid, 0);
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->deleteButton(), nullptr);
}

TEST_F(AlbumScreensTest, TheBrowserPagesAndItsPanelFollowsTheSettledPhoto)
{
    // Scripted before the grid opens, since the browser asks for comments as soon as it is shown.
    server.onCommand(
        "getalbumcomment",
        StandInReply::json(json(QVariantMap{{"result", 1}, {"msglist", QVariantList{comment(1, "好看")}}})));
    AlbumsClassDetailViewController* grid = openGrid(1, 5);
    QubPhotoBrowser* browser = openBrowser(grid, 2);
    ASSERT_NE(browser, nullptr);
    // Opened on the third photo, with the neighbours on their way.
    EXPECT_EQ(browser->currentPhotoIndex(), 2u);
    // Pages stand side by side, each as wide as the scroll view, so photo 2 begins at twice that
    // width.
    EXPECT_EQ(browser->photoScrollView()->contentOffset().x(), 2 * browser->photoScrollView()->width());
    ASSERT_EQ(browser->visiblePhotoViews().size(), 1);
    // A page's tag is 1000 plus its photo's index; other tests use this to find a page.
    EXPECT_EQ(browser->visiblePhotoViews().first()->tag(), 1002);
    ASSERT_TRUE(waitForCommand("getalbumcomment"));
    // Index 2 of five photos, newest first, is pid 3.
    EXPECT_EQ(server.requestsOf("getalbumcomment").last().field("photo_id"), "3");
    // `topicIndex` holds, as text, the index of the photo whose comments the panel shows. It
    // follows the settled photo and not a swipe still under way.
    EXPECT_EQ(browser->topicIndex, "2");
    ASSERT_TRUE(testsupport::waitUntil([&] { return browser->topicArray.size() == 1; }));
    QubPhotoView* page = browser->visiblePhotoViews().first();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !page->isLoading(); }));
    EXPECT_FALSE(page->photo()->image.isNull());

    // A pinch zooms the photo (within its limits) and lets it be dragged
    // about; pinching back lets the pages swipe again.
    page->pinch()->pinch({1.0, 1.5, 2.0});
    // The values are scales measured from the start of the gesture, not factors to be multiplied:
    // the sequence ends at 2.0, where a product would be 3.0.
    EXPECT_DOUBLE_EQ(page->zoomScale(), 2.0);
    EXPECT_TRUE(page->isScrollEnabled());
    EXPECT_EQ(page->contentSize(), page->size() * 2);
    // From 2.0 this pinch would lead to 2.0 × 0.2 = 0.4; the lower limit holds it at 1.0, and at
    // that scale the page gives dragging back to the pager.
    page->pinch()->pinch({1.0, 0.2});
    EXPECT_DOUBLE_EQ(page->zoomScale(), 1.0);
    EXPECT_FALSE(page->isScrollEnabled());

    // Raising the panel, then a picture of it.
    ASSERT_TRUE(browser->topButton->tap());
    ASSERT_TRUE(testsupport::waitUntil([&] { return browser->isPanelRaised(); }));
    EXPECT_EQ(browser->topButton->currentTitle(), "下拉隐藏相片评论");
    EXPECT_TRUE(savePicture("albums_browser_panel"));
    ASSERT_TRUE(browser->topButton->tap());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !browser->isPanelRaised(); }));
    EXPECT_TRUE(savePicture("albums_browser"));

    // Half a swipe that springs back: the panel keeps its photo.
    const int commentLoads = int(server.requestsOf("getalbumcomment").size());
    ASSERT_TRUE(browser->photoScrollView()->drag(QPoint(-100, 0)));
    EXPECT_EQ(browser->photoScrollView()->contentOffset().x(), 2 * browser->photoScrollView()->width());
    EXPECT_EQ(browser->topicIndex, "2");
    EXPECT_EQ(server.requestsOf("getalbumcomment").size(), commentLoads);

    // A whole swipe: the next photo's panel, emptied until its list comes;
    // a late list of the photo left behind is dropped.
    server.onCommand("getalbumcomment",
                     StandInReply::json(json(QVariantMap{
                         {"result", 1}, {"msglist", QVariantList{comment(2, "第二张的评论"), comment(3, "再一条")}}})));
    ASSERT_TRUE(browser->photoScrollView()->drag(QPoint(-200, 0), true));
    EXPECT_EQ(browser->currentPhotoIndex(), 3u);
    // Index and emptied list are checked without waiting: both change as the swipe settles, before
    // any reply, so old comments never stand under the new photo.
    EXPECT_EQ(browser->topicIndex, "3");
    EXPECT_TRUE(browser->topicArray.isEmpty());
    ASSERT_TRUE(waitForCommand("getalbumcomment", commentLoads + 1));
    // Index 3 of five photos is pid 2.
    EXPECT_EQ(server.requestsOf("getalbumcomment").last().field("photo_id"), "2");
    ASSERT_TRUE(testsupport::waitUntil([&] { return browser->topicArray.size() == 2; }));
    // Pages that left the view are kept for other photos, and their number stays at two or fewer
    // however far the user swipes.
    EXPECT_LE(browser->reusablePhotoViewCount(), 2);
    // The full picture of a page out of view is let go.
    EXPECT_TRUE(browser->photos().at(2)->image.isNull());

    // Two single taps hide the title bar and bring it back.
    QubPhotoView* shown = browser->visiblePhotoViews().first();
    shown->tapped();
    EXPECT_EQ(browser->titleBar()->alpha(), 0);
    // Lets the double-click interval pass; otherwise the second tap would count as half of a
    // double tap and zoom the photo.
    testsupport::spinFor(QApplication::doubleClickInterval() + 50);
    shown->tapped();
    EXPECT_EQ(browser->titleBar()->alpha(), 1);

    // The pages waiting for reuse hang from nothing; they go with the browser.
    QList<QPointer<QWidget>> spares;
    // A spare page has no parent widget, so Qt's parent ownership will not delete it with the
    // browser. All widgets are searched for such pages, and they are held in QPointers before the
    // browser closes so that their end can be observed.
    for (QWidget* widget : QApplication::allWidgets()) {
        if (dynamic_cast<QubPhotoView*>(widget) && !widget->parentWidget())
            spares.append(widget);
    }
    // Without at least one spare the loop at the end would check nothing and still pass.
    ASSERT_FALSE(spares.isEmpty());
    QPointer<QubPhotoBrowser> gone = browser;
    nav->popViewControllerAnimated(false);
    // The controller need not be gone the moment it is popped, so its destruction is waited for
    // before the spares are looked at.
    ASSERT_TRUE(testsupport::waitUntil([&] { return gone.isNull(); }));
    for (const QPointer<QWidget>& spare : spares)
        EXPECT_TRUE(spare.isNull());
}

// Swiped with the mouse from the sixth photo back to the first and forward
// to the sixth again, every page reached shows its photo on the screen: the
// pages that left the screen are taken back for other photos.
TEST_F(AlbumScreensTest, EveryPageReachedBySwipingShowsItsPhotoBothWays)
{
    constexpr int kPhotos = 8;
    AlbumsClassDetailViewController* grid = openGrid(1, kPhotos);
    QubPhotoBrowser* browser = openBrowser(grid, 5);
    ASSERT_NE(browser, nullptr);
    plat::ScrollView* pages = browser->photoScrollView();
    // The grid lists the newest photo first; servePictures colours them by pid.
    const QList<QColor> colours{QColor(70, 130, 180), QColor(220, 120, 60), QColor(90, 160, 90), QColor(160, 90, 160),
                                QColor(200, 180, 60)};
    // Turns an index into a pid, 8 − index, and that into one of five colours: index 5 is pid 3
    // and gets colour 2, index 1 is pid 7 and gets 6 % 5 = 1. Neighbouring photos differ in
    // colour, so a page still showing its neighbour's picture is noticed.
    const auto colourOfIndex = [&](int index) { return colours.at((kPhotos - index - 1) % colours.size()); };
    // Finds a page by its tag, and returns null when that photo has no page in view. The position
    // in visiblePhotoViews() is not used, as a neighbour may be listed there too.
    const auto pageOf = [&](int index) -> QubPhotoView* {
        for (QubPhotoView* page : browser->visiblePhotoViews())
            if (page->tag() == 1000 + index)
                return page;
        return nullptr;
    };
    // What the window shows left of the photo's white mark, on its middle line.
    const auto shownColour = [&](QubPhotoView* page) {
        // Reads the pixel from a snapshot of the whole window, so a page that holds the right
        // photo but is hidden or misplaced fails as well.
        const QPoint at = page->mapTo(window.get(), QPoint(page->width() / 6, page->height() / 2));
        return plat::snapshot(window.get()).pixelColor(at);
    };
    // Channel by channel, within 8. The served colours lie much further apart than that in at
    // least one channel.
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8
               && std::abs(a.blue() - b.blue()) <= 8;
    };
    // Ten swipes, to 4, 3, 2, 1, 0 and back to 1, 2, 3, 4, 5. The way back revisits photos whose
    // pages have meanwhile been given to others.
    QList<int> path;
    for (int index = 4; index >= 0; --index)
        path << index;
    for (int index = 1; index <= 5; ++index)
        path << index;
    int at = 5;
    int step = 0;
    for (int index : path) {
        SCOPED_TRACE(QString("%1 to %2").arg(at).arg(index).toStdString());
        QubPhotoView* from = pageOf(at);
        ASSERT_NE(from, nullptr);
        // To reach a lower index the finger goes right, from x 60 to 260; to reach a higher one it
        // goes left, from 260 to 60. Either way it covers 200 points, enough to turn the page.
        const QPoint start = index < at ? QPoint(60, 200) : QPoint(260, 200);
        const QPoint by = index < at ? QPoint(200, 0) : QPoint(-200, 0);
        ASSERT_TRUE(testsupport::dragThroughWindow(from, start, by, 20, 60));
        ASSERT_EQ(pages->contentOffset().x(), index * pages->width());
        at = index;
        // Looked up again after the swipe: `from` belongs to the photo just left and may already
        // be waiting for reuse.
        QubPhotoView* page = pageOf(index);
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !page->isLoading(); }));
        // A page that has finished loading may need another moment before it is painted, so the
        // colour is polled and not read once.
        ASSERT_TRUE(testsupport::waitUntil([&] { return near(shownColour(page), colourOfIndex(index)); }))
            << "shown " << shownColour(page).name().toStdString() << ", the photo is "
            << colourOfIndex(index).name().toStdString();
        EXPECT_TRUE(page->isVisibleTo(window.get()));
        EXPECT_TRUE(savePicture(QString("albums_browser_swipe_%1_to_photo_%2").arg(++step).arg(index)));
    }
}

// Photos another phone uploads as its camera stored them, with the turn in
// their Exif orientation mark (upside down, a quarter either way), stand
// upright in the grid and in the browser, as in every other view.
TEST_F(AlbumScreensTest, PhotosStoredTurnedWithAnOrientationMarkStandUprightInTheGridAndTheBrowser)
{
    // Upright: a portrait, red above and blue below, a green corner top left.
    QImage upright(240, 320, QImage::Format_RGB32);
    upright.fill(QColor(40, 60, 200));
    QPainter painter(&upright);
    painter.fillRect(QRect(0, 0, 240, 160), QColor(200, 40, 40));
    // Drawn after the red so that it lies on top. The corner is what tells a proper turn from a
    // mirror image, which red above blue alone would not.
    painter.fillRect(QRect(0, 0, 48, 48), QColor(40, 190, 60));
    // The painter has to finish before the image is used as the source of the turned copies.
    painter.end();
    // The grid lists the newest first: pid 3 (mark 3), 2 (mark 6), 1 (mark 8).
    struct Case {
        int pid;
        int orientation;
        int storedTurn; // how the camera's pixels stand: the upright picture turned back
    };
    // The stored turn and the turn the mark asks for add up to a full circle: mark 6 asks for 90
    // degrees clockwise and 270 + 90 = 360; mark 8 asks for 270 and 90 + 270 = 360; mark 3 has 180
    // on both sides.
    const QList<Case> cases{{3, 3, 180}, {2, 6, 270}, {1, 8, 90}};
    // Comes first because it also serves plain pictures under the same paths; called after the
    // loop it would replace the turned JPEGs.
    scriptPhotos(3);
    for (const Case& c : cases) {
        const QImage stored = upright.transformed(QTransform().rotate(c.storedTurn));
        const QByteArray jpeg = jpegWithExifOrientation(stored, c.orientation);
        server.onPath(QString("/p/%1.png").arg(c.pid), StandInReply::text(jpeg, "image/jpeg"));
        server.onPath(QString("/t/%1.png").arg(c.pid), StandInReply::text(jpeg, "image/jpeg"));
    }
    // Shown directly and not through openGrid(), which would script the photos again and bring the
    // plain pictures back.
    AlbumsClassDetailViewController* grid = showSpringOutingGrid(1, &nav);
    ASSERT_TRUE(testsupport::waitUntil([&] { return grid->gridView->cells().size() == 3; }));
    // A wide tolerance, 40 a channel, for JPEG loss and scaling. Red, blue and green here still
    // differ by more than that in several channels.
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) <= 40 && std::abs(a.green() - b.green()) <= 40
               && std::abs(a.blue() - b.blue()) <= 40;
    };
    const QColor red(200, 40, 40);
    const QColor blue(40, 60, 200);
    const QColor green(40, 190, 60);
    // What the window shows at a point of `view`, given in fractions of `rect`.
    const auto shownAt = [&](QWidget* view, const QRectF& rect, double x, double y) {
        // The fractions are first placed inside `rect`, in the view's own coordinates, and then
        // mapped to the window: (0.5, 0.25) is the middle of the width, a quarter of the way down.
        const QPoint at =
            view->mapTo(window.get(), QPointF(rect.x() + rect.width() * x, rect.y() + rect.height() * y).toPoint());
        return plat::snapshot(window.get()).pixelColor(at);
    };
    // The grid's cells fill their squares: the middle of the portrait.
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(QString("cell %1, mark %2").arg(index).arg(cases[index].orientation).toStdString());
        auto* shown = qobject_cast<YeltGridViewDefaultCell*>(grid->gridView->cells().at(index));
        ASSERT_NE(shown, nullptr);
        plat::RemoteImageView* cell = shown->backgroundView();
        ASSERT_TRUE(testsupport::waitUntil([&] { return !cell->isLoading() && !cell->image().isNull(); }));
        // Filling a square with a 240 by 320 portrait keeps the rows 40 to 280. A quarter of the
        // way down is then row 100, in the red half that ends at 160, and three quarters is row
        // 220, in the blue.
        const QRectF square(QPointF(0, 0), QSizeF(cell->size()));
        EXPECT_TRUE(testsupport::waitUntil([&] { return near(shownAt(cell, square, 0.5, 0.25), red); }))
            << "above: " << shownAt(cell, square, 0.5, 0.25).name().toStdString();
        EXPECT_TRUE(near(shownAt(cell, square, 0.5, 0.75), blue))
            << "below: " << shownAt(cell, square, 0.5, 0.75).name().toStdString();
    }
    EXPECT_TRUE(savePicture("albums_grid_photos_with_orientation_marks"));

    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(QString("photo %1, mark %2").arg(index).arg(cases[index].orientation).toStdString());
        // The browser of the previous round has to be gone first: openBrowser() accepts whichever
        // browser is on top and would return the old one.
        if (index > 0) {
            nav->popViewControllerAnimated(false);
            ASSERT_TRUE(testsupport::waitUntil([&] { return nav->topViewController() == grid; }));
        }
        QubPhotoBrowser* browser = openBrowser(grid, index);
        ASSERT_NE(browser, nullptr);
        QubPhotoView* page = nullptr;
        ASSERT_TRUE(testsupport::waitUntil([&] {
            for (QubPhotoView* shown : browser->visiblePhotoViews())
                if (shown->tag() == 1000 + index)
                    page = shown;
            return page && !page->isLoading();
        }));
        // The picture fitted to the page, its portrait shape kept.
        QWidget* view = page->imageView();
        // Works out where the picture lies inside the view. In a view of 320 by 480 the portrait
        // would become 320 by 426.7 with a margin of 26.7 above and below, so fractions of the
        // view itself would miss the corner.
        const QSizeF fitted = QSizeF(upright.size()).scaled(QSizeF(view->size()), Qt::KeepAspectRatio);
        const QRectF rect(QPointF((view->width() - fitted.width()) / 2, (view->height() - fitted.height()) / 2),
                          fitted);
        EXPECT_TRUE(testsupport::waitUntil([&] { return near(shownAt(view, rect, 0.5, 0.3), red); }))
            << "above: " << shownAt(view, rect, 0.5, 0.3).name().toStdString();
        EXPECT_TRUE(near(shownAt(view, rect, 0.5, 0.8), blue))
            << "below: " << shownAt(view, rect, 0.5, 0.8).name().toStdString();
        // In the upright picture this point is about (19, 19), inside the 48 by 48 green corner.
        // The point checked next, about (221, 19), is red; a mirrored picture would have the two
        // exchanged.
        EXPECT_TRUE(near(shownAt(view, rect, 0.08, 0.06), green))
            << "top left: " << shownAt(view, rect, 0.08, 0.06).name().toStdString();
        EXPECT_TRUE(near(shownAt(view, rect, 0.92, 0.06), red))
            << "top right: " << shownAt(view, rect, 0.92, 0.06).name().toStdString();
        EXPECT_TRUE(
            savePicture(QString("albums_browser_photo_with_orientation_mark_%1").arg(cases[index].orientation)));
    }
}

TEST_F(AlbumScreensTest, ADraggedMouseTurnsThePhotoOrPansAZoomedOneAndOnlyAStillPressTaps)
{
    AlbumsClassDetailViewController* grid = openGrid(1, 5);
    QubPhotoBrowser* browser = openBrowser(grid, 1);
    ASSERT_NE(browser, nullptr);
    plat::ScrollView* pages = browser->photoScrollView();
    // Serves as the unit for the offsets below: the browser opened on index 1, so the pager begins
    // at one page width.
    const int pageWidth = pages->width();
    QubPhotoView* page = browser->visiblePhotoViews().first();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !page->isLoading(); }));
    ASSERT_EQ(browser->titleBar()->alpha(), 1);

    // Slowly to the left, past half a photo: the next one, and no tap
    // (which would hide the title bar).
    {
        // The block bounds the drag: the finger stays down between the two moves, which lets the
        // offset be read on the way, and the page settles once the object is gone.
        testsupport::WindowDrag drag(page, QPoint(260, 200));
        drag.moveBy(QPoint(-120, 0), 12, 60);
        // The pager follows the finger point for point: 120 to the left adds 120 to the offset of
        // page 1.
        EXPECT_EQ(pages->contentOffset().x(), pageWidth + 120);
        EXPECT_TRUE(savePicture("albums_browser_mid_drag"));
        drag.moveBy(QPoint(-80, 0), 8, 60);
    }
    EXPECT_EQ(pages->contentOffset().x(), 2 * pageWidth);
    EXPECT_EQ(browser->currentPhotoIndex(), 2u);
    EXPECT_EQ(browser->titleBar()->alpha(), 1);
    EXPECT_TRUE(savePicture("albums_browser_after_drag"));

    // Zoomed in, the photo pans under the finger and the pages stay.
    page = nullptr;
    // Found by its tag, 1002, as the list may hold a neighbouring page as well and its first entry
    // need not be the photo now shown.
    for (QubPhotoView* shown : browser->visiblePhotoViews())
        if (shown->tag() == 1002)
            page = shown;
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !page->isLoading(); }));
    page->pinch()->pinch({1.0, 2.0});
    const QPoint zoomedAt = page->contentOffset();
    ASSERT_TRUE(testsupport::dragThroughWindow(page, QPoint(200, 200), QPoint(-100, -40), 10, 60));
    // The content moves with the finger, so the offset changes the opposite way: a drag by (−100,
    // −40) adds (100, 40).
    EXPECT_EQ(page->contentOffset(), zoomedAt + QPoint(100, 40));
    EXPECT_EQ(pages->contentOffset().x(), 2 * pageWidth);
    // Half of 2.0 is 1.0 again. The still press below is thus tried on an unzoomed photo, whose
    // own scrolling is off.
    page->pinch()->pinch({1.0, 0.5});
    ASSERT_FALSE(page->isScrollEnabled());

    // A press that stays put is the single tap.
    ASSERT_TRUE(testsupport::clickThroughWindow(page, QPoint(160, 200)));
    EXPECT_EQ(browser->titleBar()->alpha(), 0);
}

TEST_F(AlbumScreensTest, TheCommentPanelSlidesAndFollowsADraggingFinger)
{
    server.onCommand("getalbumcomment",
                     StandInReply::json(json(QVariantMap{
                         {"result", 1}, {"msglist", QVariantList{comment(1, "好看"), comment(2, "同意", "王老师")}}})));
    AlbumsClassDetailViewController* grid = openGrid(1, 3);
    QubPhotoBrowser* browser = openBrowser(grid, 0);
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return browser->topicArray.size() == 2; }));
    plat::View* panel = browser->topicBgView;
    const int h = browser->view()->height();
    // At rest 44 points of the panel stand above the lower edge of the screen.
    ASSERT_EQ(panel->frame().top(), h - 44);

    // A tap on the head slides the panel up rather than putting it there.
    ASSERT_TRUE(testsupport::clickThroughWindow(browser->topButton, QPoint(160, 22)));
    // Read straight after the tap, with no wait: a top still below 63 means that the panel is on
    // its way, and 63 is its raised position.
    EXPECT_GT(panel->frame().top(), 63) << "no jump";
    ASSERT_TRUE(testsupport::waitUntil([&] { return browser->isPanelRaised(); }));
    EXPECT_EQ(panel->frame().top(), 63);
    EXPECT_EQ(browser->topButton->currentTitle(), "下拉隐藏相片评论");

    // Dragged down by the head: the panel goes with the finger, then drops
    // to its head since its centre ended below 510.
    QList<int> tops;
    ASSERT_TRUE(testsupport::dragThroughWindow(browser->topButton, QPoint(160, 22), QPoint(0, 200), 20, 20));
    EXPECT_EQ(panel->frame().top(), 63 + 200) << "where the finger left it";
    // The head's selected state marks a lowered panel, so it serves here as the sign that the
    // slide is over.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        tops << panel->frame().top();
        return browser->topButton->isSelected();
    }));
    // After a drag the panel comes to rest at h − 50, not at the h − 44 it had when the browser
    // opened; the next drag is reckoned from here.
    EXPECT_EQ(panel->frame().top(), h - 50);
    EXPECT_EQ(browser->topButton->currentTitle(), "上拉查看相片评论");
    // At least one position strictly between the release point, 63 + 200 = 263, and the resting
    // place must have been seen. A jump would leave none.
    EXPECT_TRUE(std::any_of(tops.begin(), tops.end(), [&](int top) { return top > 263 && top < h - 50; }))
        << "it slides the rest of the way";

    // Dragged up from the head, slowly: it follows, then rises the whole way.
    ASSERT_TRUE(testsupport::dragThroughWindow(browser->topButton, QPoint(100, 22), QPoint(0, -300), 30, 30));
    EXPECT_EQ(panel->frame().top(), h - 50 - 300);
    ASSERT_TRUE(testsupport::waitUntil([&] { return browser->isPanelRaised(); }));
    EXPECT_EQ(panel->frame().top(), 63);
    EXPECT_FALSE(browser->topButton->isSelected());
    EXPECT_TRUE(savePicture("albums_browser_panel_dragged"));

    // Scrolling the comment list moves the list, not the panel.
    ASSERT_TRUE(testsupport::dragThroughWindow(browser->pinlunTableView, QPoint(160, 40), QPoint(0, 120), 10, 30));
    EXPECT_EQ(panel->frame().top(), 63);
}

TEST_F(AlbumScreensTest, AFadedTitleBarTakesNoTaps)
{
    AlbumsClassDetailViewController* grid = openGrid(1, 3);
    QubPhotoBrowser* browser = openBrowser(grid, 1);
    ASSERT_NE(browser, nullptr);
    ASSERT_NE(browser->deleteButton(), nullptr);
    QubPhotoView* page = browser->visiblePhotoViews().first();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !page->isLoading(); }));

    // One tap on the photo fades the bar; its buttons are no targets then.
    ASSERT_TRUE(testsupport::clickThroughWindow(page, page->rect().center()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return browser->titleBar()->alpha() == 0; }));
    EXPECT_TRUE(savePicture("albums_browser_bar_faded"));
    // A tap where a faded button is reaches the photo below, which brings
    // the bar back; nothing of the button happens. (Taps further apart than
    // a double tap, which would zoom the photo instead.)
    const auto apart = [] { testsupport::spinFor(QApplication::doubleClickInterval() + 50); };
    // Every round begins and ends with the bar faded: the tap at the button's place brings it
    // back, and the tap on the photo at the end of the round fades it again for the next button.
    for (plat::Button* button : {browser->backButton(), browser->menuButton(), browser->deleteButton()}) {
        ASSERT_EQ(browser->titleBar()->alpha(), 0);
        // tap() itself reports that a button on a faded bar cannot be pressed.
        EXPECT_FALSE(button->tap());
        apart();
        ASSERT_TRUE(testsupport::clickThroughWindow(button, button->rect().center()));
        ASSERT_TRUE(testsupport::waitUntil([&] { return browser->titleBar()->alpha() == 1; }));
        // One check for each button: going back would have changed the top screen, the menu would
        // have opened a sheet, and deleting would have raised an alert.
        EXPECT_EQ(nav->topViewController(), browser);
        EXPECT_EQ(plat::ActionSheet::current(), nullptr);
        EXPECT_EQ(takeAlert(), "<none>");
        apart();
        ASSERT_TRUE(testsupport::clickThroughWindow(page, page->rect().center()));
        ASSERT_TRUE(testsupport::waitUntil([&] { return browser->titleBar()->alpha() == 0; }));
    }

    // Tapped back into view, the buttons work again.
    apart();
    // The loop leaves the bar faded, so one more tap is needed to bring it back before the delete
    // button is tried.
    ASSERT_TRUE(testsupport::clickThroughWindow(page, page->rect().center()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return browser->titleBar()->alpha() == 1; }));
    ASSERT_TRUE(testsupport::clickThroughWindow(browser->deleteButton(), browser->deleteButton()->rect().center()));
    EXPECT_EQ(takeAlert(), "图片|需要删除这张照片吗?|取消,确认");
}

TEST_F(AlbumScreensTest, ACommentGoesToThePanelsPhotoAndTheTextStaysUntilItIsIn)
{
    server.onCommand("getalbumcomment", StandInReply::json(R"({"result":1,"msglist":[]})"));
    AlbumsClassDetailViewController* grid = openGrid(1, 3);
    QubPhotoBrowser* browser = openBrowser(grid, 0);
    ASSERT_NE(browser, nullptr);
    // The opening load is let through first, so that it cannot be mistaken later for the reload
    // after an accepted comment.
    ASSERT_TRUE(waitForCommand("getalbumcomment"));
    ASSERT_TRUE(browser->topButton->tap());
    ASSERT_TRUE(testsupport::waitUntil([&] { return browser->isPanelRaised(); }));

    // Blank: refused without a request.
    browser->sendField->typeText("   ");
    // Three spaces are not empty text, yet they have to count as blank.
    ASSERT_TRUE(browser->sendButton->tap());
    EXPECT_EQ(shortMessage(browser->view()), "输入内容为空，请重新输入！");
    EXPECT_TRUE(server.requestsOf("addalbumcomment").isEmpty());

    // A refusal keeps the text and shows the server's reason.
    server.onCommand("addalbumcomment", {StandInReply::json(R"({"result":0,"desc":"评论太频繁"})"),
                                         StandInReply::json(R"({"result":1,"desc":"评论成功"})")});
    // Removes the spaces typed above, which would otherwise count towards the length and be sent
    // with the comment.
    browser->sendField->setText(QString());
    browser->sendField->typeText("拍得 真好 😀");
    // Length is counted in UTF-16 units: four characters, two spaces and an emoji worth two make
    // 8, so 132 remain.
    EXPECT_EQ(browser->gudingLabel->text(), QString("温馨提示：评论最多还可以输入%1个字").arg(140 - 8));
    ASSERT_TRUE(browser->sendButton->tap());
    ASSERT_TRUE(waitForCommand("addalbumcomment"));
    const testsupport::StandInRequest sent = server.requestsOf("addalbumcomment").first();
    EXPECT_EQ(sent.field("content"), "拍得 真好 😀");
    // The browser was opened on cell 0 of three photos, which is pid 3.
    EXPECT_EQ(sent.field("photo_id"), "3");
    EXPECT_EQ(sent.field("userid"), "4711");
    EXPECT_EQ(sent.field("sendorigin"), "a03");
    ASSERT_TRUE(testsupport::waitUntil([&] { return shortMessage(browser->view()) == "评论太频繁"; }));
    EXPECT_EQ(browser->sendField->text(), "拍得 真好 😀");

    // Accepted: the field empties and the list is asked again.
    const int loads = int(server.requestsOf("getalbumcomment").size());
    // Nothing is typed again: the text kept after the refusal is what goes out, and the second
    // scripted reply accepts it.
    ASSERT_TRUE(browser->sendButton->tap());
    ASSERT_TRUE(testsupport::waitUntil([&] { return shortMessage(browser->view()) == "发送成功！"; }));
    EXPECT_TRUE(browser->sendField->text().isEmpty());
    EXPECT_EQ(browser->gudingLabel->text(), "温馨提示：评论最多可以输入140个字");
    EXPECT_TRUE(waitForCommand("getalbumcomment", loads + 1));

    // Past 140 characters the text is cut at a whole character.
    browser->sendField->setText(QString(139, QChar(u'字')));
    // 139 characters and an emoji of two units make 141. A cut at 140 would split the surrogate
    // pair, so the whole emoji is dropped and 139 characters stay.
    browser->sendField->typeText("😀");
    EXPECT_EQ(browser->sendField->text(), QString(139, QChar(u'字')));
    EXPECT_EQ(browser->gudingLabel->text(), "温馨提示：评论最多还可以输入0个字");
}

TEST_F(AlbumScreensTest, SavingWritesTheFullPictureShownToThePhotoAlbum)
{
    AlbumsClassDetailViewController* grid = openGrid(1, 3);
    QubPhotoBrowser* browser = openBrowser(grid, 1);
    ASSERT_NE(browser, nullptr);
    QubPhotoView* page = browser->visiblePhotoViews().first();
    // The full picture has to be loaded before the menu is used, since the size check at the end
    // expects that one to be saved.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !page->isLoading(); }));
    ASSERT_TRUE(browser->menuButton()->tap());
    plat::ActionSheet* sheet = plat::ActionSheet::current();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), "请选择操作");
    ASSERT_TRUE(sheet->clickButtonAtIndex(sheet->firstOtherButtonIndex()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return shortMessage(browser->view()) == "成功保存到相册"; }));
    // Exactly one file is expected, so the album folder must be empty when the test begins.
    const QStringList saved = QDir(plat::PhotoAlbum::folder()).entryList(QDir::Files);
    ASSERT_EQ(saved.size(), 1);
    const QImage image(QDir(plat::PhotoAlbum::folder()).absoluteFilePath(saved.first()));
    EXPECT_EQ(image.size(), QSize(480, 360)) << "the full picture, not the thumbnail";
}

TEST_F(AlbumScreensTest, UploadSendsTheCaptionedPictureAndReportsBack)
{
    int updates = 0;
    auto* upload = new UploadImageViewController();
    // Type 0 uploads into the album given here. All of these members are set before the screen is
    // shown, and the label above the picture already names the album.
    upload->type = 0;
    upload->entity.aid = 7;
    upload->albumName = "春游";
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(QColor(30, 140, 90));
    upload->image = image;
    upload->updateblock = [&] { ++updates; };
    nav = show(upload);
    EXPECT_EQ(upload->folderTextField->text(), "照片上传至:春游");

    // A list of replies is used up in order: the first send is refused, the second accepted.
    server.onCommand("send_photo", {StandInReply::json(R"({"result":0,"desc":"相册已满"})"),
                                    StandInReply::json(R"({"result":1,"desc":"上传成功"})")});
    // One character too many. The caption sent must have 140, and nothing may stop the upload.
    upload->textField->typeText(QString(141, QChar(u'春')));
    EXPECT_TRUE(savePicture("albums_upload"));
    upload->onSend();
    ASSERT_TRUE(waitForCommand("send_photo"));
    const testsupport::StandInRequest first = server.requestsOf("send_photo").first();
    // The extra parentheses keep the preprocessor from reading the commas of the braced list as
    // macro arguments.
    EXPECT_EQ(first.fieldNames(), (QStringList{"id", "album_id", "username", "caption", "aid", "type", "sendorigin",
                                               "commandtype", "origin", "extend", "fileupload"}));
    EXPECT_EQ(first.field("caption"), QString(140, QChar(u'春')));
    EXPECT_EQ(first.field("album_id"), "7");
    const testsupport::StandInPart& file = first.parts.last();
    EXPECT_TRUE(file.fileName.endsWith(".jpg"));
    EXPECT_EQ(file.contentType, "image/jpeg");
    const QImage sent = QImage::fromData(file.data, "JPEG");
    ASSERT_EQ(sent.size(), image.size());
    // Lossy compression shifts colours a little: the green of 140 may arrive as anything from 128
    // to 152.
    EXPECT_NEAR(sent.pixelColor(200, 150).green(), 140, 12) << "a quality that keeps the picture";
    ASSERT_TRUE(testsupport::waitUntil([&] { return shortMessage(upload->view()) == "相册已满"; }));
    // The block runs after a refused upload as well, so it means that an attempt has ended and not
    // that a photo was added. The screen stays open on a refusal.
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(nav->topViewController(), upload);

    upload->onSend();
    ASSERT_TRUE(testsupport::waitUntil([&] { return shortMessage(upload->view()) == "上传成功"; }));
    EXPECT_EQ(updates, 2);
}

TEST_F(AlbumScreensTest, TheListShownAgainAfterAnUploadCountsTheNewPhoto)
{
    const auto albums = [&](int size) {
        const QVariantList list{springOutingAlbum(size)};
        return StandInReply::json(json(QVariantMap{{"result", 1}, {"msglist", list}}));
    };
    // The first load of the list gets a count of 2 and the second a count of 3. The new number can
    // therefore appear only if the list really asks again.
    server.onCommand("getalbums", {albums(2), albums(3)});
    scriptPhotos(2);
    auto* list = new AlbumsClassViewController();
    nav = show(list);
    // Returns an empty text while the row does not exist, which lets the waits poll it from the
    // start.
    const auto countShown = [&] {
        auto* row =
            qobject_cast<xiangceTableViewCell*>(list->tableView->cellForRowAtIndexPath(plat::IndexPath::forRow(0, 0)));
        return row ? row->countLabel()->text() : QString();
    };
    ASSERT_TRUE(testsupport::waitUntil([&] { return countShown() == "共有2张照片"; }));

    ASSERT_TRUE(list->tableView->tapRowAtIndexPath(plat::IndexPath::forRow(0, 0)));
    auto* grid = qobject_cast<AlbumsClassDetailViewController*>(nav->topViewController());
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return grid->gridView->cells().size() == 2; }));

    // 上传图片: the camera button, "从相册上传", a picture, then "✓".
    const QString picked = homePath() + "/third.png";
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(QColor(90, 160, 90));
    ASSERT_TRUE(image.save(picked));
    // Stands in for the file dialog, which would otherwise wait for a person. The setting is
    // static and outlives this test unless it is cleared.
    plat::ImagePickerController::setFileChooser([picked](QWidget*) { return picked; });
    ASSERT_TRUE(grid->navigationItem()->rightBarButtonItem()->tap());
    plat::ActionSheet* sheet = plat::ActionSheet::current();
    ASSERT_NE(sheet, nullptr);
    // The sheet's second choice, 从相册上传.
    ASSERT_TRUE(sheet->clickButtonAtIndex(sheet->firstOtherButtonIndex() + 1));
    UploadImageViewController* upload = nullptr;
    const bool presented = testsupport::waitUntil([&] {
        // The upload screen comes inside a navigation controller of its own, presented by the
        // grid, so it is not found through `nav`.
        auto* stack = qobject_cast<plat::NavigationController*>(grid->presentedViewController());
        upload = stack ? qobject_cast<UploadImageViewController*>(stack->topViewController()) : nullptr;
        return upload != nullptr;
    });
    // Cleared before the assertion below, which leaves the test on failure and would otherwise
    // leave the chooser set for the tests that follow.
    plat::ImagePickerController::setFileChooser({});
    ASSERT_TRUE(presented);
    server.onCommand("send_photo", StandInReply::json(R"({"result":1,"desc":"上传成功"})"));
    // Changed before the upload is sent, because the grid reloads by itself afterwards and has to
    // find three photos.
    scriptPhotos(3);
    ASSERT_TRUE(upload->navigationItem()->rightBarButtonItem()->tap());
    ASSERT_TRUE(testsupport::waitUntil([&] { return grid->presentedViewController() == nullptr; }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return grid->gridView->cells().size() == 3; }));

    // Back on the list, the album counts the third photo.
    ASSERT_TRUE(grid->navigationItem()->leftBarButtonItem()->tap());
    ASSERT_EQ(nav->topViewController(), list);
    // The row still held the old count while the list was covered. Going back makes it load again,
    // and the second scripted reply carries the 3.
    ASSERT_TRUE(testsupport::waitUntil([&] { return countShown() == "共有3张照片"; }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return shortMessages(list->view()).isEmpty(); }));
    EXPECT_TRUE(savePicture("albums_list_after_upload"));
}

// A picture of the user's own, picked for the album in any format the
// platform reads (a bitmap as well as a JPEG or PNG), goes up as a JPEG of
// the whole picture; the chooser's dialog offers the format. Driven through
// the window: the camera button, "从相册上传", the pick, then "✓".
TEST_F(AlbumScreensTest, APictureOfHerOwnInAnyFormatIsUploadedAsAJpeg)
{
    EXPECT_TRUE(plat::ImagePickerController::offeredFilter().contains("*.bmp"));
    AlbumsClassDetailViewController* grid = openGrid(1, 2);
    server.onCommand("send_photo", StandInReply::json(R"({"result":1,"desc":"上传成功"})"));
    const QImage picture = testsupport::quarters(640, 480);
    struct Case {
        QString name;
        QByteArray bytes;
    };
    // The same picture in three encodings, so that the checks on the uploaded copy can be the same
    // for all.
    const QList<Case> cases{
        {"photo.jpg", testsupport::encodedPicture(picture, "JPEG", 95)},
        {"scan.png", testsupport::encodedPicture(picture, "PNG", -1)},
        {"mine.bmp", testsupport::encodedPicture(picture, "BMP", -1)},
    };
    // Number of uploads so far. The server keeps those of earlier cases, so case n has to wait for
    // request n.
    int sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString picked = homePath() + "/" + c.name;
        QFile file(picked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        // Closed before the pick, so that all bytes are on disk when the picker reads the file.
        file.close();
        plat::ImagePickerController::setFileChooser([picked](QWidget*) { return picked; });
        ASSERT_TRUE(testsupport::tapThroughWindow(grid->navigationItem()->rightBarButtonItem()));
        plat::ActionSheet* sheet = plat::ActionSheet::current();
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(sheet->clickButtonAtIndex(sheet->firstOtherButtonIndex() + 1));
        UploadImageViewController* upload = nullptr;
        const bool presented = testsupport::waitUntil([&] {
            auto* stack = qobject_cast<plat::NavigationController*>(grid->presentedViewController());
            upload = stack ? qobject_cast<UploadImageViewController*>(stack->topViewController()) : nullptr;
            return upload != nullptr;
        });
        // Cleared before the assertion, which would leave the test and keep this file chosen for
        // others.
        plat::ImagePickerController::setFileChooser({});
        ASSERT_TRUE(presented) << "the pick was refused: "
                               << (plat::AlertView::current() ? plat::AlertView::current()->title().toStdString() : "");
        if (c.name.endsWith(".bmp")) {
            EXPECT_TRUE(savePicture("albums_upload_bitmap"));
        }
        ASSERT_TRUE(testsupport::tapThroughWindow(upload->navigationItem()->rightBarButtonItem()));
        ASSERT_TRUE(waitForCommand("send_photo", ++sent));
        const testsupport::StandInPart& part = server.requestsOf("send_photo").last().parts.last();
        EXPECT_EQ(part.contentType, "image/jpeg");
        EXPECT_TRUE(part.fileName.endsWith(".jpg")) << part.fileName.toStdString();
        // JPEG data begins with these three bytes, so the content is judged here and not only the
        // declared type and the file name.
        EXPECT_TRUE(part.data.startsWith("\xFF\xD8\xFF")) << "a JPEG";
        const QImage uploaded = QImage::fromData(part.data, "JPEG");
        ASSERT_EQ(uploaded.size(), picture.size()) << "the whole picture";
        // (480, 360) is the middle of the lower right quarter, yellow, and (160, 360) below is the
        // middle of the lower left one, blue. In a mirrored picture the second point would be
        // yellow, with next to no blue.
        const QColor yellow(uploaded.pixel(480, 360));
        EXPECT_GT(yellow.red(), 200);
        EXPECT_GT(yellow.green(), 200);
        EXPECT_LT(yellow.blue(), 60);
        EXPECT_GT(QColor(uploaded.pixel(160, 360)).blue(), 200) << "upright, not mirrored";
        // The next case taps the camera button of the grid, which has to be uncovered first.
        ASSERT_TRUE(testsupport::waitUntil([&] { return grid->presentedViewController() == nullptr; }));
    }
}

TEST_F(AlbumScreensTest, TheChooserOffersOnlyTheUsersOwnAlbums)
{
    scriptAlbums();
    auto* upload = new UploadImageViewController();
    // Type 1 starts without an album: the label names none, and sending is refused with an alert
    // until one is chosen.
    upload->type = 1;
    QImage image(100, 80, QImage::Format_RGB32);
    image.fill(Qt::gray);
    upload->image = image;
    nav = show(upload);
    EXPECT_EQ(upload->folderTextField->text(), "照片上传至:");
    upload->onSend();
    EXPECT_EQ(takeAlert(), "上传图片|请选择一个目录|确定");
    EXPECT_TRUE(server.requestsOf("send_photo").isEmpty());

    ASSERT_TRUE(upload->chooseButton->tap());
    AlbumFolderChooseView* chooser = AlbumFolderChooseView::current();
    ASSERT_NE(chooser, nullptr);
    // Two albums were scripted, but only album 7 has the user's own uid; the one of user 4800 is
    // left out.
    ASSERT_TRUE(testsupport::waitUntil([&] { return chooser->arrayList.size() == 1; }));
    EXPECT_EQ(chooser->arrayList.first().name, "春游");
    EXPECT_TRUE(savePicture("albums_upload_chooser"));
    ASSERT_TRUE(chooser->tableView->tapRowAtIndexPath(plat::IndexPath::forRow(0, 0)));
    EXPECT_EQ(AlbumFolderChooseView::current(), nullptr);
    EXPECT_EQ(upload->folderTextField->text(), "照片上传至:春游");
    EXPECT_TRUE(upload->didChooseFolder);
    // The choice also fills in the album id, which an upload from this screen needs as its target.
    EXPECT_EQ(upload->entity.aid, 7);
}

} // namespace

namespace {

const QByteArray kCommunityUser = R"({"id":"4711","profile_url":"","sex":"女","clazz":[],"type":1,"province_add":"p",
    "login_name":"wanglaoshi","name":"王老师","remote_id":"4711","nickname":"芳","tel":"1","dn":"1"})";

// Builds a comment with a whole user record nested in it, the shape the community service's
// replies take here. Only a one-digit id gives a proper time: 1 makes "2024-05-02 10:01", while 10
// would make "10:010".
QVariantMap signedComment(int id, const QString& text, const QString& name, const QString& avatar)
{
    return {{"comment_id", id},
            {"time", "2024-05-02 10:0" + QString::number(id)},
            {"text", text},
            {"source", "班级相册"},
            {"user", QVariantMap{{"id", QString::number(5000 + id)},
                                 {"profile_url", avatar},
                                 {"sex", "男"},
                                 {"clazz", QVariantList{}},
                                 {"type", 3},
                                 {"province_add", "p"},
                                 {"login_name", "x"},
                                 {"name", name},
                                 {"remote_id", "1"},
                                 {"nickname", "n"},
                                 {"tel", "1"},
                                 {"dn", "1"}}}};
}

// Adds what the community service needs to the album fixture. Its calls are told apart by path and
// not by command, and signInToCommunity() has to run before a screen is shown, as the requests
// carry the token and the user id obtained there.
class PhotoCommentListTest : public AlbumsTest {
protected:
    // The newest request to that path.
    testsupport::StandInRequest requestTo(const QString& path) const
    {
        // Searched from the back, as the newest request is the last one. With no match an empty
        // request is returned, so a caller's field checks fail without a crash.
        const QList<testsupport::StandInRequest> all = server.requests();
        for (auto it = all.crbegin(); it != all.crend(); ++it)
            if (it->path == path)
                return *it;
        return {};
    }
    void signInToCommunity()
    {
        // Both replies stand before signIn() is called: it fetches a token first and then the
        // account belonging to it.
        server.onPath("/oauth/token", StandInReply::json(R"({"access_token":"TOKEN"})"));
        server.onPath("/api/account.getLoggedInUser", StandInReply::json(kCommunityUser));
        bool done = false;
        CommunityClient::sharedClient().signIn("wanglaoshi", "123456", "1",
                                               [&](const auto&, const auto&) { done = true; });
        // The callback ignores its arguments, so this waits for the end of the sign-in and not for
        // its success. A failed assertion in a helper leaves only the helper; the test itself goes
        // on.
        ASSERT_TRUE(testsupport::waitUntil([&] { return done; }));
    }
};

TEST_F(PhotoCommentListTest, CommentsShowTheirOwnAuthorsAndANewOneIsSentSigned)
{
    signInToCommunity();
    servePictures(2);
    // Two different pictures, so that an avatar shown beside the wrong author can be told from the
    // right one.
    const QString avatarOne = server.baseUrl() + "p/1.png";
    const QString avatarTwo = server.baseUrl() + "p/2.png";
    QVariantList comments{signedComment(1, "真好看[#微笑]", "李明家长", avatarOne),
                          signedComment(2, "同意！", "张雨家长", avatarTwo)};
    server.onPath("/api/photo.getComments", StandInReply::json(json(comments)));
    auto* screen = new PhotoCommentListViewController();
    screen->pid = "301";
    show(screen);
    EXPECT_EQ(screen->title(), "评论列表");
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->arrayList.size() == 2; }));
    const testsupport::StandInRequest listed = requestTo("/api/photo.getComments");
    EXPECT_EQ(listed.field("photo_id"), "301");
    EXPECT_EQ(listed.field("uid"), "4711");

    // Each row its own author's picture, also when the cell is reused.
    auto avatarOf = [&](int row) {
        // The avatar carries tag 1 in the cell. When the cell or the view is missing the result is
        // an empty URL, which fails the comparison without dereferencing null.
        plat::TableViewCell* cell = screen->tableView->cellForRowAtIndexPath(plat::IndexPath::forRow(row, 0));
        auto* avatar = cell ? qobject_cast<plat::RemoteImageView*>(cell->contentView()->viewWithTag(1)) : nullptr;
        return avatar ? avatar->imageURL() : QUrl();
    };
    EXPECT_EQ(avatarOf(0), QUrl(avatarOne));
    EXPECT_EQ(avatarOf(1), QUrl(avatarTwo));
    // With the two comments exchanged, each row's cell must drop the avatar it had; one that set
    // it only at its creation would fail here.
    comments.swapItemsAt(0, 1);
    server.onPath("/api/photo.getComments", StandInReply::json(json(comments)));
    screen->refreshHeaderView->beginRefreshing();
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->arrayList.first().text == "同意！"; }));
    EXPECT_EQ(avatarOf(0), QUrl(avatarTwo));
    EXPECT_EQ(avatarOf(1), QUrl(avatarOne));
    EXPECT_TRUE(savePicture("albums_comment_list"));

    // A refused comment keeps its text; an accepted one empties the bar.
    server.onPath("/api/photo.addComment",
                  {StandInReply::json(R"({"result":0})"), StandInReply::json(R"({"result":1})")});
    // Holds an ampersand, an equals sign, a plus, a space and a Chinese character. Each has a
    // meaning or needs escaping in a form body, and all have to arrive as typed.
    const QString text = "a&b=c +1 好";
    screen->inputView->textView->typeText(text);
    ASSERT_TRUE(screen->inputView->sendButton->tap());
    ASSERT_TRUE(testsupport::waitUntil([&] { return shortMessage(screen->view()) == "发送失败"; }));
    EXPECT_EQ(screen->inputView->text(), text);
    const testsupport::StandInRequest added = requestTo("/api/photo.addComment");
    EXPECT_EQ(added.field("content"), text);
    // The signature covers the fields run together without separators, in this order, with
    // photo_id written without an equals sign and the comment unescaped. Its MD5 over the UTF-8
    // bytes goes out in upper-case hex, so a change in order or spelling alters the whole value.
    const QString base = "v=1.0access_token=TOKENphoto_id301uid=4711content=" + text;
    EXPECT_EQ(added.field("sig"),
              QString::fromLatin1(QCryptographicHash::hash(base.toUtf8(), QCryptographicHash::Md5).toHex().toUpper()));
    // Sends the text kept after the refusal once more; the second scripted reply accepts it.
    ASSERT_TRUE(screen->inputView->sendButton->tap());
    ASSERT_TRUE(testsupport::waitUntil([&] { return shortMessage(screen->view()) == "发送成功"; }));
    EXPECT_TRUE(screen->inputView->text().isEmpty());
}

// The rows of the first load, before any refresh: each time stands at the
// right of the row, clear of the avatar and the name.
TEST_F(PhotoCommentListTest, TheFirstLoadPlacesEachTimeAtTheRightOfItsRow)
{
    signInToCommunity();
    // Names from one character to a long one with brackets: the long one is the case in which a
    // name could run into the time.
    const QVariantList comments{signedComment(1, "照片拍得真好，孩子们笑得很开心[#微笑]", "李明家长", ""),
                                signedComment(2, "同意！", "欧阳娜娜妈妈（二班家委会）", ""),
                                signedComment(3, "谢谢老师", "张", "")};
    server.onPath("/api/photo.getComments", StandInReply::json(json(comments)));
    auto* screen = new PhotoCommentListViewController();
    screen->pid = "301";
    show(screen);
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->arrayList.size() == comments.size(); }));
    // The rows exist before their layout has settled, so the geometry is read only when nothing is
    // pending.
    ASSERT_TRUE(testsupport::waitForIdle());
    for (int row = 0; row < int(comments.size()); ++row) {
        plat::TableViewCell* cell = screen->tableView->cellForRowAtIndexPath(plat::IndexPath::forRow(row, 0));
        ASSERT_NE(cell, nullptr) << row;
        QWidget* avatar = cell->contentView()->viewWithTag(1);
        QWidget* name = cell->contentView()->viewWithTag(2);
        // Tags identify the parts of a cell: 1 the avatar, 2 the name, 3 the time.
        auto* time = qobject_cast<plat::Label*>(cell->contentView()->viewWithTag(3));
        ASSERT_TRUE(avatar && name && time) << row;
        EXPECT_EQ(time->text(), "2024-05-02 10:0" + QString::number(row + 1)) << row;
        const QRect shown = time->geometry();
        EXPECT_GT(shown.left(), avatar->geometry().right()) << row;
        EXPECT_GT(shown.left(), name->geometry().right()) << row;
        // QRect::right() is left + width − 1, hence the extra 1 beside the margin of 10. In a row
        // 320 wide the time would end at 309 and leave the columns 310 to 319 free.
        EXPECT_EQ(shown.right(), cell->contentView()->width() - 10 - 1) << row;
    }
    EXPECT_TRUE(savePicture("albums_comment_list_first_load"));
}

// The input bar grows upward with the lines of its text, its keys at the
// bottom, and is one line high again once the comment went.
TEST_F(PhotoCommentListTest, TheInputBarGrowsWithItsTextAndShrinksOnceSent)
{
    signInToCommunity();
    server.onPath("/api/photo.getComments", StandInReply::json("[]"));
    server.onPath("/api/photo.addComment", StandInReply::json(R"({"result":1})"));
    auto* screen = new PhotoCommentListViewController();
    screen->pid = "301";
    show(screen);
    ASSERT_TRUE(testsupport::waitForIdle());
    MessageInputView* bar = screen->inputView;
    // The frame at rest: one line high and with the keyboard down. The last check compares the
    // whole rectangle with it, position included.
    const QRect oneLine = bar->frame();
    EXPECT_EQ(oneLine.height(), 40);
    // How far each key stands from the bar's bottom.
    auto gapBelow = [&](QWidget* key) { return bar->height() - key->geometry().bottom(); };
    const int sendGap = gapBelow(bar->sendButton);
    const int faceGap = gapBelow(bar->faceButton);

    plat::TextView* text = bar->textView;
    // A click through the window gives the field the focus, which also brings the keyboard up; the
    // bar's expected position below takes that into account.
    ASSERT_TRUE(testsupport::clickThroughWindow(text, text->rect().center()));
    ASSERT_TRUE(text->isFirstResponder());
    text->typeText("今天的运动会真精彩😀，孩子们跑得飞快，");
    const int afterTyping = bar->height();
    // The face button opens the board, one face is put into the text, and a second press returns
    // to the keyboard. Typing then goes on after the face, so the height has to follow text from
    // both sources.
    ASSERT_TRUE(testsupport::clickThroughWindow(bar->faceButton, bar->faceButton->rect().center()));
    FaceButton* face = screen->faceBoard->faceKey(1);
    ASSERT_TRUE(testsupport::clickThroughWindow(face, face->rect().center()));
    ASSERT_TRUE(testsupport::clickThroughWindow(bar->faceButton, bar->faceButton->rect().center()));
    text->typeText("谢谢各位老师的辛苦付出，也谢谢家长们的热心帮忙！下次活动我们还来参加🎉🎉");
    ASSERT_TRUE(testsupport::waitForIdle());
    EXPECT_TRUE(savePicture("albums_comment_bar_grown"));

    // Each further line made the bar taller by its height; the bottom stays.
    const int grown = bar->height();
    EXPECT_GT(grown, afterTyping);
    EXPECT_GE(afterTyping, oneLine.height());
    EXPECT_EQ(text->height(), text->contentHeight()) << "every line shows, no empty one";
    // The bar's lower edge has moved by the height of the keyboard and nothing else; the added
    // lines went upward.
    EXPECT_EQ(bar->frame().bottom(), oneLine.bottom() - plat::Keyboard::frame().height());
    // The text view is 30 high inside the one-line bar of 40 and gains exactly what the bar gains:
    // with a bar of 80 it would be 70.
    EXPECT_EQ(text->height(), 30 + grown - oneLine.height());
    EXPECT_EQ(gapBelow(bar->sendButton), sendGap);
    EXPECT_EQ(gapBelow(bar->faceButton), faceGap);

    ASSERT_TRUE(testsupport::clickThroughWindow(bar->sendButton, bar->sendButton->rect().center()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return shortMessage(screen->view()) == "发送成功"; }));
    EXPECT_TRUE(bar->text().isEmpty());
    // The same frame as at the beginning, so the bar has given up its extra lines and is also back
    // at its place without the keyboard.
    EXPECT_EQ(bar->frame(), oneLine);
}

} // namespace

namespace {

// Uses the comment list's fixture for its sign-in and its lookup by path, since the new album goes
// to the community service while the list itself is loaded by a terminal command.
TEST_F(PhotoCommentListTest, TheNewAlbumDialogNeedsANameAndReloadsTheListAfterwards)
{
    signInToCommunity();
    server.onCommand("getalbums", StandInReply::json(R"({"result":1,"msglist":[]})"));
    server.onPath("/api/photo.addalbum", StandInReply::json(R"({"result":1,"aid":9})"));
    auto* list = new AlbumsClassViewController();
    show(list);
    ASSERT_TRUE(waitForCommand("getalbums"));

    // Without a name: the alert, nothing sent, the dialog stays for a return.
    list->addAlbums();
    ASSERT_NE(list->alertView, nullptr);
    // A line break typed into the description submits the dialog, here while the name is still
    // empty.
    list->descriptionTextView->typeText("\n");
    EXPECT_EQ(takeAlert(), "Varnel|相册名不能为空|确定");
    // The dialog is still there, so the name can be filled in without opening it again.
    EXPECT_NE(list->alertView, nullptr);

    list->nameTextField->typeText("秋游 & 冬");
    list->descriptionTextView->typeText("四年级");
    EXPECT_TRUE(savePicture("albums_new_album"));
    // Button 1 confirms. The dialog closes at once, before the server has answered, and the
    // success message appears on the list.
    list->dialogButtonClicked(1);
    EXPECT_EQ(list->alertView, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return shortMessage(list->view()) == "添加成功"; }));
    const testsupport::StandInRequest made = requestTo("/api/photo.addalbum");
    // The ampersand must not end the field: the name has to arrive whole.
    EXPECT_EQ(made.field("name"), "秋游 & 冬");
    EXPECT_EQ(made.field("description"), "四年级");
    // The second request for the albums, after the one at opening, shows that a new album makes
    // the list load again.
    EXPECT_TRUE(waitForCommand("getalbums", 2));
}

} // namespace
