// The own and the shared net-disk lists: what a row shows, the download
// question, the panel, the mark and the preview.
#include "NetDiskTest.h"
#include "tests/support/HostileReplies.h"
#include "tests/support/Waits.h"
#include "tests/support/WindowClicks.h"

#include "netdisk/AppYunTableViewCell.h"
#include "netdisk/DownloadView.h"
#include "netdisk/MyNetDiskViewController.h"
#include "netdisk/NetDiskFiles.h"
#include "netdisk/UploadFileViewController.h"
#include "netdisk/appYunPanViewController.h"

#include "app/screens/LoadFailureNotice.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PreviewController.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

using testsupport::StandInReply;
using testsupport::waitUntil;

namespace {

// Encodes a small one-colour picture in memory, so the download test can compare the saved file
// byte for byte and the preview has a real image to show.
QByteArray png()
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(40, 160, 90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class NetDiskScreensTest : public NetDiskTest {
protected:
    // Gives null when the table hands back null or a cell of another class. The wait for the row
    // count in each test therefore has to come before this call.
    AppYunTableViewCell* cell(plat::TableView* table, int row)
    {
        return qobject_cast<AppYunTableViewCell*>(table->cellForRowAtIndexPath(plat::IndexPath::forRow(row, 0)));
    }
    // The base URL is joined straight to "files/", so it must end in a slash. file("gone.pdf") is
    // then the address that onPath("/files/gone.pdf") answers.
    QString file(const QString& name) const { return server.baseUrl() + "files/" + name; }
};

} // namespace

// Each row puts a size, a share value and a file ending into the reply and names what the cell
// must make of them. Sizes and share values come as strings and as numbers, and both forms must
// read alike.
TEST_F(NetDiskScreensTest, OwnRowsShowIconSizeAndMarks)
{
    struct Row {
        QString name;
        QJsonValue size;
        QJsonValue share;
        QString icon;
        QString time;
        bool shared;
    };
    // The size is cut to whole thousands, not 1024s: "1234567" gives 1234k and 2048 gives 2k. A
    // size below one thousand still shows 1k, as with "500", while "0" stays 0k. The sharing mark
    // appears for "0", for the number 0 and for a missing value, and is absent for "1". An empty
    // icon name means that the cell shows no picture for that ending.
    const QList<Row> rows{
        {"photo.jpg", "1234567", "0", "wangpan_pic", "2026-12-01 09:30   1234k", true},
        {"notes.txt", "12345678", "1", "wangpan_txt", "2026-12-01 09:30   12345k", false},
        {"plan.doc", "500", QJsonValue(QJsonValue::Undefined), "wangpan_word", "2026-12-01 09:30   1k", true},
        {"成绩单.docx", "30000", "1", "wangpan_word", "2026-12-01 09:30   30k", false},
        {"empty.txt", "0", "1", "wangpan_txt", "2026-12-01 09:30   0k", false},
        {"期末复习视频.mp4", "209715200", "0", "wangpan_video", "2026-12-01 09:30   209715k", true},
        {"book.PDF", 2048, 0, "", "2026-12-01 09:30   2k", true},
        {"slides.pptx", "99999", "1", "", "2026-12-01 09:30   99k", false},
        {"song.mp3", "1000", "1", "wangpan_music", "2026-12-01 09:30   1k", false},
    };
    QJsonArray entries;
    for (const Row& row : rows)
        entries.append(entry(file(row.name), "描述 " + row.name + " 😀", row.size, row.share));
    server.onCommand("getNetDiskList", listReply(entries));
    // Written before the screen opens, so that exactly this row is found on disk and carries the
    // downloaded mark; the loop below expects the mark on no other row.
    writeFile(downloadFolder() + "/notes.txt", "作业");

    auto* screen = new MyNetDiskViewController();
    show(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->showListTableView->numberOfRowsInSection(0) == rows.size(); }));
    // The rows are there after the first reply, but a second request could still be on its way.
    // Letting things settle first gives the count of one below its meaning.
    ASSERT_TRUE(testsupport::waitForIdle());
    EXPECT_EQ(server.requestsOf("getNetDiskList").size(), 1) << "opening asks once";
    EXPECT_EQ(screen->title(), "我的网盘");
    for (int i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name.toStdString());
        AppYunTableViewCell* row = cell(screen->showListTableView, i);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->titleLable->text(), "描述 " + rows[i].name + " 😀");
        EXPECT_EQ(row->timeLabel->text(), rows[i].time);
        // isVisibleTo asks whether the label would show if its row did, so the answer does not
        // depend on the row being scrolled into view.
        EXPECT_EQ(row->shareLabel->isVisibleTo(row), rows[i].shared);
        EXPECT_EQ(row->downLoadLabel1->isVisibleTo(row), rows[i].name == "notes.txt");
        EXPECT_EQ(row->titleImage->image().isNull(), rows[i].icon.isEmpty());
        // The image check above tells only whether there is a picture at all; the name tells which
        // one was chosen.
        EXPECT_EQ(netdiskfiles::iconName(file(rows[i].name)), rows[i].icon);
    }
    EXPECT_TRUE(savePicture("netdisk_own_list"));
}

