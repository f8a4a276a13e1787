// The task, gift-box and exchange commands of the rewards client: what each
// sends, to which address, and what its reply becomes.
#include "RewardsTest.h"

#include "rewards/RewardsClient.h"

using testsupport::StandInReply;
using testsupport::waitUntil;

namespace {

// Uses two servers: the one from the base fixture answers the shared terminal address, and fixed
// answers the commands with an address of their own. A test has to prepare its reply on the one
// its command goes to.
class RewardsClientTest : public RewardsTest {
protected:
    void SetUp() override
    {
        RewardsTest::SetUp();
        // The commands that write the terminal address out in full have an
        // address of their own; the shared terminal entry must not move them.
        qputenv("VARI_ZIDU_REWARDS_URL", fixed.serverAddress().toUtf8());
        ServerConstants::reload();
    }

    // A success sets items, even when the list is empty, and a failure sets error; neither is set
    // before the callback has run.
    template <typename Item>
    struct Outcome {
        bool called = false;
        int calls = 0;
        std::optional<QList<Item>> items;
        std::optional<plat::HttpError> error;
    };
    // The caller has to name Item, for instance giftTaskItem, because it cannot be deduced from a
    // lambda. The request receives the completion and starts the command with it, and run waits
    // until that completion has been called.
    template <typename Item>
    std::shared_ptr<Outcome<Item>> run(const std::function<void(RewardsClient::ItemsCompletion<Item>)>& request)
    {
        // Shared with the callback, so that a reply after the wait has timed out still finds the
        // outcome alive.
        auto outcome = std::make_shared<Outcome<Item>>();
        request([outcome](const std::optional<QList<Item>>& items, const std::optional<plat::HttpError>& error) {
            outcome->called = true;
            ++outcome->calls;
            outcome->items = items;
            outcome->error = error;
        });
        EXPECT_TRUE(waitUntil([&] { return outcome->called; }));
        return outcome;
    }

    testsupport::HttpStandIn fixed;
};

TEST_F(RewardsClientTest, EveryCommandSendsItsFieldsToItsAddress)
{
    struct Case {
        const char* commandtype;
        std::function<void()> send;
        bool fixedAddress;
        QList<QPair<QString, QString>> values;
    };
    // The completions are empty, as only the request matters here. A null QString goes out as
    // message id 0, and the page size differs by command: 100, 20 or 30. is_task names its field
    // msg_id where the two other paged lists use msgid.
    const QList<Case> cases{
        {"get_user_task_list",
         [] { RewardsClient::getMyGiftTaskList(QString(), {}); },
         false,
         {{"page_size", "100"}, {"msgid", "0"}}},
        {"get_action_list", [] { RewardsClient::getMyTaskDetailList("17", {}); }, true, {{"taskid", "17"}}},
        {"get_exchange_list",
         [] { RewardsClient::getMyExchangeList(QString(), {}); },
         true,
         {{"page_size", "20"}, {"msgid", "0"}}},
        {"get_gift_box", [] { RewardsClient::getGainLiuLiangTaskList("2", {}); }, false, {{"award_type", "2"}}},
        {"get_data_config_list", [] { RewardsClient::getMyLiuLiangTaskList(QString(), {}); }, true, {}},
        {"is_task", [] { RewardsClient::ASKTaskList(QString(), {}); }, false, {{"page_size", "30"}, {"msg_id", "0"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandtype);
        c.send();
        // A true flag sends the case to fixed and makes server the one that must stay silent;
        // false swaps them.
        testsupport::HttpStandIn& expected = c.fixedAddress ? fixed : server;
        testsupport::HttpStandIn& other = c.fixedAddress ? server : fixed;
        ASSERT_TRUE(waitUntil([&] { return !expected.requestsOf(c.commandtype).isEmpty(); }));
        // Requests are filtered by command and each command has one case, so nothing left from an
        // earlier pass can satisfy or spoil these checks.
        EXPECT_TRUE(other.requestsOf(c.commandtype).isEmpty());
        const auto request = expected.requestsOf(c.commandtype).first();
        EXPECT_EQ(request.path, "/classSpace/module/terminal/terminal");
        for (const auto& [name, value] : c.values)
            EXPECT_EQ(request.field(name), value) << name.toStdString();
        EXPECT_EQ(request.field("origin"), globinfo::getInstance().origin());
        EXPECT_FALSE(request.field("extend").isEmpty());
    }
}

TEST_F(RewardsClientTest, ListRepliesBecomeRecordsInReplyOrder)
{
    server.onCommand("get_user_task_list", StandInReply::json(R"({"result":1,"msglist":[
                        {"taskid":"3","taskName":"发表3条班级动态😀","awardNum":50,"finishActionNum":2,
                         "totalActionNum":"5","beginDate":"2026-12-01","finish":0,"surprise":"x"},
                        {"taskid":"1","taskName":"签到","awardNum":"30"}]})"));
    auto tasks = run<giftTaskItem>([](auto done) { RewardsClient::getMyGiftTaskList(QString(), done); });
    ASSERT_TRUE(tasks->items);
    // Fatal, because the at() calls below need both records.
    ASSERT_EQ(tasks->items->size(), 2);
    const giftTaskItem& first = tasks->items->at(0);
    // A key no field has is skipped; the known ones are all set, numbers as text.
    EXPECT_EQ(first.taskName, "发表3条班级动态😀");
    EXPECT_EQ(first.awardNum, "50");
    EXPECT_EQ(first.totalActionNum, "5");
    EXPECT_EQ(first.beginDate, "2026-12-01");
    EXPECT_EQ(tasks->items->at(1).taskid, "1");

    // This command and get_action_list go to the address of their own, hence fixed and not server.
    fixed.onCommand("get_exchange_list", StandInReply::json(R"({"result":1,"msglist":[{"id":"9","data_usage":"30.5",
                        "exchange_date":"2026-12-01","exchange_time":"09:30:00","award_name":"30M流量"}]})"));
    auto exchanges = run<ExchangeItem>([](auto done) { RewardsClient::getMyExchangeList(QString(), done); });
    ASSERT_TRUE(exchanges->items);
    ASSERT_EQ(exchanges->items->size(), 1);
    EXPECT_EQ(exchanges->items->first().data_usage, "30.5");
    EXPECT_EQ(exchanges->items->first().exchange_time, "09:30:00");

