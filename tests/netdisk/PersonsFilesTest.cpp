// One person's shared files (the contact card's "个人网盘"): the request,
// the rows with their buttons, failures, and a download that turns "下载"
// into "打开".
#include "NetDiskTest.h"

#include "netdisk/NewNetDiskListViewController.h"

#include "platform/ui/Label.h"
#include "platform/ui/PreviewController.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/TableViewCell.h"

using testsupport::StandInReply;
using testsupport::waitUntil;

namespace {

class PersonsFilesTest : public NetDiskTest {
protected:
    // The user id is set before the screen is shown, because showing it sends the request, and the
    // id decides which one: an empty id asks for the own files.
    NewNetDiskListViewController* open(const QString& userId)
    {
        screen = new NewNetDiskListViewController();
        screen->setUserid(userId);
        show(screen);
        return screen;
    }
    // Finds the button by its type somewhere below the cell, since the cell offers no member for
    // it. Null when the row has no cell.
    plat::Button* button(int row)
    {
        plat::TableViewCell* cell = screen->tableView->cellForRowAtIndexPath(plat::IndexPath::forRow(row, 0));
        return cell ? cell->findChild<plat::Button*>() : nullptr;
    }
    // Three entries, of which two become rows: the second has no update_time and is dropped, so
    // row 1 in the table is list.txt. The single arg() call replaces every %1 with the base URL.
    QByteArray list() const
    {
        return QStringLiteral(R"({"result":1,"netdisklist":[
          {"id":"1","createUserId":"501","file_url":"%1files/notes.txt","update_time":"2026-12-01 08:00",
           "file_size":"120","share":"0","file_desc":"第三单元复习要点：生字、词语和课文背诵，请家长督促孩子每天复习半小时。"},
          {"id":"2","createUserId":"501","file_url":"%1files/x.png","file_size":"1","share":"0"},
          {"id":"3","createUserId":"501","file_url":"%1files/list.txt","update_time":"2026-12-02 08:00",
           "file_size":"1","share":"0"}]})")
            .arg(server.baseUrl())
            .toUtf8();
    }
    // Points to the screen opened last; a second open() in the same test replaces it, and button()
    // then looks there.
    NewNetDiskListViewController* screen = nullptr;
};

} // namespace

TEST_F(PersonsFilesTest, AUsersFilesAreAskedAtOnceAndListedWithTheirButtons)
{
    server.onCommand("getOtherSharedFiles", StandInReply::json(list()));
    open("501");
    ASSERT_TRUE(waitUntil([&] { return screen->tableView->numberOfRowsInSection(0) == 2; }));
    EXPECT_EQ(screen->title(), "个人网盘");
    EXPECT_EQ(screen->navigationItem()->rightBarButtonItem(), nullptr) << "no upload for another's files";
    const auto asked = server.requestsOf("getOtherSharedFiles");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].field("user_id"), "501");
    EXPECT_EQ(asked[0].field("start_id"), "-6");
    EXPECT_EQ(asked[0].field("page_size"), "25");
    // The entry without its date is left out; the long text wraps.
    plat::TableViewCell* first = screen->tableView->cellForRowAtIndexPath(plat::IndexPath::forRow(0, 0));
    QStringList texts;
    // Direct children only, so that a label nested inside another view of the cell, such as its
    // button, is not taken for a text of the row.
    for (auto* label : first->contentView()->findChildren<plat::Label*>(Qt::FindDirectChildrenOnly))
        texts << label->text();
    EXPECT_TRUE(texts.contains("上传日期:2026-12-01 08:00"));
    // The first entry has a long description and the other none, so the heights can differ only if
    // the row grows with its text.
    EXPECT_GT(screen->tableView->rectForRowAtIndexPath(plat::IndexPath::forRow(0, 0)).height(),
              screen->tableView->rectForRowAtIndexPath(plat::IndexPath::forRow(1, 0)).height());
    EXPECT_EQ(button(0)->currentTitle(), "下载");
    EXPECT_TRUE(savePicture("netdisk_persons_files"));

    // Without a user id: the own files, with an upload button.
    server.onCommand("getNetDiskList", StandInReply::json(list()));
    open("");
    ASSERT_TRUE(waitUntil([&] { return !server.requestsOf("getNetDiskList").isEmpty(); }));
    EXPECT_NE(screen->navigationItem()->rightBarButtonItem(), nullptr);
}

