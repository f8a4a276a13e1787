// A sent picture whose files cannot be made (the chat-pictures folder cannot
// be written): the user is told it was not sent, its failed mark offers no
// resend that cannot work, what was sent behind it still goes, and the row
// reads the same from the store after a restart.
#include "tests/chat/ChatScreenTestSupport.h"

#include "chat/ChatPictureTableViewCell.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "tests/support/FullDisk.h"
#include "tests/support/Screenshots.h"
#include "tests/support/WindowClicks.h"

#include <QBuffer>

#include <future>

#include <gtest/gtest.h>

using testsupport::waitUntil;

namespace {

constexpr quint8 kPublish = 0x30;
const QString kSendFailed = QStringLiteral("发送失败");

QString uploads()
{
    return plat::AppFolders::documents() + QStringLiteral("/upload");
}

// A plain file where the folder of the chat's pictures should be: nothing
// can be written in it, whoever the user is.
void breakUploads()
{
    QDir(uploads()).removeRecursively();
    QDir().mkpath(plat::AppFolders::documents());
    QFile blocker(uploads());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
}

// The bytes of `image` fitted into `box` as the picture's files are
// encoded.
qint64 encodedBytes(const QImage& image, int box)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.scaled(box, box, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(&buffer, "JPEG", 100);
    return jpeg.size();
}

QStringList uploadFiles()
{
    return QDir(uploads()).entryList(QDir::Files);
}

} // namespace

class ChatPictureNotPreparedTest : public ChatScreenTest {
protected:
    qsizetype uploadCount() const
    {
        qsizetype count = 0;
        for (const testsupport::StandInRequest& request : chatServer.requests())
            count += request.path.endsWith("/uploadfile") ? 1 : 0;
        return count;
    }

    // The app run again, the chat-pictures folder writable again: chat
    // signed out and in, the chat opened anew from the store.
    ChatMainViewController* restart(QPointer<ChatMainViewController>& screen, const QString& chatId)
    {
        nav->popViewControllerAnimated(false);
        EXPECT_TRUE(waitUntil([&] { return screen.isNull(); }));
        chat().logoutFromIMServer();
        EXPECT_TRUE(waitUntil([] { return VYImKitInstance()->userid() == 0; }, 10000));
        EXPECT_TRUE(QFile::remove(uploads()));
        signIn();
        return push(opening(chatId));
    }

    // A picture picked from the album while its files cannot be made, its
    // preparation held until the answer is set; returns once its row shows.
    std::shared_ptr<std::promise<void>> pickWhilePreparationHeld(ChatMainViewController* screen)
    {
        breakUploads();
        auto letGo = std::make_shared<std::promise<void>>();
        picturesQueue().async([gate = letGo->get_future().share()] { gate.wait_for(std::chrono::seconds(5)); });
        albumPicture(QSize(640, 480), Qt::darkCyan);
        pickFromAlbum(screen);
        EXPECT_TRUE(waitUntil([&] { return screen->m_mainView()->m_arrMsg().size() == 1; }, 30000)) << "shown at once";
        return letGo;
    }

    // The failed mark of the picture in the first row, clicked through the
    // window; a resend offered is taken ("确定"), as a user would.
    void clickFailedMark(ChatMainViewController* screen, bool* offered)
    {
        ChatMainView* view = screen->m_mainView();
        auto* cell = cellAt<ChatPictureTableViewCell>(view, 0);
        ASSERT_NE(cell, nullptr);
        ASSERT_FALSE(cell->m_sendFailedIcon->isHidden());
        ASSERT_TRUE(testsupport::clickThroughWindow(cell->m_sendFailedIcon, cell->m_sendFailedIcon->rect().center()));
        *offered = plat::AlertView::current() != nullptr;
        if (*offered) {
            ASSERT_TRUE(plat::AlertView::current()->clickButtonAtIndex(1));
            ASSERT_TRUE(testsupport::drainMainQueue());
        }
    }
};

