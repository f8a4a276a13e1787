// The folder browser with its local-file upload, and the learning-resource
// and folder-disk client.
#include "NetDiskTest.h"

#include "netdisk/FolderViewController.h"
#include "netdisk/StudyResClient.h"
#include "netdisk/UploadNetdiskViewController.h"

#include "platform/foundation/AppFolders.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include "tests/support/CostWatch.h"

using testsupport::StandInReply;
using testsupport::waitUntil;

namespace {

// Gives each test a small tree to browse: a hidden file, a text file and a folder holding one
// picture, so there is something to list on both levels. The space address points at the fixture's
// own server, so an upload ends in requests the test can read.
class FolderAndStudyResTest : public NetDiskTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, since the lines below use its server and its home path.
        NetDiskTest::SetUp();
        qputenv("VARI_ZIDU_SPACE_URL", server.serverAddress().toUtf8());
        // The reload follows the variable, so that the constants pick up this test's address.
        ServerConstants::reload();
        root = homePath() + "/Documents/browse";
        writeFile(root + "/.DS_Store", "x");
        writeFile(root + "/课程表.txt", "周一 语文");
        // Writing the picture also brings the folder 照片 into being, which the browser then lists
        // as a row to step into.
        writeFile(root + "/照片/春游.png", "png");
    }
    void TearDown() override
    {
        // The environment belongs to the process, so the variable would outlive this test if it
        // were not removed here.
        qunsetenv("VARI_ZIDU_SPACE_URL");
        NetDiskTest::TearDown();
    }
    // Reads the labels through the table's own cells, in row order, so an index in the result is
    // also the row to tap or swipe. The navigation rows "/" and "/.." are counted in when the
    // screen has them.
    QStringList rows(FolderViewController* screen)
    {
        QStringList texts;
        for (int i = 0; i < screen->tableView->numberOfRowsInSection(0); ++i)
            texts << screen->tableView->cellForRowAtIndexPath(plat::IndexPath::forRow(i, 0))->textLabel()->text();
        return texts;
    }
    // Set in SetUp, because it depends on the home path of the running test.
    QString root;
};

} // namespace

// Covers both forms of the screen: built with true it has the two navigation rows and refuses the
// swipe, built with false it lists just the entries and deletes one after a question.
TEST_F(FolderAndStudyResTest, TheBrowserStepsThroughFoldersAndDeletesAfterAsking)
{
    auto* screen = new FolderViewController(root, true);
    show(screen);
    EXPECT_EQ(screen->title(), "已下载");
    QStringList listed = rows(screen);
    // The first two rows must stay where they are, as their place is part of what is checked. The
    // entries after them are sorted, so the order in which the folder is read does not matter.
    std::sort(listed.begin() + 2, listed.end());
    EXPECT_EQ(listed, (QStringList{"/", "/..", "照片", "课程表.txt"})) << ".DS_Store is never listed";
    EXPECT_FALSE(screen->tableView->swipeToDeleteRowAtIndexPath(plat::IndexPath::forRow(2, 0)))
        << "no deleting beside the navigation rows";
    EXPECT_TRUE(savePicture("netdisk_folder_browser"));

    // Looked up by name, since the order of the entries is not fixed by this test.
    const int folderRow = rows(screen).indexOf("照片");
    ASSERT_TRUE(screen->tableView->tapRowAtIndexPath(plat::IndexPath::forRow(folderRow, 0)));
    EXPECT_EQ(rows(screen), (QStringList{"/", "/..", "春游.png"}));
    // Row 1 is "/..", which leads from the folder 照片 back to the folder above it. Row 0, tapped
    // next, is "/" and jumps straight to the top of the file system.
    ASSERT_TRUE(screen->tableView->tapRowAtIndexPath(plat::IndexPath::forRow(1, 0)));
    EXPECT_EQ(screen->basePath, root);
    ASSERT_TRUE(screen->tableView->tapRowAtIndexPath(plat::IndexPath::forRow(0, 0)));
    EXPECT_EQ(screen->basePath, "/");
    ASSERT_TRUE(screen->tableView->tapRowAtIndexPath(plat::IndexPath::forRow(1, 0)));
    EXPECT_EQ(screen->basePath, "/") << "above the root is the root";

    auto* plain = new FolderViewController(root, false);
    show(plain);
    // One lookup serves both swipes: the first delete is cancelled, so the row keeps its place.
    const int file = rows(plain).indexOf("课程表.txt");
    ASSERT_TRUE(plain->tableView->swipeToDeleteRowAtIndexPath(plat::IndexPath::forRow(file, 0)));
    ASSERT_TRUE(plain->tableView->tapDeleteConfirmationButton());
    // The number given to takeAlert is the place of the button in "确定,取消". Here 1 cancels and the
    // file must survive; the 0 further down confirms and it must be gone.
    EXPECT_EQ(takeAlert(1), "删除文件|您确定要删除当前文件吗?|确定,取消");
    EXPECT_TRUE(QFile::exists(root + "/课程表.txt"));
    ASSERT_TRUE(plain->tableView->swipeToDeleteRowAtIndexPath(plat::IndexPath::forRow(file, 0)));
    ASSERT_TRUE(plain->tableView->tapDeleteConfirmationButton());
    EXPECT_EQ(takeAlert(0), "删除文件|您确定要删除当前文件吗?|确定,取消");
    EXPECT_FALSE(QFile::exists(root + "/课程表.txt"));
    // Only the folder is left: this form has no navigation rows, and .DS_Store is still on the
    // disk but not listed.
    EXPECT_EQ(rows(plain), QStringList{"照片"});
}

