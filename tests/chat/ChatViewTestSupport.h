#pragma once

#include "tests/support/AppTest.h"
#include "tests/support/Screenshots.h"
#include "tests/support/Waits.h"

#include "emoji/EmojiTable.h"
#include "emoji/InputContentInChatViewManger.h"

#include "app/base/LoginUserUtil.h"
#include "app/base/ServerConstants.h"
#include "app/screens/SpeCommonTableView.h"
#include "chat/ChatMainView.h"
#include "chat/ExpanedImageView.h"
#include "chat/RecordTipView.h"
#include "im/IMServerManager.h"
#include "platform/foundation/AppFolders.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/graphics/PictureSizes.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"
#include "services/SqliteDataManager.h"
#include "services/sqliteADO.h"

#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QStringList>

#include <memory>

// The chat screen's side of the chat view: records what the view asks of it
// and answers "表情" and the hold-to-talk key the way the screen does.
class RecordingChatScreen : public ChatMainViewDelegate {
public:
    // Becomes null by itself when the view is destroyed, which is why selectEmotionBtn() checks
    // it.
    QPointer<ChatMainView> view;
    // The names of the requests in the order they came. Picture, notice and failed-mark taps go
    // only to their own lists, while a sent message is noted both here and in `sent`.
    QStringList calls;
    QList<ADTChatMessage> sent;
    QList<ADTChatMessage> failedTaps;
    QList<ADTChatMessage> notices;
    QStringList pictures;
    // When true, the start of a recording is also passed to the IMServerManager; its end and its
    // cancelling are only noted in either case.
    bool recordThroughManager = false;

    void backBtnClicked() override { calls << "back"; }
    void sendMsgWith(const ADTChatMessage& message) override
    {
        calls << "send";
        sent << message;
    }
    void selectEmotionBtn() override
    {
        calls << "emotion";
        // The view leaves opening the emoji panel to its delegate, so without this call a tap on
        // the button would show nothing.
        if (view)
            view->showSelectEmojiView();
    }
    void selectTakePhotoBtn() override { calls << "camera"; }
    void selectPhotoBtn() override { calls << "album"; }
    void startRecord() override
    {
        calls << "startRecord";
        if (recordThroughManager)
            IMServerManager::sharedInstance().StartRecord();
    }
    void endRecordAndSend() override { calls << "endRecordAndSend"; }
    void cancenRecord() override { calls << "cancenRecord"; }
    void ChatTextTableViewLongPressed(ChatTextTableViewCell*) override { calls << "textLongPress"; }
    void ChatAudioTableViewCellLongPressed(ChatAudioTableViewCell*) override { calls << "audioLongPress"; }
    void ChatPictureTableViewCellLongPressed(ChatPictureTableViewCell*) override { calls << "pictureLongPress"; }
    void onSeeCurrentImageIdBigPic(const QString& address) override { pictures << address; }
    void onInfoBtnClicked(const ADTChatMessage& message) override { notices << message; }
    void headClicked(const QString& memberId) override { calls << "head " + memberId; }
    void clickFailedIcon(const ADTChatMessage& message) override { failedTaps << message; }
};

// The pages as the chat screen reads them from the store and hands them to
// its view: the newest one, and the one before the oldest row shown.
inline void showNewestPage(ChatMainView* view)
{
    // With no row to start before, the query begins at the newest message.
    view->setSourceDataAndRefreshView(
        sqliteADO::queryMessagesWithChatIdBefore(view->chatId(), nullptr, ChatMainView::kPageSize).value());
}
inline int loadEarlierPage(ChatMainView* view)
{
    // The page is normally bounded by the oldest stored row shown. When the view has none, the
    // number of stored rows it shows is passed instead.
    const ADTChatMessage* oldest = view->oldestStoredRow();
    auto page =
        oldest ? sqliteADO::queryMessagesWithChatIdBefore(view->chatId(), oldest, ChatMainView::kPageSize)
               : sqliteADO::queryMessagesWithChatId(view->chatId(), view->storedRowsShown(), ChatMainView::kPageSize);
    return view->insertEarlierPage(page.value());
}

// Each chat view test: the emoji tables, teacher 501 signed in, the clock at
// 2016-05-04 10:20:07, servers on loopback addresses where nothing listens,
// and a phone-sized window.
class ChatViewTest : public testsupport::AppTest {
protected:
    // Must keep the format that SetUp() parses. Rows dated 2016-05-04 are from today by this clock
    // and those of 2016-05-03 from yesterday, whatever day the tests run.
    static constexpr const char* kNow = "2016-05-04 10:20:07";

    void SetUp() override
    {
        AppTest::SetUp();
        // The bundle's emoji tables, as the application delegate loads them.
        auto& emoji = InputContentInChatViewManger::sharedInstance();
        emoji.setGlobal_TopicEmoji(EmojiTable::fromBundle(QStringLiteral("EmotionImage")));
        emoji.setGlobal_WebEmoji(EmojiTable::fromBundle(QStringLiteral("webEmoji")));
        // The manager outlives a single test, so input typed in an earlier one is cleared here;
        // the string returned by the next call is dropped.
        emoji.clearInputConten();
        emoji.getFinalSendString();
        qputenv("VARI_ZIDU_IM_HTTP_URL", "http://127.0.0.1:9");
        qputenv("VARI_ZIDU_BROKER_URL", "mqtt://127.0.0.1:9");
        // Comes after both variables are set, so that the constants are read from them. A derived
        // fixture that changes the addresses has to reload again, as ChatScreenTest does.
        ServerConstants::reload();
        LoginUserUtil::writeDictionaryToPlist(QVariantMap{{QStringLiteral("id"), QStringLiteral("501")},
                                                          {QStringLiteral("type"), QStringLiteral("1")},
                                                          {QStringLiteral("access_token"), QStringLiteral("t")}});
        plat::setNowForTesting(QDateTime::fromString(QString::fromLatin1(kNow), "yyyy-MM-dd HH:mm:ss"));
        window = std::make_unique<plat::Window>();
        window->makeKeyAndVisible();
    }