TEST_F(ChatPictureNotPreparedTest, IsToldFailedOffersNoResendAndLetsTheTextBehindGo)
{
    const QString chatId = QStringLiteral("1023_7");
    signIn();
    QPointer<ChatMainViewController> screen = push(opening(chatId));
    QPointer<ChatMainView> view = screen->m_mainView();
    // Held until a text has been sent behind it.
    const auto letGo = pickWhilePreparationHeld(screen);
    ASSERT_EQ(view->m_arrMsg().size(), 1);
    view->m_input->m_comment->typeText(QStringLiteral("看这张"));
    plat::Button* send = view->m_input->send_btn;
    ASSERT_TRUE(testsupport::clickThroughWindow(send, send->rect().center()));
    ASSERT_EQ(view->m_arrMsg().size(), 2);
    letGo->set_value();

    // The picture fails without files; the text behind it goes out.
    ASSERT_TRUE(waitUntil(
        [&] {
            return storedRows(chatId) == QStringList{"3|1|-1|", "1|1|1|看这张"};
        },
        30000))
        << storedRows(chatId).join(';').toStdString();
    ASSERT_EQ(broker.packets(kPublish).size(), 1);
    EXPECT_TRUE(broker.packets(kPublish).first().payload().contains(QStringLiteral("看这张").toUtf8()));
    EXPECT_TRUE(waitUntil([&] { return tips(nav->view()).contains(kSendFailed); }))
        << "told at once: " << tips(nav->view()).join(',').toStdString();
    ASSERT_TRUE(waitForPictureRooms(view));
    window->grab().save(testsupport::screenshotFolder() + "/chat_picture_not_prepared.png");
    const QList<QRect> rowsShown{view->m_table->rectForRowAtIndexPath({0, 0}),
                                 view->m_table->rectForRowAtIndexPath({1, 0})};

    // Its failed mark says so rather than offering a resend that cannot work.
    bool offered = false;
    clickFailedMark(screen, &offered);
    EXPECT_FALSE(offered) << "a resend was offered";
    EXPECT_TRUE(tips(screen->view()).contains(kSendFailed)) << tips(screen->view()).join(',').toStdString();
    window->grab().save(testsupport::screenshotFolder() + "/chat_picture_not_prepared_mark_tapped.png");
    // Its picture opens nothing: there is none.
    auto* cell = cellAt<ChatPictureTableViewCell>(view, 0);
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(testsupport::clickThroughWindow(cell->m_imageView, cell->m_imageView->rect().center()));
    EXPECT_EQ(view->expandedImageView(), nullptr);
    EXPECT_EQ(storedRows(chatId), (QStringList{"3|1|-1|", "1|1|1|看这张"}));
    EXPECT_EQ(uploadCount(), 0);

    // The next run: the row reads the same from the store.
    screen = restart(screen, chatId);
    view = screen->m_mainView();
    ASSERT_EQ(view->m_arrMsg().size(), 2);
    const ADTChatMessage stored = view->m_arrMsg()[0];
    EXPECT_EQ(stored.m_contentType, ADTChatMessage::kContentPicture);
    EXPECT_EQ(stored.m_messageStatus, ADTChatMessage::kStatusFailed);
    EXPECT_EQ(stored.m_strMediaPath, QString());
    EXPECT_EQ(stored.m_strMessageBody, QString());
    ASSERT_TRUE(waitForPictureRooms(view));
    window->grab().save(testsupport::screenshotFolder() + "/chat_picture_not_prepared_after_restart.png");
    EXPECT_EQ(view->m_table->rectForRowAtIndexPath({0, 0}), rowsShown[0]) << "laid out as when it failed";
    EXPECT_EQ(view->m_table->rectForRowAtIndexPath({1, 0}), rowsShown[1]);
    clickFailedMark(screen, &offered);
    EXPECT_FALSE(offered) << "a resend was offered after the restart";
    EXPECT_TRUE(tips(screen->view()).contains(kSendFailed)) << tips(screen->view()).join(',').toStdString();
    EXPECT_EQ(storedRows(chatId), (QStringList{"3|1|-1|", "1|1|1|看这张"}));
    EXPECT_EQ(broker.packets(kPublish).size(), 1) << "nothing more went";
    EXPECT_EQ(uploadCount(), 0);
}

