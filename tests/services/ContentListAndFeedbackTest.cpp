#include "services/CommunityClient.h"

#include "app/base/LoginUserUtil.h"
#include "app/base/ServerConstants.h"
#include "app/base/ZELKEncrypt.h"
#include "app/base/globinfo.h"

#include "tests/services/ServiceTestSupport.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/Waits.h"

using testsupport::HttpStandIn;
using testsupport::StandInReply;

namespace {

// The optional separates two results that look alike: a reply without entries gives an empty list,
// a failed request gives no list and an error.
struct ListOutcome {
    int calls = 0;
    std::optional<QList<ServiceItem>> list;
    std::optional<plat::HttpError> error;
};

// The list here is not a row of equal items: it holds the reply's result first and then its desc,
// as far as they are present.
struct AdviceOutcome {
    int calls = 0;
    std::optional<QVariantList> list;
    std::optional<plat::HttpError> error;
};

} // namespace

class ContentListAndFeedbackTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        qputenv("VARI_ZIDU_TERMINAL_URL", terminal.baseUrl().toUtf8());
        qputenv("VARI_ZIDU_COMMUNITY_URL", terminal.baseUrl().toUtf8());
        qputenv("VARI_ZIDU_CONTENT_URL", content.baseUrl().toUtf8());
        ServerConstants::reload();
        // The same login goes to the stored dictionary and to the globinfo singleton. Its token is
        // what the feedback test looks for in the extend field.
        const QVariantMap login{{"result", 1}, {"id", 4711}, {"type", 1}, {"access_token", "tok-9"}};
        LoginUserUtil::writeDictionaryToPlist(login);
        globinfo::getInstance().initLogininfo(login);
    }

    // The completion writes to a local through a reference, so the helper waits before it returns.
    // The wait's result is not checked here; after a timeout, calls is still 0.
    ListOutcome list(const QString& topic, const QString& site)
    {
        ListOutcome outcome;
        CommunityClient::sharedClient().getServiceList(topic, site, [&](const auto& l, const auto& e) {
            ++outcome.calls;
            outcome.list = l;
            outcome.error = e;
        });
        testsupport::waitUntil([&] { return outcome.calls > 0; }, 10000);
        testsupport::waitForHttpIdle();
        return outcome;
    }

    AdviceOutcome advise(const QString& text)
    {
        AdviceOutcome outcome;
        CommunityClient::sharedClient().BoolSendAdvice(text, [&](const auto& l, const auto& e) {
            ++outcome.calls;
            outcome.list = l;
            outcome.error = e;
        });
        testsupport::waitUntil([&] { return outcome.calls > 0; }, 10000);
        testsupport::waitForHttpIdle();
        return outcome;
    }

    HttpStandIn terminal;
    HttpStandIn content;
};

TEST_F(ContentListAndFeedbackTest, ATopicListAsksTheContentServerForItsFirstPage)
{
    // Three replies for the three list() calls of this test, used in order: a list, a reply
    // without msglist, a dropped connection.
    content.onPath("/cms/client/getimagelist/",
                   {StandInReply::json(R"({"msglist":[{"msg_title":"更新说明","msg_url":"http://x/1","msg_id":3},
                                                      "not an entry", {"msg_title":"第二篇"}]})"),
                    StandInReply::json(R"({"result":1})"), StandInReply::closeWithoutAnswer()});
    const ListOutcome first = list("1386209", "1000960");
    ASSERT_EQ(first.calls, 1);
    ASSERT_TRUE(first.list);
    // Three elements give two items: the bare string is skipped, while the entry that has just a
    // title is kept with an empty address.
    ASSERT_EQ(first.list->size(), 2);
    EXPECT_EQ(first.list->at(0).msg_title, "更新说明");
    EXPECT_EQ(first.list->at(0).msg_url, "http://x/1");
    EXPECT_EQ(first.list->at(1).msg_title, "第二篇");
    EXPECT_TRUE(first.list->at(1).msg_url.isEmpty());
    // The caller gives topic and site; the client itself adds page 1 and a page size of 25.
    EXPECT_EQ(content.lastRequest().formFields,
              (testsupport::StandInFields{
                  {"topic_id", "1386209"}, {"site_id", "1000960"}, {"pages", "1"}, {"page_size", "25"}}));

    const ListOutcome noList = list("1", "2");
    ASSERT_TRUE(noList.list);
    EXPECT_TRUE(noList.list->isEmpty());
    EXPECT_FALSE(noList.error);

    const ListOutcome failed = list("1", "2");
    EXPECT_EQ(failed.calls, 1);
    EXPECT_FALSE(failed.list);
    EXPECT_TRUE(failed.error);
    EXPECT_EQ(terminal.requestCount(), 0);
}

TEST_F(ContentListAndFeedbackTest, FeedbackGoesToTheTerminalInterfaceAsTyped)
{
    // Four replies for the four advise() calls below, used in order.
    terminal.onCommand("feedback",
                       {StandInReply::json(R"({"result":1,"desc":"收到"})"), StandInReply::json(R"({"desc":"x"})"),
                        StandInReply::json(R"({"result":"0"})"), StandInReply::closeWithoutAnswer()});
    // The outer blanks and the "&" must arrive unchanged, so the text may be neither trimmed nor
    // cut.
    const AdviceOutcome taken = advise(QStringLiteral("  多一点 & 少一点 "));
    ASSERT_TRUE(taken.list);
    EXPECT_EQ(*taken.list, (QVariantList{1, QStringLiteral("收到")}));
    const testsupport::StandInRequest sent = terminal.lastRequest();
    EXPECT_EQ(sent.path, "/classSpace/module/terminal/terminal");
    // The command's own content field sits between commandtype and origin here, so the checks by
    // index depend on this order.
    ASSERT_EQ(sent.formFields.size(), 4);
    EXPECT_EQ(sent.formFields[0], (QPair<QString, QString>{"commandtype", "feedback"}));
    EXPECT_EQ(sent.formFields[1], (QPair<QString, QString>{"content", "  多一点 & 少一点 "}));
    EXPECT_EQ(sent.formFields[2], (QPair<QString, QString>{"origin", globinfo::getInstance().origin()}));
    EXPECT_EQ(sent.formFields[3].first, "extend");
    // Only the start of the decrypted text is compared: the login's token and the comma after it.
    EXPECT_TRUE(ZELKEncrypt::decryptDES(sent.formFields[3].second).startsWith("tok-9,"));

    const AdviceOutcome noResult = advise("a");
    ASSERT_TRUE(noResult.list);
    // Without a result the list stays empty, even though the reply has a desc.
    EXPECT_TRUE(noResult.list->isEmpty());
    // The string "0" is passed on as it came, and the missing desc adds no second element.
    EXPECT_EQ(*advise("b").list, QVariantList{"0"});
    const AdviceOutcome failed = advise("c");
    EXPECT_FALSE(failed.list);
    EXPECT_TRUE(failed.error);
    EXPECT_EQ(content.requestCount(), 0);
}
