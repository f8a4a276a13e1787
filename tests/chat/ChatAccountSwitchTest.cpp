// Another account signs in while the first one's sign-out still lets her
// sends go (the app's sign-out, then the login page, quickly): nothing of
// hers goes on the new account's session, her sign-out reaches the server,
// and what she sent ends failed in her own rows, resendable when she is back.
#include "tests/chat/ChatScreenTestSupport.h"

#include "chat/ChatPictureTableViewCell.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "tests/support/WindowClicks.h"

#include <QDir>

#include <future>

#include <gtest/gtest.h>

using testsupport::StandInReply;
using testsupport::waitUntil;

namespace {

constexpr quint8 kPublish = 0x30;

} // namespace

class ChatAccountSwitchTest : public ChatScreenTest {
protected:
    void SetUp() override
    {
        ChatScreenTest::SetUp();
        // The sign-out's wait as long as a phone's: the second sign-in
        // comes well within it.
        kitPace.realTime();
    }

    // The app's sign-in state and the kit's server as for teacher `id`.
    void becomeTeacher(const QString& id)
    {
        LoginUserUtil::writeDictionaryToPlist(QVariantMap{{QStringLiteral("id"), id},
                                                          {QStringLiteral("type"), QStringLiteral("1")},
                                                          {QStringLiteral("access_token"), QStringLiteral("t")}});
        chatServer.onPath("/ClientAPI/checkuserpwd",
                          StandInReply::json(QStringLiteral(R"({"result":0,"userid":%1,"identification":"1023_%1",)"
                                                            R"("prefix":"","sessionid":"s%1"})")
                                                 .arg(id)
                                                 .toUtf8()));
    }

    // The kit's requests to `path`, each as its "userid" field.
    QStringList requestsTo(const QString& path) const
    {
        QStringList users;
        for (const testsupport::StandInRequest& request : chatServer.requests()) {
            if (request.path.endsWith(path))
                users << request.field(QStringLiteral("userid"));
        }
        return users;
    }

    // The rows of a chat as stored for teacher `id`, whoever is signed in.
    QStringList storedRowsOf(const QString& id, const QString& chatId)
    {
        const QString signedIn = LoginUserUtil::userId();
        becomeTeacher(id);
        const QStringList rows = storedRows(chatId);
        becomeTeacher(signedIn);
        return rows;
    }

    // Signs chat out, then in as teacher 502 at once, as the login page does.
    void switchToSecondTeacher()
    {
        chat().logoutFromIMServer();
        becomeTeacher(QStringLiteral("502"));
        signIn();
    }

    // Signs the second teacher out and the first one in again.
    void backToFirstTeacher()
    {
        chat().logoutFromIMServer();
        ASSERT_TRUE(waitUntil([] { return VYImKitInstance()->userid() == 0; }, 10000));
        becomeTeacher(QStringLiteral("501"));
        signIn();
    }
};