// Chat signs out (as the app goes to the background) while the picture is
// being prepared, and then its files cannot be made: it stays stored failed
// without files, and the next run tells so rather than offering a resend.
TEST_F(ChatPictureNotPreparedTest, FailedAtASignOutBeforeItsFilesCouldNotBeMadeOffersNoResendLater)
{
    const QString chatId = QStringLiteral("1023_7");
    signIn();
    QPointer<ChatMainViewController> screen = push(opening(chatId));
    const auto letGo = pickWhilePreparationHeld(screen);
    ASSERT_EQ(screen->m_mainView()->m_arrMsg().size(), 1);
    chat().logoutFromIMServer();
    EXPECT_EQ(storedRows(chatId), QStringList{"3|1|-1|"});
    letGo->set_value();
    finishPreparingPictures();
    ASSERT_TRUE(testsupport::drainMainQueue());

    screen = restart(screen, chatId);
    ASSERT_TRUE(waitForPictureRooms(screen->m_mainView()));
    bool offered = false;
    clickFailedMark(screen, &offered);
    EXPECT_FALSE(offered) << "a resend was offered";
    EXPECT_TRUE(tips(screen->view()).contains(kSendFailed)) << tips(screen->view()).join(',').toStdString();
    EXPECT_EQ(storedRows(chatId), QStringList{"3|1|-1|"});
    const ADTChatMessage stored = sqliteADO::queryAllMessagesWithChatId(chatId).value().value(0);
    EXPECT_EQ(stored.m_strMediaPath, QString());
    EXPECT_EQ(stored.m_strMessageBody, QString());
    EXPECT_EQ(uploadCount(), 0);
    EXPECT_TRUE(broker.packets(kPublish).isEmpty());
}

// The disk fills between the picture's two files: its thumbnail is written,
// the larger copy is not. The picture fails as when neither could be made,
// and nothing of it stays in the chat's pictures folder.
TEST_F(ChatPictureNotPreparedTest, AThumbnailWrittenWithoutItsLargerCopyIsNotLeftBehind)
{
    const QString chatId = QStringLiteral("1023_7");
    signIn();
    QPointer<ChatMainViewController> screen = push(opening(chatId));
    QPointer<ChatMainView> view = screen->m_mainView();
    const QStringList before = uploadFiles();
    const QSize size(1600, 1200);
    const QString path = albumPicture(size, Qt::darkCyan);
    const QImage picked(path);
    const qint64 thumbnail = encodedBytes(picked, 320);
    const qint64 larger = encodedBytes(picked, 800);
    ASSERT_LT(thumbnail * 2, larger);

    auto letGo = std::make_shared<std::promise<void>>();
    picturesQueue().async([gate = letGo->get_future().share()] { gate.wait_for(std::chrono::seconds(5)); });
    pickFromAlbum(screen);
    ASSERT_TRUE(waitUntil([&] { return view->m_arrMsg().size() == 1; }, 30000)) << "shown at once";
    {
        // Room for the thumbnail only, while the files are made.
        testsupport::FullDisk full(rlim_t((thumbnail + larger) / 2));
        letGo->set_value();
        finishPreparingPictures();
    }
    EXPECT_TRUE(waitUntil([&] { return tips(nav->view()).contains(kSendFailed); }))
        << "told at once: " << tips(nav->view()).join(',').toStdString();
    EXPECT_EQ(storedRows(chatId), QStringList{"3|1|-1|"});
    EXPECT_EQ(uploadFiles().join(QLatin1Char(' ')).toStdString(), before.join(QLatin1Char(' ')).toStdString());
    EXPECT_EQ(uploadCount(), 0);
    EXPECT_TRUE(broker.packets(kPublish).isEmpty());
}