// Follows one file through its states: refused, downloaded, marked, and opened. The same row is
// tapped three times, and what a tap does depends on whether the file is already in the download
// folder.
TEST_F(NetDiskScreensTest, ADownloadAskedForWritesTheFileMarksTheRowAndOpensThePreview)
{
    const QByteArray picture = png();
    server.onPath("/files/春游合影.png", StandInReply::text(picture, "image/png"));
    server.onCommand("getNetDiskList", listReply({entry(file("春游合影.png"), "春游合影", "4096", "0")}));
    auto* screen = new MyNetDiskViewController();
    show(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->showListTableView->numberOfRowsInSection(0) == 1; }));

    // "否" leaves everything as it was.
    ASSERT_TRUE(screen->showListTableView->tapRowAtIndexPath(plat::IndexPath::forRow(0, 0)));
    // The argument is the index of the button to press: 1 is "否" and 0 is "是", in the order in
    // which the alert lists them.
    EXPECT_EQ(takeAlert(1), "信息提示|是否确认下载该文件|是,否");
    EXPECT_EQ(DownloadView::shownIn(window.get()), nullptr);

    // Counted before the second tap, so that the reload which follows a finished download can be
    // told from the request made on opening.
    const int listsBefore = server.requestsOf("getNetDiskList").size();
    ASSERT_TRUE(screen->showListTableView->tapRowAtIndexPath(plat::IndexPath::forRow(0, 0)));
    EXPECT_EQ(takeAlert(0), "信息提示|是否确认下载该文件|是,否");
    ASSERT_TRUE(waitUntil([&] { return shortMessages(screen->view()).contains("下载成功"); }));
    EXPECT_EQ(readFile(downloadFolder() + "/春游合影.png"), picture);
    EXPECT_EQ(DownloadView::shownIn(window.get()), nullptr) << "the panel has closed";
    ASSERT_TRUE(waitUntil([&] { return server.requestsOf("getNetDiskList").size() > listsBefore; }));
    // A request seen by the server does not mean that its reply has reached the table, so the
    // row's own state is waited for before the mark is read.
    ASSERT_TRUE(waitUntil([&] { return screen->isDownloaded(0); }));
    EXPECT_TRUE(cell(screen->showListTableView, 0)->downLoadLabel1->isVisibleTo(cell(screen->showListTableView, 0)));

    ASSERT_TRUE(screen->showListTableView->tapRowAtIndexPath(plat::IndexPath::forRow(0, 0)));
    // A file that is already downloaded opens without the question.
    EXPECT_EQ(takeAlert(), "<none>");
    auto* preview = qobject_cast<plat::PreviewController*>(screen->presentedViewController());
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->shownKind(), plat::PreviewController::Kind::Image);
    EXPECT_EQ(preview->shownPath(), downloadFolder() + "/春游合影.png");
    ASSERT_TRUE(preview->doneButton()->tap());
    ASSERT_TRUE(waitUntil([&] { return screen->presentedViewController() == nullptr; }));
}

