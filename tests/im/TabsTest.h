#pragma once

#include "app/base/LoginUserUtil.h"
#include "app/base/ServerConstants.h"
#include "app/screens/basenavigationViewController.h"
#include "app/shell/FeatureScreens.h"
#include "emoji/EmojiTable.h"
#include "emoji/InputContentInChatViewManger.h"
#include "services/SqliteDataManager.h"
#include "tests/support/AppTest.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/Screenshots.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/appsupport/Screens.h"
#include "tests/support/Alerts.h"

#include <QApplication>

#include <memory>
#include <ostream>

using testsupport::takeAlert;

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// The tabs of the signed-in teacher 4711 against a loopback stand-in that
// serves both the terminal and the content server.
class TabsTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        qputenv("VARI_ZIDU_TERMINAL_URL", server.serverAddress().toUtf8());
        qputenv("VARI_ZIDU_CONTENT_URL", server.serverAddress().toUtf8());
        ServerConstants::reload();
        signInAs(1);
        server.setFallback(testsupport::StandInReply::json(R"({"result":0,"desc":"unknown"})"));
        // The emoji tables, as the application delegate loads them at start-up.
        auto& emoji = InputContentInChatViewManger::sharedInstance();
        emoji.setGlobal_TopicEmoji(EmojiTable::fromBundle(QStringLiteral("EmotionImage")));
        emoji.setGlobal_WebEmoji(EmojiTable::fromBundle(QStringLiteral("webEmoji")));
        // The screens of the folders above im, filled in as the shell does.
        FeatureScreens::install();
    }
    void TearDown() override
    {
        window.reset();
        qunsetenv("VARI_ZIDU_TERMINAL_URL");
        qunsetenv("VARI_ZIDU_CONTENT_URL");
        ServerConstants::reload();
        AppTest::TearDown();
    }

    // Signs in user 4711 as a teacher (1) or a parent (3).
    static void signInAs(int userType)
    {
        LoginUserUtil::writeDictionaryToPlist(
            QVariantMap{{"id", 4711}, {"type", userType}, {"access_token", "tok-4711"}});
    }
    static SqliteDataManager& store() { return SqliteDataManager::sharedInstance(); }

    // A stored chat row.
    static void storeRow(const QString& chatId, qint64 id, const QString& time, const QString& body,
                         int contentType = 1, int state = 1, int chatType = 0, const QString& from = {}, int own = 0)
    {
        ADTChatMessage row;
        row.m_idInDB = QString::number(id);
        row.m_msgid = row.m_idInDB;
        row.m_chatId = chatId;
        row.m_oppositeChaterId = from.isEmpty() ? chatId : from;
        row.m_strMessageBody = body;
        row.m_contentType = contentType;
        row.m_messageStatus = state;
        row.m_chatType = chatType;
        row.m_isFromSelf = own;
        row.m_strTime = time;
        ASSERT_TRUE(store().insertMessage(row));
    }
    // A stored group ("1023" + id) with members (chat id, name).
    static void storeGroup(const QString& id, const QString& name, const QList<QPair<QString, QString>>& members)
    {
        ADTIMGroup group;
        group.m_strGroupId = QStringLiteral("1023") + id;
        group.m_strId = id;
        group.m_strGroupName = name;
        QList<ADTIMContacter> rows;
        for (const auto& [chatId, memberName] : members) {
            ADTIMContacter member;
            member.m_strGroupId = id;
            member.m_strId = chatId;
            member.m_strName = memberName;
            rows << member;
        }
        ASSERT_TRUE(store().saveGroupWithMembers(group, rows));
    }

    // Shows the screen as the root of a tab's stack on a key window.
    template <typename Screen>
    Screen* show(Screen* screen)
    {
        window = std::make_unique<plat::Window>();
        nav = appsupport::showInNavigation(*window, screen);
        return screen;
    }
    static void savePicture(QWidget* widget, const QString& name)
    {
        QApplication::processEvents();
        widget->grab().save(testsupport::screenshotFolder() + "/" + name + ".png");
    }

    testsupport::HttpStandIn server;
    std::unique_ptr<plat::Window> window;
    plat::NavigationController* nav = nullptr;
};
