// The daily sign-in on the local stand-in of the service
// (tools/standin/service.py): a parent signs in for today on the sign-in
// screen; a new opening of the screen still marks the day and says so.
#include "RewardsTest.h"

#include "tests/support/StandinService.h"

#include "rewards/MyCalendarItem.h"
#include "rewards/MySignViewController.h"

#include "services/SpeHttpClicent.h"

#include "app/base/ZELKEncrypt.h"

#include "platform/ui/Button.h"

#include <QJsonObject>

using testsupport::waitUntil;

namespace {

class RewardsEndToEndTest : public RewardsTest {
protected:
    void useService(const QJsonObject& addresses)
    {
        for (auto it = addresses.begin(); it != addresses.end(); ++it)
            qputenv(QStringLiteral("VARI_ZIDU_%1_URL").arg(it.key().toUpper()).toUtf8(),
                    it.value().toString().toUtf8());
        ServerConstants::reload();
    }
    void TearDown() override
    {
        for (const char* name : {"VARI_ZIDU_CHAT_URL", "VARI_ZIDU_CONTENT_URL", "VARI_ZIDU_STORE_URL"})
            qunsetenv(name);
        RewardsTest::TearDown();
    }

    void signIn(const QString& loginName)
    {
        globinfo& info = globinfo::getInstance();
        const plat::FormFields form{{"commandtype", "login_sync"},
                                    {"origin", info.origin()},
                                    {"extend", info.getextend()},
                                    {"username", loginName},
                                    {"password", ZELKEncrypt::ZELKmd5(QStringLiteral("123456"))},
                                    {"classid", "0"}};
        QVariant answer;
        SpeHttpClicent::sharedClient().loginSyncWith(
            form, [&](const QVariant& reply) { answer = reply; }, [&](const QVariant&, const plat::HttpError&) {});
        ASSERT_TRUE(waitUntil([&] { return answer.isValid(); }, 10000));
        ASSERT_EQ(answer.toMap().value("result").toInt(), 1);
        info.initLogininfo(answer.toMap());
        info.setTeacherAccount(loginName);
        LoginUserUtil::writeDictionaryToPlist(answer);
    }

    static bool todayMarked(MySignViewController* screen)
    {
        MyCalendarItem* calendar = screen->calendarView();
        if (!calendar || calendar->isHidden())
            return false;
        const QDate today = MyCalendarItem::today();
        return calendar->isMarked(MyCalendarItem::firstWeekdayInThisMonth(today) + today.day() - 1);
    }
};

TEST_F(RewardsEndToEndTest, ADaySignedInStaysMarkedOnTheNextOpening)
{
    testsupport::StandinService service;
    QByteArray serviceOutput;
    const QJsonObject addresses = service.start(&serviceOutput);
    ASSERT_FALSE(addresses.isEmpty()) << serviceOutput.toStdString();
    useService(addresses);
    signIn("limingjz");

    auto* screen = new MySignViewController();
    show(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->sendButton() != nullptr; }, 10000));
    EXPECT_FALSE(screen->showsSignedToday());
    EXPECT_FALSE(todayMarked(screen));
    ASSERT_TRUE(screen->sendButton()->tap());
    ASSERT_TRUE(waitUntil([&] { return screen->showsSignedToday() && todayMarked(screen); }, 10000));

    // The screen is closed; the next opening asks the service again.
    auto* again = new MySignViewController();
    show(again);
    ASSERT_TRUE(waitUntil([&] { return again->sendButton() != nullptr && todayMarked(again); }, 10000));
    EXPECT_TRUE(again->showsSignedToday());
    ASSERT_TRUE(savePicture("rewards_sign_standin"));
}

} // namespace