// Five rows, each of which must end in a message: two addresses that give no usable file name, an
// answer of 404, a transfer cut short, and a file that is already there. Afterwards the disk must
// hold nothing but the file this test wrote itself.
TEST_F(NetDiskScreensTest, UnsafeNamesFailedDownloadsAndExistingFilesLeaveNothingThatReadsAsDownloaded)
{
    server.onPath("/files/gone.pdf", StandInReply::text("no", "text/plain", 404));
    // The header promises 5000 bytes, but 20 arrive before the connection closes. The status is
    // 200, so the shortfall in length is what shows that the download failed.
    server.onPath("/files/cut.pdf", StandInReply::rawBytes("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n"
                                                           "Connection: close\r\n\r\n%PDF-1.4 only a part"));
    // The first address ends in ".." and the second in a slash, which leaves an empty name. Used
    // as file names, they would point at a folder instead of a file in it.
    server.onCommand(
        "getNetDiskList",
        listReply({entry(file(".."), "上一级", "1", "1"), entry(server.baseUrl() + "files/", "目录", "1", "1"),
                   entry(file("gone.pdf"), "不存在", "1", "1"), entry(file("cut.pdf"), "断开", "1", "1"),
                   entry(file("later.txt"), "后来下载的", "1", "1")}));
    auto* screen = new MyNetDiskViewController();
    show(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->showListTableView->numberOfRowsInSection(0) == 5; }));

    const QStringList expected{"无效的下载链接", "无效的下载链接", "无效的下载链接", "无效的下载链接", "文件已存在"};
    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE(row);
        // Four of the five expected messages are the same text. Without clearing, the wait below
        // could be satisfied by the message of the row before.
        plat::ProgressHUD::hideAllHUDsForView(screen->view(), false);
        // The list has already been loaded when this file appears, so the row still counts as not
        // downloaded and asks its question. The clash has to be noticed when the download is
        // started.
        if (row == 4)
            writeFile(downloadFolder() + "/later.txt", "已经在了"); // after the list was loaded
        ASSERT_TRUE(screen->showListTableView->tapRowAtIndexPath(plat::IndexPath::forRow(row, 0)));
        EXPECT_EQ(takeAlert(0), "信息提示|是否确认下载该文件|是,否");
        ASSERT_TRUE(waitUntil([&] { return shortMessages(screen->view()).contains(expected[row]); }, 10000));
    }
    // Looks one level above the teacher's folder as well, because a file saved under a name such
    // as ".." or a leftover part would not have to lie inside it.
    const QStringList left =
        QDir(homePath() + "/Documents/download").entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    EXPECT_EQ(left, QStringList{"王老师"});
    EXPECT_EQ(QDir(downloadFolder()).entryList(QDir::Files), QStringList{"later.txt"});
    // The message alone would not prove that the old content survived.
    EXPECT_EQ(readFile(downloadFolder() + "/later.txt"), "已经在了");
}

TEST_F(NetDiskScreensTest, SharedListAsksByUserTypeAndShowsTheUploaderLine)
{
    // Replies given as a list are used in turn: the request on opening gets the 500, the one after
    // the button is tapped gets the entry. A failed first load must therefore not keep the other
    // tab from loading.
    const StandInReply broken = StandInReply::text("", "text/plain", 500);
    server.onCommand("get_shared_files",
                     QList{broken, listReply({entry(file("a.png"), "家长分享的照片", "2048", "0")})});
    auto* screen = new appYunPanViewController();
    show(screen);
    ASSERT_TRUE(server.waitForReplies(1));
    ASSERT_TRUE(testsupport::waitForIdle());
    EXPECT_EQ(server.requestsOf("get_shared_files").size(), 1) << "opening asks once";
    for (const auto& request : server.requestsOf("get_shared_files"))
        EXPECT_EQ(request.field("user_type"), "1");

    ASSERT_TRUE(screen->lastButton->tap());
    // The request made on opening stays in the server's record with user type 1, so the whole
    // record is searched for one with type 3.
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& request : server.requestsOf("get_shared_files")) {
            if (request.field("user_type") == "3")
                return true;
        }
        return false;
    }));
    // The two colours change places with the choice: the chosen button is blue, the other grey.
    EXPECT_EQ(screen->lastButton->backgroundColor(), QColor(0, 97, 254));
    EXPECT_EQ(screen->nowButton->backgroundColor(), QColor(120, 125, 137));
    // Until the table exists, its pointer is null; the test in front turns that into "not yet"
    // instead of a null access.
    ASSERT_TRUE(waitUntil(
        [&] { return screen->showListTableView && screen->showListTableView->numberOfRowsInSection(0) == 1; }));
    AppYunTableViewCell* row = cell(screen->showListTableView, 0);
    // The line joins school and class without a gap, then three spaces and the user's name, all
    // from the fixed fields that entry() fills in.
    EXPECT_EQ(row->classLabel->text(), "实验小学三年级(2)班   王芳");
    EXPECT_EQ(row->timeLabel->text(), "2026-12-01 09:30   2k");
    EXPECT_FALSE(row->shareLabel->isVisibleTo(row)) << "the shared list never marks sharing";
    EXPECT_TRUE(savePicture("netdisk_shared_list"));
}

