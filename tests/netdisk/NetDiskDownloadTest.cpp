// Downloads from the own net-disk list against servers that misbehave in the
// ways real ones do: the file changes between a cut and the resume, the body
// ends early without a length, the name is longer than a file name may be.
// Each is driven as a user does: the row, "是", the panel, the message.
#include "NetDiskTest.h"

#include "netdisk/AppYunTableViewCell.h"
#include "netdisk/DownloadView.h"
#include "netdisk/MyNetDiskViewController.h"

#include "platform/net/FileDownload.h"
#include "platform/ui/Label.h"
#include "platform/ui/PreviewController.h"
#include "platform/ui/ProgressView.h"

#include "tests/support/WindowClicks.h"

using testsupport::StandInReply;
using testsupport::waitUntil;

namespace {

// Where the servers below cut a first download.
constexpr int kCut = 589824;

QByteArray version(int size, int seed)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * seed + i / 4093) & 0xff);
    return bytes;
}

QByteArray lengthLine(qint64 length)
{
    return "Content-Length: " + QByteArray::number(length) + "\r\n";
}

// The whole file promised, `sent` bytes of it written, then the close.
StandInReply cutAfter(const QByteArray& whole, int sent, const QByteArray& validator)
{
    return StandInReply::rawBytes("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                  + lengthLine(whole.size()) + validator + "\r\nConnection: close\r\n\r\n"
                                  + whole.left(sent));
}

StandInReply whole200(const QByteArray& whole, const QByteArray& validator)
{
    return StandInReply::rawBytes("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                  + lengthLine(whole.size()) + validator + "\r\nConnection: close\r\n\r\n" + whole);
}

// The file with its validator, as a server that looks at no "If-Range"
// sends it: 206 and the part a "Range" asks for (cut by the server
// library), or 200 and all of it.
StandInReply answer(const QByteArray& whole, const QByteArray& validator, int status)
{
    StandInReply reply = StandInReply::text(whole, "application/octet-stream", status);
    if (!validator.isEmpty())
        reply.headers.append(
            {validator.left(validator.indexOf(':')), validator.mid(validator.indexOf(':') + 1).trimmed()});
    return reply;
}

class NetDiskDownloadTest : public NetDiskTest {
protected:
    QString file(const QString& name) const { return server.baseUrl() + "files/" + name; }

    // The own list with these entries, shown.
    MyNetDiskViewController* showList(const QJsonArray& entries)
    {
        server.onCommand("getNetDiskList", listReply(entries));
        auto* screen = new MyNetDiskViewController();
        show(screen);
        EXPECT_TRUE(waitUntil([&] { return screen->showListTableView->numberOfRowsInSection(0) == entries.size(); }));
        return screen;
    }

    // Taps the row, answers "是" and answers the message the panel ends with.
    QString download(MyNetDiskViewController* screen, int row)
    {
        plat::ProgressHUD::hideAllHUDsForView(screen->view(), false);
        if (!screen->showListTableView->tapRowAtIndexPath(plat::IndexPath::forRow(row, 0)))
            return "<no row>";
        const QString asked = takeAlert(0);
        if (asked != "信息提示|是否确认下载该文件|是,否")
            return "<asked " + asked + ">";
        QString said;
        waitUntil(
            [&] {
                for (const QString& text : shortMessages(screen->view())) {
                    if (text == "下载成功" || text == "无效的下载链接" || text == "文件已存在")
                        said = text;
                }
                return !said.isEmpty() && DownloadView::shownIn(window.get()) == nullptr;
            },
            20000);
        return said;
    }
};

} // namespace