// A picture uploading and a text behind it when teacher 501 signs out and
// 502 signs in: her sign-out is told to the server before his sign-in, her
// two end failed in her rows, nothing of hers is published (his own text
// is, alone); back as 501, both show failed and go again, in order, as hers.
TEST_F(ChatAccountSwitchTest, ASecondAccountSignedInDuringTheSignOutsWaitSendsNothingOfTheFirsts)
{
    chatServer.onPath("/ClientAPI/uploadfile", StandInReply::json(R"({"result":"upload/a.jpg"})").heldBack());
    signIn();
    ChatMainViewController* screen = push(opening("1023_7"));
    ChatMainView* view = screen->m_mainView();
    albumPicture(QSize(640, 480), Qt::darkCyan);
    pickFromAlbum(screen);
    ASSERT_TRUE(waitUntil([&] { return chatServer.heldCount() == 1; }, 30000)) << "the picture uploads";
    view->m_input->m_comment->typeText(QStringLiteral("看这张"));
    plat::Button* send = view->m_input->send_btn;
    ASSERT_TRUE(testsupport::clickThroughWindow(send, send->rect().center()));
    ASSERT_EQ(storedRows("1023_7"), (QStringList{"3|1|0|", "1|1|0|看这张"}));
    nav->popViewControllerAnimated(false);

    switchToSecondTeacher();
    EXPECT_EQ(requestsTo("/cancellationuserinfo"), QStringList{"501"}) << "her sign-out reached the server";
    EXPECT_EQ(requestsTo("/checkuserpwd").size(), 2);
    chatServer.releaseHeld();
    screen = push(opening("1023_9"));
    screen->m_mainView()->m_input->m_comment->typeText(QStringLiteral("我是502"));
    ASSERT_TRUE(screen->m_mainView()->m_input->send_btn->tap());
    ASSERT_TRUE(waitUntil([&] { return storedRows("1023_9") == QStringList{"1|1|1|我是502"}; }, 10000));
    const auto published = broker.packets(kPublish);
    ASSERT_EQ(published.size(), 1);
    EXPECT_EQ(published[0].topic(), "u/m/1023_9/1023_502");
    EXPECT_EQ(storedRowsOf("501", "1023_7"), (QStringList{"3|1|-1|", "1|1|-1|看这张"})) << "failed in her rows";
    nav->popViewControllerAnimated(false);

    backToFirstTeacher();
    ASSERT_TRUE(waitUntil(
        [&] {
            return storedRows("1023_7") == QStringList{"3|1|-1|", "1|1|-1|看这张"};
        },
        10000))
        << "failed in her rows: " << storedRows("1023_7").join(';').toStdString();
    screen = push(opening("1023_7"));
    view = screen->m_mainView();
    for (int section : {0, 1}) {
        SCOPED_TRACE(section);
        auto* cell = qobject_cast<ChatBaseTableViewCell*>(view->m_table->cellForRowAtIndexPath({section, 0}));
        ASSERT_NE(cell, nullptr);
        EXPECT_FALSE(cell->m_activiView->isAnimating());
        ASSERT_FALSE(cell->m_sendFailedIcon->isHidden());
        ASSERT_TRUE(testsupport::clickThroughWindow(cell->m_sendFailedIcon, cell->m_sendFailedIcon->rect().center()));
        ASSERT_NE(plat::AlertView::current(), nullptr);
        ASSERT_TRUE(plat::AlertView::current()->clickButtonAtIndex(1));
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(waitUntil(
        [&] {
            return storedRows("1023_7") == QStringList{"3|1|1|", "1|1|1|看这张"};
        },
        10000))
        << storedRows("1023_7").join(';').toStdString();
    const auto all = broker.packets(kPublish);
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[1].topic(), "u/m/1023_7/1023_501");
    EXPECT_EQ(all[2].topic(), "u/m/1023_7/1023_501");
    EXPECT_TRUE(all[2].payload().contains(QStringLiteral("看这张").toUtf8())) << "the text after the picture";
}

// A picture still being prepared (a slow phone) when teacher 501 signs out
// and 502 signs in: once made, its files are stored in her row, which she
// can send again when back; no file of it is left that no row names.
TEST_F(ChatAccountSwitchTest, APicturePreparedAfterASecondAccountSignedInKeepsItsFilesInTheFirstsRow)
{
    signIn();
    ChatMainViewController* screen = push(opening("1023_8"));
    auto letGo = std::make_shared<std::promise<void>>();
    picturesQueue().async([gate = letGo->get_future().share()] { gate.wait_for(std::chrono::seconds(5)); });
    albumPicture(QSize(640, 480), Qt::darkCyan);
    pickFromAlbum(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->m_mainView()->m_arrMsg().size() == 1; }, 30000)) << "shown at once";
    nav->popViewControllerAnimated(false);

    switchToSecondTeacher();
    letGo->set_value();
    finishPreparingPictures();
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_TRUE(broker.packets(kPublish).isEmpty());

    backToFirstTeacher();
    const ADTChatMessage stored = sqliteADO::queryAllMessagesWithChatId("1023_8").value().value(0);
    EXPECT_EQ(stored.m_messageStatus, ADTChatMessage::kStatusFailed);
    EXPECT_TRUE(IMServerManager::canBeSentAgain(stored)) << "files: " << stored.m_strMediaPath.toStdString();
    QStringList named{stored.m_strMediaPath, stored.m_strMessageBody};
    named.sort();
    EXPECT_EQ(QDir(plat::AppFolders::documents() + "/upload").entryList(QDir::Files), named);
}