// A list reply that never ends, announces 5 GB or trickles: the screen says
// the list could not be had, in the notice that stays under the rows it
// keeps, and a list that arrives later takes the notice away.
TEST_F(NetDiskScreensTest, AListWithoutEndOrThatTricklesFailsUnderTheRowsKept)
{
    // Kept in a named variable so that it lasts to the end of the test and also covers the cloud
    // list opened last. The waits of 20000 leave ample room beyond it.
    const testsupport::ShortRequestDeadline deadline(1500);
    const StandInReply list = listReply(
        {entry(file("作业.doc"), "本周作业要求", "2048", "0"), entry(file("a.png"), "运动会照片", "40960", "1")});
    server.onCommand("getNetDiskList", list);
    auto* screen = new MyNetDiskViewController();
    show(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->showListTableView->numberOfRowsInSection(0) == 2; }));

    // Away to another screen and back: the list is asked for again.
    auto awayAndBack = [&] {
        // Pushed and popped without animation, so the list screen is back on top when the lambda
        // returns and the reply set just before is the one it meets.
        nav->pushViewController(new plat::ViewController(), false);
        nav->popViewControllerAnimated(false);
    };
    const QList<QPair<const char*, StandInReply>> cases{
        {"without end", testsupport::endlessBody("application/json")},
        {"5 GB announced", testsupport::claimsFiveGigabytes("application/json")},
        {"one byte at a time", testsupport::trickle("application/json", 100)},
    };
    for (const auto& [name, reply] : cases) {
        SCOPED_TRACE(name);
        server.onCommand("getNetDiskList", reply);
        awayAndBack();
        ASSERT_TRUE(waitUntil(
            [&] {
                return LoadFailureNotice::textIn(screen->showListTableView) == LoadFailureNotice::networkFailedText();
            },
            20000));
        EXPECT_EQ(screen->showListTableView->numberOfRowsInSection(0), 2) << "the rows shown stay";
        // The name is a plain char pointer, and == on two of those would compare addresses; the
        // QByteArray makes it a comparison of text.
        if (QByteArray(name) == "one byte at a time") {
            EXPECT_TRUE(savePicture("netdisk_own_list_past_its_deadline"));
        }
        // A good list between the cases removes the notice. If it stayed, the next case's wait
        // would be met at once by the old one and prove nothing.
        server.onCommand("getNetDiskList", list);
        awayAndBack();
        ASSERT_TRUE(waitUntil([&] { return LoadFailureNotice::textIn(screen->showListTableView).isEmpty(); }));
    }

    // The cloud disk opened against a trickle: not grey and silent for ever.
    server.onCommand("get_shared_files", testsupport::trickle("application/json", 100));
    auto* cloud = new appYunPanViewController();
    nav->pushViewController(cloud, false);
    ASSERT_TRUE(waitUntil(
        [&] {
            return cloud->showListTableView
                   && LoadFailureNotice::textIn(cloud->showListTableView) == LoadFailureNotice::networkFailedText();
        },
        20000));
    EXPECT_TRUE(savePicture("netdisk_cloud_list_past_its_deadline"));
}