    void TearDown() override
    {
        // The window goes first, and its views with it, while their delegate and the test's clock
        // still exist. Left to the destructor, `screen` would go before `window`, as members are
        // destroyed in reverse order.
        window.reset();
        plat::clearNowForTesting();
        qunsetenv("VARI_ZIDU_IM_HTTP_URL");
        qunsetenv("VARI_ZIDU_BROKER_URL");
        // Reloaded after the variables are gone, so that the loopback addresses do not stay in the
        // constants for later tests.
        ServerConstants::reload();
        AppTest::TearDown();
    }

    // A row of the chat with "1023_7" (or `chat`).
    static ADTChatMessage row(qint64 id, int contentType, int own, const QString& body, const QString& time,
                              int status = 1, const QString& chat = QStringLiteral("1023_7"))
    {
        // Only builds the message; store() puts it in the database. One number serves as both ids,
        // so row(4, ...) has "4" as m_idInDB and m_msgid. The other side is the chat itself, which
        // suits a single chat; group rows must replace it. Status 1 is sent, 0 being sent and -1
        // failed.
        ADTChatMessage message;
        message.m_idInDB = QString::number(id);
        message.m_msgid = message.m_idInDB;
        message.m_chatId = chat;
        message.m_oppositeChaterId = chat;
        message.m_contentType = contentType;
        message.m_isFromSelf = own;
        message.m_strMessageBody = body;
        message.m_strTime = time;
        message.m_messageStatus = status;
        return message;
    }

    static void store(const ADTChatMessage& message)
    {
        ASSERT_TRUE(SqliteDataManager::sharedInstance().insertMessage(message));
    }

    // A picture file in Documents/upload.
    static QString thumbnail(const QString& name, const QSize& size, const QColor& colour = QColor(80, 140, 200))
    {
        // QImage::save() does not create folders. It takes the file format from the suffix of the
        // name, and the name is returned so that it can serve as a row's body.
        QDir().mkpath(plat::AppFolders::documents() + "/upload");
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        image.save(plat::AppFolders::documents() + "/upload/" + name);
        return name;
    }

    // Until the sizes of the rows' thumbnails, read off the main thread,
    // have arrived and the rows have been laid out again.
    static bool waitForPictureRooms(ChatMainView* view)
    {
        // Picture rows with an empty or a JSON body have no thumbnail to measure, so waiting for
        // them would run into the time limit. In the screenshots' chat, "class.jpg" and "mine.jpg"
        // are waited for and the notice is not.
        const bool known = testsupport::waitUntil([view] {
            for (const ADTChatMessage& message : view->m_arrMsg())
                if (message.m_contentType == ADTChatMessage::kContentPicture && !message.m_strMessageBody.isEmpty()
                    && !ADTChatMessage::isJsonBody(message.m_strMessageBody)
                    && !plat::PictureSizes::shared().storedSize(ChatPictureTableViewCell::thumbnailPathOf(message)))
                    return false;
            return true;
        });
        // Known sizes are not enough: the new layout still waits on the main queue, which is
        // drained here. After a timeout the result is false without draining.
        return known && testsupport::drainMainQueue();
    }

    ChatMainView* openSingle(const QString& peer = QStringLiteral("1023_7"))
    {
        ADTChatMessage opening;
        opening.m_chatId = peer;
        opening.m_oppositeChaterId = peer;
        return place(new ChatMainView(QRect(0, 20, 320, 548), opening));
    }

    ChatMainView* openGroup(const ADTIMGroup& group) { return place(new ChatMainView(QRect(0, 20, 320, 548), group)); }

    ChatMainView* place(ChatMainView* view)
    {
        // The delegate is set before events run, so requests made by the view during its first
        // layout are recorded too. `screen.view` follows the view placed last.
        window->addSubview(view);
        view->setDelegate(&screen);
        screen.view = view;
        QCoreApplication::processEvents();
        return view;
    }

    // The texts of the short messages shown over a view.
    static QStringList tips(QWidget* view)
    {
        // Goes through all the HUDs of the view and leaves out empty labels, so a HUD without text
        // adds nothing.
        QStringList texts;
        for (plat::ProgressHUD* hud : plat::ProgressHUD::allHUDsForView(view))
            for (auto* label : hud->findChildren<plat::Label*>())
                if (!label->text().isEmpty())
                    texts << label->text();
        return texts;
    }

    template <typename Cell>
    static Cell* cellAt(ChatMainView* view, int section)
    {
        // Each message is a section of its own with a single row 0, so the section is the index in
        // m_arrMsg(). The result is null when the cell is of another class, so callers check it
        // before use.
        return qobject_cast<Cell*>(view->m_table->cellForRowAtIndexPath({section, 0}));
    }

    std::unique_ptr<plat::Window> window;
    RecordingChatScreen screen;
};
