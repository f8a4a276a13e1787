// The chat side's HTTP client: the banner pictures from the content server,
// the group list from the terminal server, the favourites token.
#include "im/IMClient.h"

#include "app/base/LoginUserUtil.h"
#include "app/base/ServerConstants.h"
#include "tests/support/AppTest.h"
#include "tests/support/HttpStandIn.h"

using testsupport::spinFor;
using testsupport::StandInReply;
using testsupport::waitUntil;

namespace {

class IMClientTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        qputenv("VARI_ZIDU_TERMINAL_URL", terminal.serverAddress().toUtf8());
        qputenv("VARI_ZIDU_CONTENT_URL", content.serverAddress().toUtf8());
        ServerConstants::reload();
        LoginUserUtil::writeDictionaryToPlist(QVariantMap{{"id", 4711}, {"type", 1}, {"access_token", "tok-4711"}});
    }
    void TearDown() override
    {
        qunsetenv("VARI_ZIDU_TERMINAL_URL");
        qunsetenv("VARI_ZIDU_CONTENT_URL");
        // Reloading after the variables are gone keeps later tests from using the addresses of
        // servers that no longer run.
        ServerConstants::reload();
        AppTest::TearDown();
    }

    testsupport::HttpStandIn terminal;
    testsupport::HttpStandIn content;
};

} // namespace

// Sends the same request once per case with a different reply each time, and compares how often
// the callback ran and what it was given.
TEST_F(IMClientTest, TheBannerAsksForFivePicturesOfTheChatTopicAndDropsRepliesThatAreNoList)
{
    EXPECT_TRUE(IMClient::sharedClient().imtoken().isEmpty());
    // The field calls is the number of callbacks expected: a reply without the needed fields gives
    // none at all, whereas a broken connection gives one with an error and no list.
    struct Case {
        const char* name;
        StandInReply reply;
        int calls;
        int pictures;
        bool error;
    };
    // In the first case one msg_id is a number and the other the text "8", which must be read as
    // the number 8. The second entry also lacks its address and picture and still counts.
    const Case cases[] = {
        {"list", StandInReply::json(R"({"result":1,"msglist":[
            {"msg_id":7,"msg_title":"开学典礼","msg_url":"http://news/7","msg_image":"http://news/7.jpg"},
            {"msg_id":"8","msg_title":"运动会"}]})"),
         1, 2, false},
        {"no msglist", StandInReply::json(R"({"result":1})"), 0, 0, false},
        {"no result", StandInReply::json(R"({"msglist":[]})"), 0, 0, false},
        {"entry without msg_id", StandInReply::json(R"({"result":1,"msglist":[{"msg_title":"x"}]})"), 0, 0, false},
        {"transport failure", StandInReply::closeWithoutAnswer(), 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        content.onPath("/cms/client/getimagelist/", c.reply);
        // The request count runs on across the cases, so each case waits for one reply more than
        // there were before it.
        const int before = content.requestCount();
        int calls = 0;
        std::optional<Imagelist> got;
        bool failed = false;
        IMClient::sharedClient().getimagelist(
            [&](const std::optional<Imagelist>& list, const std::optional<plat::HttpError>& error) {
                ++calls;
                got = list;
                failed = error.has_value();
            });
        // The wait is on the server and not on the callback, because in three of the cases no
        // callback is expected.
        ASSERT_TRUE(content.waitForReplies(before + 1));
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(failed, c.error);
        EXPECT_EQ(got ? got->msglist.size() : 0, c.pictures);
        const auto request = content.lastRequest();
        EXPECT_EQ(request.method, "POST");
        // The form is checked in every case, so it must be the same whatever the server answers.
        EXPECT_EQ(request.formFields,
                  (testsupport::StandInFields{
                      {"topic_id", "1174517"}, {"site_id", "1000960"}, {"page_size", "5"}, {"pages", "0"}}));
        if (got) {
            EXPECT_EQ(got->msglist.first().msg_title, QStringLiteral("开学典礼"));
            EXPECT_EQ(got->msglist.first().msg_image, "http://news/7.jpg");
            EXPECT_EQ(got->msglist.last().msg_id, 8);
        }
    }
}

TEST_F(IMClientTest, TheGroupListComesFromTheTerminalAndAFailureGivesTheError)
{
    // The two replies are used in order: the first call gets the list, the second a closed
    // connection.
    terminal.onCommand("iclass_group_list",
                       {StandInReply::json(R"({"code":"0","value":"","list":[{"id":"3301","name":"三年级(2)班",
                            "type":1,"role":1,"count":0,"memberlist":[]}]})"),
                        StandInReply::closeWithoutAnswer()});
    int calls = 0;
    std::optional<IMClientGroupListModel> got;
    QVariant error;
    // One completion serves both calls. The counter tells them apart, and each call overwrites the
    // model and the error of the one before.
    auto completion = [&](const std::optional<IMClientGroupListModel>& model, const QVariant& second) {
        ++calls;
        got = model;
        error = second;
    };
    IMClient::sharedClient().getGroupListWithCompletion(completion);
    ASSERT_TRUE(waitUntil([&] { return calls == 1; }));
    // A missing model must stop the test here, because the list is read from it below.
    ASSERT_TRUE(got.has_value());
    EXPECT_FALSE(error.isValid());
    EXPECT_EQ(got->list.first().name, QStringLiteral("三年级(2)班"));
    const auto request = terminal.lastRequest();
    EXPECT_EQ(request.field("type"), "0");
    EXPECT_EQ(request.field("token"), "tok-4711");

    IMClient::sharedClient().getGroupListWithCompletion(completion);
    ASSERT_TRUE(waitUntil([&] { return calls == 2; }));
    // The variable still held the first call's list, so its being empty shows that the failure
    // itself delivered no model.
    EXPECT_FALSE(got.has_value());
    EXPECT_FALSE(error.toString().isEmpty());
}