    fixed.onCommand("get_action_list",
                    StandInReply::json(R"({"result":1,"msglist":[{"actionName":"Share","finish":1,"times":3,
                        "finishTimes":3,"userid":"5001"}]})"));
    auto actions = run<taskDetailItem>([](auto done) { RewardsClient::getMyTaskDetailList("2", done); });
    ASSERT_TRUE(actions->items);
    EXPECT_EQ(actions->items->first().actionName, "Share");
    EXPECT_EQ(actions->items->first().finishTimes, "3");
}

TEST_F(RewardsClientTest, EmptyRefusedAndFailedListsAnswerOnce)
{
    struct Case {
        const char* name;
        StandInReply reply;
        bool failed;
    };
    // A missing msglist, or one of the wrong type, counts as an empty success. A result of -10000
    // is a failure although the reply is valid JSON, just like a body that does not parse or a 500
    // status.
    const QList<Case> cases{
        {"no msglist", StandInReply::json(R"({"result":1})"), false},
        {"empty msglist", StandInReply::json(R"({"result":1,"msglist":[]})"), false},
        {"msglist not a list", StandInReply::json(R"({"result":1,"msglist":"x"})"), false},
        {"refused by the service", StandInReply::json(R"({"result":-10000,"desc":"请重新登录"})"), true},
        {"not JSON", StandInReply::text("<html>", "text/html"), true},
        {"server error", StandInReply::json("{}", 500), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.onCommand("get_user_task_list", c.reply);
        auto outcome = run<giftTaskItem>([](auto done) { RewardsClient::getMyGiftTaskList(QString(), done); });
        EXPECT_EQ(outcome->error.has_value(), c.failed);
        EXPECT_EQ(outcome->items.has_value(), !c.failed);
        if (outcome->items) {
            EXPECT_TRUE(outcome->items->isEmpty());
        }
        server.clearRequests();
    }

    // The task check gives its tasks only while `result` says yes, and
    // answers in every case.
    server.onCommand("is_task", QList{StandInReply::json(R"({"result":0,"msglist":[{"taskid":"1"}]})"),
                                      StandInReply::json(R"({"result":"1","msglist":[{"taskid":"1"}]})")});
    // Takes the first of the two replies. With result 0 the task in msglist is held back, and the
    // answer is a list that is set but empty.
    auto refused = run<giftTaskItem>([](auto done) { RewardsClient::ASKTaskList(QString(), done); });
    ASSERT_TRUE(refused->items);
    EXPECT_TRUE(refused->items->isEmpty());
    // Takes the second reply, where result is the text "1" and still counts as yes.
    auto accepted = run<giftTaskItem>([](auto done) { RewardsClient::ASKTaskList(QString(), done); });
    ASSERT_TRUE(accepted->items);
    EXPECT_EQ(accepted->items->size(), 1);
}

TEST_F(RewardsClientTest, GiftBoxValuesComeInTheirOrderAndMissingOnesReadEmpty)
{
    server.onCommand("get_gift_box",
                     QList{StandInReply::json(R"({"data":"70","result":1,"data_usage":30,"data_remaining":"40"})"),
                           StandInReply::json(R"({"result":1,"data_usage":null})")});
    QList<QVariantList> seen;
    // Each pass uses up one of the two replies, in the order they were queued.
    for (int i = 0; i < 2; ++i) {
        std::optional<QVariantList> values;
        bool called = false;
        // This command answers with plain values and not with records, so run does not fit and the
        // pass waits by itself.
        RewardsClient::getGainLiuLiangTaskList("2", [&](const auto& value, const auto&) {
            called = true;
            values = value;
        });
        ASSERT_TRUE(waitUntil([&] { return called; }));
        ASSERT_TRUE(values);
        seen << *values;
    }
    // The order is data_remaining, data_usage, data, whatever their order in the reply, where data
    // comes first.
    EXPECT_EQ(seen[0], QVariantList({"40", 30, "70"}));
    // Here data_usage is null and the two others are absent; both read as a null string, so the
    // list still has three values.
    EXPECT_EQ(seen[1], QVariantList({QString(), QString(), QString()}));
}

} // namespace