TEST_F(NetDiskDownloadTest, AResumeOfAFileThatChangedSinceTheCutStartsOverAndNeverJoinsTheTwo)
{
    const QByteArray before = version(1000000, 7);
    const QByteArray after = version(1000000, 13);
    struct Case {
        QString name;
        QByteArray oldValidator; // header line of the first answer
        QByteArray newValidator;
        QByteArray ifRange;              // what the resume must send
        QList<StandInReply> afterTheCut; // the server's answers to the resume and after
        QByteArray result;
        int requests;
    };
    const QByteArray etag1 = "ETag: \"v1\"";
    const QByteArray etag2 = "ETag: \"v2\"";
    const QByteArray lm1 = "Last-Modified: Mon, 30 Nov 2026 08:00:00 GMT";
    const QByteArray lm2 = "Last-Modified: Sun, 13 Dec 2026 09:00:00 GMT";
    const QList<Case> cases{
        // Honours "If-Range": the whole new file at once.
        {"honours.mp4", etag1, etag2, "\"v1\"", {whole200(after, etag2)}, after, 2},
        // Ignores it and sends the new file's rest: the tag tells.
        {"ignores.mp4", etag1, etag2, "\"v1\"", {answer(after, etag2, 206), answer(after, etag2, 200)}, after, 3},
        // Only a date, ignored as well.
        {"dated.mp4",
         lm1,
         lm2,
         "Mon, 30 Nov 2026 08:00:00 GMT",
         {answer(after, lm2, 206), answer(after, lm2, 200)},
         after,
         3},
        // Unchanged: only the rest is fetched.
        {"same.mp4", etag1, etag1, "\"v1\"", {answer(before, etag1, 206)}, before, 2},
    };
    QJsonArray entries;
    for (const Case& c : cases) {
        server.onPath("/files/" + c.name, QList{cutAfter(before, kCut, c.oldValidator)} + c.afterTheCut);
        entries.append(entry(file(c.name), c.name, QString::number(before.size()), "1"));
    }
    MyNetDiskViewController* screen = showList(entries);
    for (int row = 0; row < cases.size(); ++row) {
        const Case& c = cases[row];
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(download(screen, row), "无效的下载链接");
        EXPECT_FALSE(QFile::exists(downloadFolder() + "/" + c.name));
        EXPECT_EQ(download(screen, row), "下载成功");
        if (row == 0) {
            EXPECT_TRUE(savePicture("netdisk_download_changed_file"));
        }
        const QList<testsupport::StandInRequest> asked = server.requestsTo("/files/" + c.name);
        ASSERT_EQ(asked.size(), c.requests);
        // The kept part: what had arrived when the connection closed.
        const qint64 kept = asked[1].header("Range").mid(6).chopped(1).toLongLong();
        EXPECT_GT(kept, 0) << asked[1].header("Range").constData();
        EXPECT_LE(kept, kCut);
        EXPECT_EQ(asked[1].header("If-Range"), c.ifRange);
        if (c.requests == 3) {
            EXPECT_EQ(asked[2].header("Range"), QByteArray()) << "started over";
        }
        const QByteArray got = readFile(downloadFolder() + "/" + c.name);
        EXPECT_EQ(got.size(), c.result.size());
        EXPECT_TRUE(got == c.result) << "not the one version whole";
    }
}

// A server that names no version of its files, though it honours ranges:
// a part kept of one version and the rest of the next would fit together.
TEST_F(NetDiskDownloadTest, AResumeWithoutAVersionNamedStartsOverAndNeverJoinsTwoVersions)
{
    const QByteArray before = version(1000000, 7);
    const QByteArray after = version(1000000, 13);
    const QByteArray noVersion = "Server: plain"; // a header line that names no version
    server.onPath("/files/plain.mp4", {cutAfter(before, kCut, noVersion), answer(after, {}, 200)});
    MyNetDiskViewController* screen = showList({entry(file("plain.mp4"), "plain.mp4", "1000000", "1")});

    EXPECT_EQ(download(screen, 0), "无效的下载链接");
    EXPECT_FALSE(QFile::exists(plat::FileDownload::temporaryPathForUrl(QUrl(file("plain.mp4")))))
        << "a part that cannot be resumed is not kept";
    EXPECT_EQ(download(screen, 0), "下载成功");
    const QList<testsupport::StandInRequest> asked = server.requestsTo("/files/plain.mp4");
    ASSERT_GE(asked.size(), 2);
    EXPECT_EQ(asked.last().header("Range"), QByteArray()) << "started over";
    const QByteArray got = readFile(downloadFolder() + "/plain.mp4");
    EXPECT_EQ(got.size(), after.size());
    EXPECT_TRUE(got == after) << "not the one version whole";
}

TEST_F(NetDiskDownloadTest, ABodyEndingEarlyWithoutALengthIsNoFileAndIsResumed)
{
    const QByteArray whole = version(300000, 11);
    const QByteArray tag = "ETag: \"a1\"";
    server.onPath("/files/作业讲解.mp3",
                  {StandInReply::rawBytes("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\n" + tag
                                          + "\r\nConnection: close\r\n\r\n" + whole.left(150000)),
                   answer(whole, tag, 206)});
    MyNetDiskViewController* screen =
        showList({entry(file("作业讲解.mp3"), "作业讲解", QString::number(whole.size()), "1")});

    EXPECT_EQ(download(screen, 0), "无效的下载链接");
    EXPECT_TRUE(savePicture("netdisk_download_cut_without_length"));
    EXPECT_FALSE(QFile::exists(downloadFolder() + "/作业讲解.mp3")) << "half a file is no file";
    EXPECT_EQ(QFileInfo(plat::FileDownload::temporaryPathForUrl(QUrl(file("作业讲解.mp3")))).size(), 150000)
        << "the part is kept";
    EXPECT_FALSE(screen->isDownloaded(0));

    EXPECT_EQ(download(screen, 0), "下载成功");
    const QList<testsupport::StandInRequest> asked = server.requestsTo("/files/作业讲解.mp3");
    // The network stack may send a request again after a dropped connection,
    // so the resume is found by what it asks, not by its place in the list.
    ASSERT_GE(asked.size(), 2);
    EXPECT_EQ(asked.last().header("Range"), "bytes=150000-");
    EXPECT_TRUE(readFile(downloadFolder() + "/作业讲解.mp3") == whole);
}