// A downloaded video deleted from the browser: the file goes at once, and
// what its removal costs the screen's thread does not grow with its size
// (a gigabyte whose pages the system still caches costs the thread that
// unlinks it about 75 ms). Compared with a small file deleted the same way,
// so the screen's own work is the same on both sides.
TEST_F(FolderAndStudyResTest, DeletingALargeFileCostsTheScreenNoMoreThanASmallOne)
{
    const QString small = root + "/笔记.txt";
    const QString large = root + "/期末复习视频.mp4";
    writeFile(small, "周二 数学");
    {
        QFile out(large);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // Real bytes are written, 256 blocks of 1 MiB, rather than a length set on an empty file,
        // so that there is something to free when the file goes.
        const QByteArray block(1024 * 1024, 'v');
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(out.write(block), block.size());
    }
    auto* screen = new FolderViewController(root, false);
    show(screen);
    // The main thread's processor time for one delete, from the swipe to
    // the list shown again.
    const auto deleteCostMs = [&](const QString& name) -> qint64 {
        // Looked up again for each file, because the delete before it has moved the rows.
        const int row = rows(screen).indexOf(name);
        // A lambda that returns a value cannot use ASSERT, so -1 stands for a step that failed and
        // the ASSERT_GE checks below catch it.
        if (row < 0)
            return -1;
        // The clock starts after the lookup, so reading the cells is not counted.
        const qint64 before = testsupport::threadCpuMs();
        // The three steps run in this order and stop at the first that fails: the swipe, the
        // confirmation button, then the alert answered with its first button, 确定.
        if (!screen->tableView->swipeToDeleteRowAtIndexPath(plat::IndexPath::forRow(row, 0))
            || !screen->tableView->tapDeleteConfirmationButton() || takeAlert(0).isEmpty())
            return -1;
        return testsupport::threadCpuMs() - before;
    };
    const qint64 smallMs = deleteCostMs("笔记.txt");
    const qint64 largeMs = deleteCostMs("期末复习视频.mp4");
    ASSERT_GE(smallMs, 0);
    ASSERT_GE(largeMs, 0);
    EXPECT_FALSE(QFile::exists(small));
    EXPECT_FALSE(QFile::exists(large));
    EXPECT_FALSE(rows(screen).contains("期末复习视频.mp4"));
    // Only the difference counts, so a slow machine or a costly list does not fail the test. By
    // the figure above, unlinking 256 MB on this thread would add about 19 ms, well over the 6
    // handed to the allowance.
    EXPECT_LE(largeMs - smallMs, testsupport::cpuAllowanceMs(6))
        << "256 MB deleted in " << largeMs << " ms of the main thread, a small file in " << smallMs << " ms";
    // Gone from the disk too, not only from its folder.
    EXPECT_TRUE(waitUntil([&] { return QDir(plat::AppFolders::temporary() + "/Removing").isEmpty(); }));
}