// An 800 x 1 strip of red, green and blue thirds, downloaded before,
// opened by a click on its row: the preview shows it 20 points thick in
// its own shape, black above and below, red where it begins; its scroll
// bar's knob dragged to the middle brings the green third.
TEST_F(NetDiskScreensTest, AStripOpensInThePreviewInItsOwnShape)
{
    const QColor thirds[3] = {QColor(220, 30, 30), QColor(30, 200, 30), QColor(30, 30, 220)};
    QImage strip(800, 1, QImage::Format_RGB32);
    for (int x = 0; x < strip.width(); ++x)
        strip.setPixelColor(x, 0, thirds[x * 3 / strip.width()]);
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(strip.save(&buffer, "PNG"));
    }
    // The file has to be on disk before the list loads, so that the click opens the preview
    // without a download.
    writeFile(downloadFolder() + "/strip.png", bytes);
    server.onCommand("getNetDiskList", listReply({entry(file("strip.png"), "长条", "4096", "0")}));
    auto* screen = new MyNetDiskViewController();
    show(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->showListTableView->numberOfRowsInSection(0) == 1; }));
    ASSERT_TRUE(waitUntil([&] { return screen->isDownloaded(0); }));
    AppYunTableViewCell* row = cell(screen->showListTableView, 0);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(testsupport::clickThroughWindow(row, row->rect().center()));
    EXPECT_EQ(takeAlert(), "<none>");
    auto* preview = qobject_cast<plat::PreviewController*>(screen->presentedViewController());
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(waitUntil([&] { return preview->isPictureReady(); }));
    ASSERT_TRUE(testsupport::drainMainQueue());
    auto* area = dynamic_cast<QScrollArea*>(preview->contentView());
    ASSERT_NE(area, nullptr);
    QWidget* viewport = area->viewport();

    // Adds up the differences of the three channels and allows 60, which leaves room for scaling.
    // The colours lie much further apart: red and green differ by 190 + 170 = 360, black and green
    // by 260, so no pixel can match two of them.
    const auto near = [](const QColor& seen, const QColor& colour) {
        return std::abs(seen.red() - colour.red()) + std::abs(seen.green() - colour.green())
                   + std::abs(seen.blue() - colour.blue())
               <= 60;
    };
    // Down the middle of the shown part: the rows of the strip and their
    // colour, black elsewhere.
    struct Column {
        int rows = 0;
        int black = 0;
        QColor colour;
    };
    // Grabs the whole window, saves the shot under the given name and walks down the middle of the
    // viewport. A pixel that is neither black nor one of the thirds is counted nowhere, so a
    // blurred edge makes the sums below fall short of the viewport's height.
    const auto middleColumn = [&](const QString& picture) {
        const QImage shot = window->grab().toImage();
        shot.save(testsupport::screenshotFolder() + "/" + picture + ".png");
        const QPoint top = viewport->mapTo(window.get(), QPoint(viewport->width() / 2, 0));
        Column column;
        for (int y = 0; y < viewport->height(); ++y) {
            // Positions are in points, the shot is in device pixels. At a ratio of 2, the point
            // (100, 10) is read at pixel (200, 20).
            const QColor seen = shot.pixelColor((top + QPoint(0, y)) * shot.devicePixelRatio());
            if (near(seen, Qt::black))
                ++column.black;
            else if (near(seen, thirds[0]) || near(seen, thirds[1]) || near(seen, thirds[2])) {
                ++column.rows;
                column.colour = seen;
            }
        }
        return column;
    };
    const Column first = middleColumn("netdisk_preview_strip_start");
    EXPECT_EQ(first.rows, 20) << "20 points thick";
    EXPECT_EQ(first.black, viewport->height() - 20) << "black above and below, nothing else";
    EXPECT_TRUE(near(first.colour, thirds[0])) << first.colour.name().toStdString();
    // As long as 800 of its thickness: what the bar scrolls over.
    QScrollBar* bar = area->horizontalScrollBar();
    // The bar's maximum plus one page is the full length of the content. A strip 20 thick in its
    // own shape is 800 * 20 = 16000 long, and 16000 / 20 gives 800 again; the tolerance of 8 is
    // one per cent.
    EXPECT_NEAR(double(bar->maximum() + bar->pageStep()) / first.rows, 800.0, 8.0) << "its own shape";

    ASSERT_TRUE(bar->isVisible());
    // QScrollBar keeps its own filling of this option protected, so the values are copied by hand.
    // The style needs them all to work out where the knob is drawn.
    QStyleOptionSlider knob;
    knob.initFrom(bar);
    knob.orientation = Qt::Horizontal;
    knob.minimum = bar->minimum();
    knob.maximum = bar->maximum();
    knob.sliderPosition = knob.sliderValue = bar->value();
    knob.pageStep = bar->pageStep();
    knob.singleStep = bar->singleStep();
    const QRect knobRect = bar->style()->subControlRect(QStyle::CC_ScrollBar, &knob, QStyle::SC_ScrollBarSlider, bar);
    // The last argument is a distance, not a position: with a bar 600 wide and the knob's centre
    // at 20, the drag goes 280 to the right and ends at the middle of the bar.
    ASSERT_TRUE(
        testsupport::dragThroughWindow(bar, knobRect.center(), QPoint(bar->width() / 2 - knobRect.center().x(), 0)));
    ASSERT_TRUE(testsupport::drainMainQueue());
    // A loose bound that shows the bar followed the drag. With the bar half way, the middle of the
    // viewport lies over the middle of the strip, near x = 400, which is in the green third.
    EXPECT_GT(bar->value(), bar->maximum() / 3);
    const Column middle = middleColumn("netdisk_preview_strip_middle");
    EXPECT_EQ(middle.rows, 20);
    EXPECT_TRUE(near(middle.colour, thirds[1])) << middle.colour.name().toStdString();
}