TEST_F(NetDiskDownloadTest, ANameTooLongForTheFileSystemIsShortenedBeforeTheDownload)
{
    const QString longName = QString(300, QChar(0x8bfe)) + ".pdf"; // 300 × "课", 904 bytes of UTF-8
    const QByteArray pdf = "%PDF-1.4\n" + version(20000, 5);
    server.onPath("/files/" + longName, StandInReply::text(pdf, "application/pdf"));
    MyNetDiskViewController* screen =
        showList({entry(file(longName), QString(40, QChar(0x8bfe)) + "（很长的名字）", "20009", "1")});

    EXPECT_EQ(download(screen, 0), "下载成功");
    const QStringList kept = QDir(downloadFolder()).entryList(QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_LE(kept[0].toUtf8().size(), 255);
    EXPECT_GE(kept[0].toUtf8().size(), 250) << "cut only as far as needed";
    EXPECT_TRUE(kept[0].endsWith(".pdf")) << kept[0].toStdString();
    EXPECT_TRUE(readFile(downloadFolder() + "/" + kept[0]) == pdf);
    EXPECT_EQ(QDir(homePath() + "/tmp/Incomplete").entryList(QDir::Files), QStringList()) << "nothing left behind";

    ASSERT_TRUE(waitUntil([&] { return screen->isDownloaded(0); }));
    EXPECT_TRUE(savePicture("netdisk_download_long_name"));
    ASSERT_TRUE(screen->showListTableView->tapRowAtIndexPath(plat::IndexPath::forRow(0, 0)));
    EXPECT_EQ(takeAlert(), "<none>");
    auto* preview = qobject_cast<plat::PreviewController*>(screen->presentedViewController());
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->shownPath(), downloadFolder() + "/" + kept[0]);
}

// The panel closed by a tap beside it lets its download go on; the row
// tapped again while it runs shows that same download on a new panel (one
// transfer of the file), which ends in "下载成功" with the file whole --
// never a cut file taken for done, never "文件已存在" for half a file.
TEST_F(NetDiskDownloadTest, ThePanelClosedAndTheRowTappedAgainShowTheOneDownloadAndStoreTheFileWhole)
{
    // An odd piece size, so a byte at a wrong place shows; one piece every
    // 40 ms (2 s in all), so the download still runs when the row is tapped
    // again.
    const QByteArray piece = version(65521, 3);
    const QByteArray whole = piece.repeated(48);
    const QByteArray tag = "ETag: \"p1\"";
    server.onPath("/files/期中讲评.mp4", StandInReply::stream("HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\n"
                                                                  + lengthLine(whole.size()) + tag + "\r\n\r\n",
                                                              piece, whole.size(), 40));
    MyNetDiskViewController* screen =
        showList({entry(file("期中讲评.mp4"), "期中讲评", QString::number(whole.size()), "1")});
    const QString target = downloadFolder() + "/期中讲评.mp4";
    const auto tapRow = [&] {
        plat::ProgressHUD::hideAllHUDsForView(screen->view(), false);
        EXPECT_TRUE(screen->showListTableView->tapRowAtIndexPath(plat::IndexPath::forRow(0, 0)));
        EXPECT_EQ(takeAlert(0), "信息提示|是否确认下载该文件|是,否");
        return QPointer<DownloadView>(DownloadView::shownIn(window.get()));
    };

    QPointer<DownloadView> panel = tapRow();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(waitUntil([&] { return panel->progressView->progress() > 0; }, 10000));
    // A tap on the dimmed background beside the panel.
    ASSERT_TRUE(testsupport::clickThroughWindow(panel, QPoint(4, 4)));
    ASSERT_TRUE(waitUntil([&] { return DownloadView::shownIn(window.get()) == nullptr; }));
    ASSERT_FALSE(QFile::exists(target)) << "the test needs the download still running";

    panel = tapRow();
    ASSERT_NE(panel, nullptr) << "a new panel, not \"文件已存在\"";
    ASSERT_TRUE(waitUntil([&] { return !panel || panel->progressView->progress() > 0; }, 10000));
    if (panel && panel->progressView->progress() < 1.0f) {
        EXPECT_TRUE(savePicture("netdisk_download_joined"));
    }
    ASSERT_TRUE(waitUntil(
        [&] {
            const QStringList said = shortMessages(screen->view());
            return said.contains("下载成功") || said.contains("无效的下载链接") || said.contains("文件已存在");
        },
        30000));
    const QStringList said = shortMessages(screen->view());
    EXPECT_TRUE(said.contains("下载成功")) << said.join(", ").toStdString();
    EXPECT_FALSE(said.contains("无效的下载链接"));
    const QByteArray stored = readFile(target);
    EXPECT_EQ(stored.size(), whole.size());
    EXPECT_TRUE(stored == whole) << "the file whole, byte for byte";
    EXPECT_EQ(server.requestsTo("/files/期中讲评.mp4").size(), 1) << "one transfer of the file";

    // The next tap opens the file; nothing says it is there only in part.
    ASSERT_TRUE(waitUntil([&] { return screen->isDownloaded(0); }));
    plat::ProgressHUD::hideAllHUDsForView(screen->view(), false);
    ASSERT_TRUE(screen->showListTableView->tapRowAtIndexPath(plat::IndexPath::forRow(0, 0)));
    EXPECT_EQ(takeAlert(), "<none>");
    EXPECT_NE(qobject_cast<plat::PreviewController*>(screen->presentedViewController()), nullptr);
}