// The replies as the space server writes them (the local service puts a
// blank after each colon and comma) and packed tight: each outcome reaches
// the screen, the file is sent each time.
TEST_F(FolderAndStudyResTest, ALocalFileIsUploadedToTheDiskFolderAndTheOutcomeShown)
{
    // The two stored values come back below as form fields of the upload: "tok" as access_token
    // and "77" as folder_id.
    plat::UserDefaults::standard().setObject(QStringLiteral("tok"), QStringLiteral("access_token_sq"));
    plat::UserDefaults::standard().setObject(QStringLiteral("77"), QStringLiteral("fileid"));
    // Each reply stands beside the message it must lead to. A result of 1, as number or string,
    // shows the fixed 上传成功 even where desc is "ok"; a result of 0 shows the server's desc; an
    // empty reply with status 500 shows 上传失败.
    const QList<std::pair<StandInReply, QString>> cases{
        {StandInReply::json(R"({"result": 1, "desc": "上传成功"})"), "上传成功"},
        {StandInReply::json(R"({"result": 0, "desc": "没有收到文件"})"), "没有收到文件"},
        {StandInReply::json(R"({"result":1,"desc":"ok"})"), "上传成功"},
        {StandInReply::json(R"({"result":0,"desc":"空间已满"})"), "空间已满"},
        {StandInReply::text(R"({ "result" : "1" })", "text/html"), "上传成功"},
        {StandInReply::text("", "text/plain", 500), "上传失败"},
    };
    QList<StandInReply> replies;
    for (const auto& [reply, shown] : cases)
        replies << reply;
    // The replies are given out one for each request, so the request of round i meets cases[i].
    server.on("POST", "/api/disk.uploaddiskfile", replies);
    auto* screen = new UploadNetdiskViewController(root, false);
    show(screen);
    EXPECT_EQ(screen->title(), "选择上传");
    const int file = rows(screen).indexOf("课程表.txt");
    for (int i = 0; i < cases.size(); ++i) {
        const QString& expected = cases[i].second;
        SCOPED_TRACE(cases[i].first.body.toStdString());
        // Takes away the message of the round before, which would otherwise spoil the exact
        // comparison at the end of this one.
        plat::ProgressHUD::hideAllHUDsForView(screen->view(), false);
        ASSERT_TRUE(screen->tableView->tapRowAtIndexPath(plat::IndexPath::forRow(file, 0)));
        plat::ActionSheet* sheet = plat::ActionSheet::current();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->title(), "上传文件");
        ASSERT_TRUE(sheet->clickButtonAtIndex(sheet->firstOtherButtonIndex()));
        // Checked before waiting for anything: the progress message has to be up as soon as the
        // button is clicked.
        EXPECT_TRUE(shortMessages(screen->view()).contains("正在上传..."));
        // The count runs from the start of the test, hence i + 1. A reply sent is not yet a reply
        // handled, so the next line waits until the screen has taken the progress message down.
        ASSERT_TRUE(server.waitForReplies(i + 1));
        ASSERT_TRUE(waitUntil([&] { return !shortMessages(screen->view()).contains("正在上传..."); }));
        EXPECT_EQ(shortMessages(screen->view()), QStringList{expected});
    }
    const auto sent = server.requests();
    ASSERT_EQ(sent.size(), cases.size());
    EXPECT_EQ(sent[0].field("folder_id"), "77");
    EXPECT_EQ(sent[0].field("access_token"), "tok");
    EXPECT_EQ(sent[0].field("v"), "1.0");
    // Stops the test before last() is called on an empty list.
    ASSERT_FALSE(sent[0].parts.isEmpty());
    EXPECT_EQ(sent[0].parts.last().fileName, "课程表.txt");
    EXPECT_EQ(sent[0].parts.last().data, "周一 语文");
}

// Checks the reading of the reply without a screen or a request. Result 1 gives "succ" however the
// JSON is spaced or ordered; otherwise the desc is handed on, and "failed" stands in when it is
// missing or blank, or when the text is no JSON object.
TEST_F(FolderAndStudyResTest, TheUploadReplyIsReadAsJson)
{
    const QList<std::pair<QByteArray, QVariant>> cases{
        {R"({"result":1,"desc":"上传成功"})", "succ"},
        {R"({"result": 1, "desc": "上传成功"})", "succ"},
        {"{\n  \"desc\" : \"ok\",\n  \"result\" : \"1\"\n}", "succ"},
        {R"({"result":0,"desc":"空间不足"})", "空间不足"},
        {R"({"result": 0, "desc": "文件名含\"引号\""})", "文件名含\"引号\""},
        {R"({"desc":"没有结果"})", "没有结果"},
        {R"({"result":0})", "failed"},
        {R"({"result":0,"desc":"  "})", "failed"},
        {R"({"result":0,"desc":"未完)", "failed"},
        {R"(["result", 1])", "failed"},
        {"<html>502 Bad Gateway</html>", "failed"},
        {"", "failed"},
    };
    for (const auto& [reply, outcome] : cases)
        EXPECT_EQ(StudyResClient::uploadOutcome(reply), outcome) << reply.constData();
}