TEST_F(PersonsFilesTest, FailuresSayCommunicationFailedKeepTheRowsAndLeaveRefreshWorking)
{
    // One reply for each request, in turn: the list on opening, a refusal, a failed transfer, and
    // the list again. An extra request would shift the order, which is why the counts below
    // matter.
    server.onCommand("getOtherSharedFiles",
                     QList{StandInReply::json(list()), StandInReply::json(R"({"result":0,"desc":"没有权限"})"),
                           StandInReply::text("", "text/plain", 502), StandInReply::json(list())});
    open("501");
    // The rows alone are not enough here: a refresh begun while the first load is still marked as
    // running would start nothing.
    ASSERT_TRUE(waitUntil([&] { return screen->tableView->numberOfRowsInSection(0) == 2 && !screen->reloading; }));

    screen->refreshHeaderView->beginRefreshing();
    ASSERT_TRUE(waitUntil([&] { return shortMessages(screen->view()).contains("通讯失败"); }));
    EXPECT_EQ(screen->tableView->numberOfRowsInSection(0), 2);
    EXPECT_FALSE(screen->reloading);

    // Both failures show the same text, so the first message has to go before the second can be
    // waited for.
    plat::ProgressHUD::hideAllHUDsForView(screen->view(), false);
    screen->refreshHeaderView->beginRefreshing();
    // A pull while it runs starts nothing more.
    screen->refresh();
    ASSERT_TRUE(waitUntil([&] { return shortMessages(screen->view()).contains("通讯失败"); }, 10000))
        << "a failed transfer ends the refresh too";
    EXPECT_FALSE(screen->refreshHeaderView->isRefreshing());
    // One request from opening and two from the pulls; the call of refresh() in between added
    // none.
    EXPECT_EQ(server.requestsOf("getOtherSharedFiles").size(), 3);

    screen->refreshHeaderView->beginRefreshing();
    // After two failures a pull must still reach the server, which shows that neither left the
    // screen marked as busy.
    ASSERT_TRUE(waitUntil([&] { return server.requestsOf("getOtherSharedFiles").size() == 4 && !screen->reloading; }));
}

TEST_F(PersonsFilesTest, ADownloadTurnsTheButtonIntoOpen)
{
    server.onPath("/files/notes.txt", StandInReply::text("复习要点\n1. 生字\n", "text/plain; charset=utf-8"));
    server.onCommand("getOtherSharedFiles", StandInReply::json(list()));
    open("501");
    ASSERT_TRUE(waitUntil([&] { return screen->tableView->numberOfRowsInSection(0) == 2; }));
    ASSERT_TRUE(button(0)->tap());
    ASSERT_TRUE(waitUntil([&] { return shortMessages(screen->view()).contains("下载成功"); }));
    // The message can come before the row is redrawn, so the state and the title are waited for
    // together before the second tap. Tapped too early, the button would still mean a download.
    ASSERT_TRUE(waitUntil([&] { return screen->isDownloaded(0) && button(0)->currentTitle() == "打开"; }));
    ASSERT_TRUE(button(0)->tap());
    auto* preview = qobject_cast<plat::PreviewController*>(screen->presentedViewController());
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->shownKind(), plat::PreviewController::Kind::Text);
    // Reads the path the preview was given, which proves that it shows the downloaded file and
    // that its text arrived unchanged.
    EXPECT_EQ(readFile(preview->shownPath()), "复习要点\n1. 生字\n");
}