// The panel closed by a tap beside it while the file comes: the row still
// follows the download. When it ends "下载成功" shows, the row shows
// 已下载, and a click on it opens the file instead of asking again.
TEST_F(NetDiskDownloadTest, ARowWhosePanelWasClosedShowsItsDownloadEndAndOpensTheFile)
{
    const QByteArray piece = version(32749, 5);
    const QByteArray whole = piece.repeated(48);
    server.onPath("/files/家长会.pdf", StandInReply::stream("HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\n"
                                                                + lengthLine(whole.size()) + "ETag: \"h1\"\r\n\r\n",
                                                            piece, whole.size(), 40));
    MyNetDiskViewController* screen =
        showList({entry(file("家长会.pdf"), "家长会", QString::number(whole.size()), "1")});
    plat::TableView* table = screen->showListTableView;
    const auto row = [table] {
        return qobject_cast<AppYunTableViewCell*>(table->cellForRowAtIndexPath(plat::IndexPath::forRow(0, 0)));
    };
    const auto clickRow = [&] {
        plat::ProgressHUD::hideAllHUDsForView(screen->view(), false);
        AppYunTableViewCell* cell = row();
        return cell && testsupport::clickThroughWindow(cell, cell->rect().center());
    };
    ASSERT_NE(row(), nullptr);
    EXPECT_FALSE(row()->downLoadLabel1->isVisibleTo(row()));

    ASSERT_TRUE(clickRow());
    ASSERT_EQ(takeAlert(0), "信息提示|是否确认下载该文件|是,否");
    QPointer<DownloadView> panel = DownloadView::shownIn(window.get());
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(waitUntil([&] { return panel->progressView->progress() > 0; }, 10000));
    EXPECT_TRUE(savePicture("netdisk_download_before_closing"));
    // A tap on the dimmed background beside the panel.
    ASSERT_TRUE(testsupport::clickThroughWindow(panel, QPoint(4, 4)));
    ASSERT_EQ(DownloadView::shownIn(window.get()), nullptr);
    ASSERT_FALSE(QFile::exists(downloadFolder() + "/家长会.pdf")) << "the test needs the download still running";

    ASSERT_TRUE(waitUntil([&] { return shortMessages(screen->view()).contains("下载成功"); }, 30000));
    EXPECT_EQ(readFile(downloadFolder() + "/家长会.pdf"), whole);
    ASSERT_TRUE(waitUntil([&] { return row() && row()->downLoadLabel1->isVisibleTo(row()); }));
    EXPECT_TRUE(savePicture("netdisk_download_closed_panel_done"));

    ASSERT_TRUE(clickRow());
    EXPECT_EQ(takeAlert(), "<none>");
    auto* preview = qobject_cast<plat::PreviewController*>(screen->presentedViewController());
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->shownPath(), downloadFolder() + "/家长会.pdf");
    EXPECT_EQ(server.requestsTo("/files/家长会.pdf").size(), 1);
}