// The client lives for the process, the community address may change under
// it (a new server-hosts file, a test's own server): each request asks the
// address in force when it is sent.
TEST_F(FolderAndStudyResTest, RequestsGoToTheCommunityAddressInForceWhenSent)
{
    StudyResClient& client = StudyResClient::sharedClient();
    // A second server beside the fixture's own, so the test can tell which of the two was asked.
    testsupport::HttpStandIn moved;
    moved.onCommand("getresinfo", StandInReply::json(R"({"result":1,"desc":"","res_id":"9"})"));
    qputenv("VARI_ZIDU_COMMUNITY_URL", moved.serverAddress().toUtf8());
    ServerConstants::reload();

    std::optional<StudyResDetail> detail;
    client.getStudyResDetail("9", [&](const StudyResDetail& d) { detail = d; }, {});
    ASSERT_TRUE(waitUntil([&] { return detail.has_value(); }));
    EXPECT_EQ(moved.requestsOf("getresinfo").size(), 1);
    // The old address must have seen nothing, which shows that the shared client kept no copy of
    // it.
    EXPECT_TRUE(server.requestsOf("getresinfo").isEmpty());
}

TEST_F(FolderAndStudyResTest, TheResourceAndFolderRequestsSendTheirFieldsAndReadTheirRecords)
{
    plat::UserDefaults::standard().setObject(QStringLiteral("tok"), QStringLiteral("access_token_sq"));
    // This request is matched by its command, the two after it by their path.
    server.onCommand("getresinfo",
                     StandInReply::json(R"({"result":1,"desc":"","res_id":"9","res_size":null,"res_type":"2"})"));
    server.onPath("/api/res/getreslist", StandInReply::json(R"({"result":0,"desc":"无资源"})"));
    server.onPath("/api/disk.getdiskfiles",
                  StandInReply::json(R"({"result":1,"obj":[{"file_id":"1","file_name":"a.doc","id":"5"}]})"));
    StudyResClient& client = StudyResClient::sharedClient();

    std::optional<StudyResDetail> detail;
    client.getStudyResDetail("9", [&](const StudyResDetail& d) { detail = d; }, {});
    ASSERT_TRUE(waitUntil([&] { return detail.has_value(); }));
    EXPECT_EQ(detail->res_size, "") << "null reads as empty";
    EXPECT_EQ(detail->res_type, "") << "never filled";
    EXPECT_EQ(server.requestsOf("getresinfo")[0].field("page_size"), "15");
    EXPECT_EQ(server.requestsOf("getresinfo")[0].field("origin"), "J78H47Z9.2.9");

    // A refusal still arrives through the first callback, as a record with result "0", the
    // server's desc and an empty list.
    std::optional<StudyResList> list;
    client.getStudyResList("1", "2", "3", "v", 20, "t", "k", 1, [&](const StudyResList& l) { list = l; }, {});
    ASSERT_TRUE(waitUntil([&] { return list.has_value(); }));
    EXPECT_EQ(list->result, "0");
    EXPECT_EQ(list->desc, "无资源");
    EXPECT_TRUE(list->list.isEmpty());

    std::optional<NetDiskList> folder;
    client.getNetDiskList("3", "4", [&](const NetDiskList& l) { folder = l; }, {});
    ASSERT_TRUE(waitUntil([&] { return folder.has_value(); }));
    ASSERT_EQ(folder->list.size(), 1);
    // The record's info_id comes from the key "id", which is 5 here, and not from "file_id", which
    // is 1.
    EXPECT_EQ(folder->list[0].info_id, "5");
    const testsupport::StandInRequest asked = server.lastRequest();
    EXPECT_EQ(asked.method, "GET");
    // The name=value pairs are joined in this order with nothing between them: 3 and 4 are the
    // arguments of the call, tok is the stored token.
    EXPECT_EQ(asked.field("sig"), "v=1.0folder_id=3access_token=tokfile_id=4");
}
