#include "services/SpeHttpClicent.h"
#include "services/ZuruVidaru.h"

#include "app/base/LoginUserUtil.h"
#include "app/base/ServerConstants.h"
#include "app/base/ZELKEncrypt.h"
#include "app/base/globinfo.h"

#include "platform/foundation/Values.h"
#include "platform/push/BPush.h"
#include "tests/services/ServiceTestSupport.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/OpensslTool.h"
#include "tests/support/VoiceFixtures.h"

#include <QImage>

using servicetest::OutcomePtr;
using testsupport::HttpStandIn;
using testsupport::StandInReply;
using testsupport::StandInRequest;

namespace {

const QString kToken = QStringLiteral("7c1e5b0a9d8f4e2b");
const QString kSignInOrigin = QStringLiteral("u53B65z6.2.5+rdiv_kpixpm");
const QString kTerminal = QStringLiteral("/classSpace/module/terminal/terminal");

// The DES encoding of a password as the servers read it, made by openssl.
QString desOf(const QByteArray& text)
{
    // DES works on blocks of 8 bytes, so the text is filled up with spaces. "old" has 3 bytes and
    // gets 5 spaces, "new12345" has 8 and gets none, and the two Chinese characters used below
    // take 6 bytes in UTF-8 and get 2.
    QByteArray padded = text;
    while (padded.size() % 8)
        padded.append(' ');
    return QString::fromLatin1(testsupport::opensslEnc("des-ecb", true, "QxTrLmPw", {}, false, padded).toHex());
}

// Gives a test a signed-in user and a server of its own. The user id 4711 and the token set here
// turn up again in the expected fields of the tests.
class TerminalCommandsTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        qputenv("VARI_ZIDU_TERMINAL_URL", server.baseUrl().toUtf8());
        ServerConstants::reload();
        const QVariantMap login{{"result", 1}, {"id", 4711}, {"type", 1}, {"access_token", kToken}};
        // The login goes both to the stored record and to the globinfo singleton. The singleton
        // outlives a single test, so it has to be set again for the next one.
        LoginUserUtil::writeDictionaryToPlist(login);
        globinfo::getInstance().initLogininfo(login);
        // Answers the commands for which a test has scripted no reply of its own, so that they end
        // in success.
        server.setFallback(StandInReply::json(R"({"result":1,"desc":"ok"})"));
    }

    // The `extend` of a request: DES of "token,time,number" padded.
    static void expectExtendOf(const QString& extend, const QString& token)
    {
        // Decrypting and trimming leaves three parts split by commas. The token must match and the
        // time must be 14 characters long; the number just has to be there, as its value is not
        // compared.
        const QString plain = ZELKEncrypt::decryptDES(extend);
        const QStringList parts = plain.trimmed().split(',');
        // A failed ASSERT leaves this helper but not the test that called it. It is needed here to
        // guard the indexing below.
        ASSERT_EQ(parts.size(), 3) << plain.toStdString();
        EXPECT_EQ(parts[0], token);
        EXPECT_EQ(parts[1].size(), 14);
    }

    // The test framework builds a new fixture object for each test, so recorded requests and
    // scripted replies do not carry over from one test to the next.
    HttpStandIn server;
};

using Fields = QList<QPair<QString, QString>>;

// One row of the command table: a call to make and what the server should then receive. `own`
// holds the fields expected after commandtype, origin and extend, in the order they are sent.
struct Command {
    const char* name;
    std::function<void(const OutcomePtr&)> send;
    QString commandtype;
    QString origin;
    Fields own;
};

SpeHttpClicent::SuccessBlock ok(const OutcomePtr& outcome)
{
    // The outcome is captured by copy here and in the adapters below, so the callback does not
    // depend on a local variable of the test.
    return [outcome](const QVariant& reply) { outcome->succeeded(reply); };
}
SpeHttpClicent::FailedBlock failed(const OutcomePtr& outcome)
{
    return [outcome](const QVariant&, const plat::HttpError& error) { outcome->failed(error); };
}
SpeHttpClicent::GroupListBlock groups(const OutcomePtr& outcome)
{
    // A reply without a model counts as a success too and is recorded as an invalid QVariant. What
    // is recorded otherwise is the model's code, not its list.
    return [outcome](const std::optional<IMClientGroupListModel>& model) {
        outcome->succeeded(model ? QVariant(model->code) : QVariant());
    };
}
ServiceHttpClient::Completion done(const OutcomePtr& outcome)
{
    // This client reports both results through one completion, so the presence of an error decides
    // which side of the outcome is counted.
    return [outcome](const QVariant& reply, const std::optional<plat::HttpError>& error) {
        if (error)
            outcome->failed(error);
        else
            outcome->succeeded(reply);
    };
}

TEST_F(TerminalCommandsTest, EveryCommandSendsItsFieldsInOrder)
{
    // The push channel has to be registered and bound before the table is built, because the
    // "channel" entry expects the bound id as its channelid. The check for an empty id keeps that
    // entry from passing with nothing in it.
    BPush::registerChannel({}, "apikey", 1, {}, {}, {}, true);
    bool bound = false;
    BPush::bindChannelWithCompleteHandler([&](const QVariant&, const QVariant&) { bound = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return bound; }));
    const QString channel = BPush::getChannelId();
    ASSERT_FALSE(channel.isEmpty());

    SpeHttpClicent& spe = SpeHttpClicent::sharedClient();
    ZuruVidaru& account = ZuruVidaru::sharedClient();
    // Expected for the command that lists all groups, which sends a different origin from the
    // other entries built by the clients. Asking for one group uses the same commandtype but the
    // usual origin.
    const QString fixed = QStringLiteral("J78H47Z9.2.9");
    // One command per entry.
    // clang-format off
    const QList<Command> commands{
        {"login", [&](auto o) {
             // For this command the caller supplies the whole form, including origin and extend.
             // The placeholder values "o" and "e" must therefore reach the server as they are.
             spe.loginSyncWith({{"commandtype", "login_sync"}, {"origin", "o"}, {"extend", "e"}, {"username", "wang"}},
                               ok(o), failed(o));
         },
         "login_sync", "o", {{"username", "wang"}}},
        {"all groups", [&](auto o) { spe.getIMContacts(groups(o), failed(o)); }, "iclass_group_list", fixed,
         {{"type", "0"}, {"token", kToken}}},
        {"one group", [&](auto o) { spe.getIMContactsWithGroupId("88", groups(o), failed(o)); }, "iclass_group_list",
         kSignInOrigin, {{"type", "2"}, {"groupid", "88"}, {"userid", "4711"}, {"token", kToken}}},
        {"score", [&](auto o) { spe.getScore(ok(o), failed(o)); }, "getscore", kSignInOrigin, {{"sendorigin", "a03"}}},
        {"channel", [&](auto o) { spe.uploadChannelId(ok(o), failed(o)); }, "baidu_push_adddevicestotag",
         kSignInOrigin, {{"channelid", channel}, {"devicetype", "4"}}},
        {"max ids", [&](auto o) { spe.getNotiAllTypeMsgMaxId(ok(o), failed(o)); }, "getmaxid", kSignInOrigin,
         {{"sendorigin", "a03"}}},
        {"push history", [&](auto o) { spe.getPushHistoryListMsgId("0", 0, ok(o), failed(o)); },
         "iclass_push_history", kSignInOrigin, {{"sub_id", "1"}, {"msgId", "0"}, {"page_size", "10"}}},
        {"push history 25", [&](auto o) { spe.getPushHistoryListMsgId("31", 25, ok(o), failed(o)); },
         "iclass_push_history", kSignInOrigin, {{"sub_id", "1"}, {"msgId", "31"}, {"page_size", "25"}}},
        {"feed", [&](auto o) { spe.getDynamicListMsgid("0", "8", "20", "0", "4711", ok(o), failed(o)); },
         "getDynamicList", kSignInOrigin,
         {{"msgid", "0"}, {"page_size", "8"}, {"comment_page_size", "20"}, {"type", "0"}, {"userId", "4711"}}},
        {"delete item", [&](auto o) { spe.deleteDynamicId("12", ok(o), failed(o)); }, "delDynamic", kSignInOrigin,
         {{"id", "12"}}},
        {"like", [&](auto o) { spe.sendLikeDynamicRequestWithId("12", ok(o), failed(o)); }, "likeDynamic",
         kSignInOrigin, {{"dynamic_id", "12"}, {"sendorigin", "a03"}}},
        {"tasks", [&](auto o) { spe.get_user_task_list(ok(o), failed(o)); }, "get_user_task_list", kSignInOrigin,
         {{"page_size", "100"}, {"msgid", "0"}}},
        {"create group", [&](auto o) { spe.createGroupWithName("班", "d e", ok(o), failed(o)); },
         "iclass_group_creatlimit", kSignInOrigin, {{"name", "班"}, {"desc", "d e"}, {"token", kToken}}},
        {"dissolve", [&](auto o) { spe.deleteGroupWirhGroupId("88", ok(o), failed(o)); },
         "iclass_group_dissolvelimit", kSignInOrigin, {{"id", "88"}, {"token", kToken}}},
        {"members as owner", [&](auto o) { spe.getGroupMemmberGroupId("88", true, ok(o), failed(o)); },
         "iclass_group_groupmember", kSignInOrigin, {{"groupid", "88"}, {"type", "1"}, {"token", kToken}}},
        {"members", [&](auto o) { spe.getGroupMemmberGroupId("88", false, ok(o), failed(o)); },
         "iclass_group_groupmember", kSignInOrigin, {{"groupid", "88"}, {"type", "0"}, {"token", kToken}}},
        {"quit", [&](auto o) { spe.exitGroupWithGroupId("88", "4711", ok(o), failed(o)); },
         "iclass_group_quitegrouplimit", kSignInOrigin, {{"groupid", "88"}, {"userid", "4711"}}},
        {"candidates", [&](auto o) { spe.getCanInviteUsersWithGroupId("88", ok(o), failed(o)); },
         "iclass_group_caninviteusers", kSignInOrigin, {{"groupid", "88"}}},
        {"invite", [&](auto o) { spe.iniviteUserInGroupWithGroupId("88", "9", QString(), ok(o), failed(o)); },
         "iclass_group_invitelimit", kSignInOrigin, {{"groupid", "88"}, {"userid", "9"}, {"username", ""}}},
        {"favourite", [&](auto o) { spe.favoriteAddWithCurrentUserId("4711", "a&b=c", "9", ok(o), failed(o)); },
         "iclass_favorite_add", kSignInOrigin, {{"currentuserid", "4711"}, {"content", "a&b=c"}, {"id", "9"}}},
        {"favourites", [&](auto o) { spe.getFavoriteListWithCurrentUserId("4711", "", ok(o), failed(o)); },
         "iclass_favorite_list", kSignInOrigin, {{"currentuserid", "4711"}, {"keyword", ""}}},
        {"unfavourite", [&](auto o) { spe.deleteFavoriteWithCurrentUserId("4711", "3", ok(o), failed(o)); },
         "iclass_favorite_del", kSignInOrigin, {{"currentuserid", "4711"}, {"favoriteid", "3"}}},
        {"shared files", [&](auto o) { spe.getSharedFilesWithUserId("9", "-6", "25", ok(o), failed(o)); },
         "getOtherSharedFiles", kSignInOrigin, {{"user_id", "9"}, {"start_id", "-6"}, {"page_size", "25"}}},
        // The account client.
        {"password", [&](auto o) { account.resetpassword("old", "new12345", done(o)); }, "setpwd", kSignInOrigin,
         {{"original_pwd", desOf("old")}, {"new_pwd", desOf("new12345")}}},
        {"code", [&](auto o) { account.getDentify("wang", "1", done(o)); }, "getdentify", kSignInOrigin,
         {{"username", "wang"}, {"usertype", "1"}}},
        {"reset", [&](auto o) { account.send_pwd("1234", "wang", "3", "密码", done(o)); }, "send_pwd", kSignInOrigin,
         {{"dentify", "1234"}, {"newpassword", desOf("密码")}, {"usertype", "3"}, {"username", "wang"}}},
        {"profile", [&](auto o) {
             // This call hands over a typed model instead of the raw reply, so it needs its own
             // adapter. A missing model would be recorded as -1.
             account.getIndividualInfo("9", [o](const auto& model, const auto& error) {
                 if (error)
                     o->failed(error);
                 else
                     o->succeeded(model ? model->result : -1);
             });
         },
         "getIndividualInfo", kSignInOrigin, {{"userid", "9"}, {"nums", "3"}}},
        {"nickname", [&](auto o) { account.upname("小王", done(o)); }, "modifyNickname", kSignInOrigin,
         {{"nickname", "小王"}}},
        {"dial", [&](auto o) { account.bohao("+86 138", done(o)); }, "teacher_p2p_dial", kSignInOrigin,
         {{"tel", "+86 138"}}},
        {"comment", [&](auto o) { account.sendmessage("好", 42, done(o)); }, "addDynamicComment", kSignInOrigin,
         {{"dynamic_id", "42"}, {"content", "好"}, {"sendorigin", "a03"}}},
    };
    // clang-format on
    for (const Command& command : commands) {
        SCOPED_TRACE(command.name);
        // Forgets the request of the command before, so that the count of one and lastRequest()
        // below speak of this command alone.
        server.clearRequests();
        const OutcomePtr outcome = servicetest::newOutcome();
        command.send(outcome);
        ASSERT_TRUE(servicetest::waitForOutcome(outcome));
        EXPECT_EQ(outcome->successes, 1);
        EXPECT_TRUE(outcome->allOnMainThread);
        ASSERT_EQ(server.requestCount(), 1);
        const StandInRequest request = server.lastRequest();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, kTerminal);
        EXPECT_TRUE(request.header("Content-Type").startsWith("application/x-www-form-urlencoded"));
        EXPECT_EQ(request.header("Accept"), "application/json");
        Fields expected{{"commandtype", command.commandtype}, {"origin", command.origin}};
        // The login carries the caller's literal "e". The other commands make a fresh extend,
        // which cannot be written into the table.
        if (command.commandtype == "login_sync") {
            expected.append(QPair<QString, QString>("extend", "e"));
        } else {
            // Makes sure the third field exists before it is read.
            ASSERT_GE(request.formFields.size(), 3);
            EXPECT_EQ(request.formFields[2].first, "extend");
            expectExtendOf(request.formFields[2].second, kToken);
            // The extend holds a time and a number, so its content is checked on its own above.
            // The received pair is then copied into the expected list, which leaves its position
            // and the rest of the form to the comparison below.
            expected.append(request.formFields[2]);
        }
        // Some entries pin how arguments are translated: push history asked for 0 items expects
        // page_size 10, while 25 stays 25, and members asked for as owner expects type 1 instead
        // of 0.
        expected += command.own;
        // Both sides are lists of pairs, so a field that is missing, extra or out of order fails.
        // For "one group" the form is commandtype, origin, extend, type=2, groupid=88,
        // userid=4711, token.
        EXPECT_EQ(request.formFields, expected);
    }
}

TEST_F(TerminalCommandsTest, GroupListReplyThatDoesNotMapGivesNoModel)
{
    // The two replies are given out in this order and differ in the "list" key alone. The loop
    // below relies on the order: its first pass expects a model, its second none.
    server.onCommand("iclass_group_list", {StandInReply::json(R"({"code":"0","value":"ok","list":[]})"),
                                           StandInReply::json(R"({"code":"0","value":"ok"})")});
    for (bool maps : {true, false}) {
        // The outer optional tells whether the block was called at all, the inner one whether it
        // was given a model. With a single optional, a call without a model would look like no
        // call.
        std::optional<std::optional<IMClientGroupListModel>> seen;
        SpeHttpClicent::sharedClient().getIMContacts([&](const auto& model) { seen = model; },
                                                     [](const QVariant&, const plat::HttpError&) {});
        ASSERT_TRUE(testsupport::waitUntil([&] { return seen.has_value(); }));
        EXPECT_EQ(seen->has_value(), maps);
    }
}

TEST_F(TerminalCommandsTest, ProfileReplyWithoutResultCallsNoCompletion)
{
    struct Case {
        const char* name;
        StandInReply reply;
        int models;
        int errors;
    };
    // A result sent as the string "1" still maps. With the result missing or an object, neither a
    // model nor an error is expected, while a closed connection gives one error.
    const QList<Case> cases{
        {"maps", StandInReply::json(R"({"result":"1","name":"王老师","dn":"138"})"), 1, 0},
        {"no result", StandInReply::json(R"({"desc":"x","name":"王老师"})"), 0, 0},
        {"result of another kind", StandInReply::json(R"({"result":{"a":1}})"), 0, 0},
        {"transport", StandInReply::closeWithoutAnswer(), 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.onCommand("getIndividualInfo", c.reply);
        int models = 0;
        int errors = 0;
        // Plain counters are used instead of an outcome, since waiting for an outcome would run
        // into its time limit in the two cases where no completion is made.
        ZuruVidaru::sharedClient().getIndividualInfo("9", [&](const auto& model, const auto& error) {
            models += model.has_value() ? 1 : 0;
            errors += error.has_value() ? 1 : 0;
        });
        // Once the reply was handled, a completion that must not come
        // would have come.
        ASSERT_TRUE(server.waitForReplies(1));
        EXPECT_EQ(models, c.models);
        EXPECT_EQ(errors, c.errors);
        server.clearRequests();
    }
}

TEST_F(TerminalCommandsTest, FailuresReachTheFailureBlockOnce)
{
    // The cases fail at different stages: no answer at all, an HTTP error status, a body that is
    // not JSON, and valid JSON whose result refuses the request. The 502 reply carries "result":1
    // on purpose of the check: a good body must not turn a bad status into a success.
    const QList<QPair<const char*, StandInReply>> cases{
        {"transport", StandInReply::closeWithoutAnswer()},
        {"status", StandInReply::json(R"({"result":1})", 502)},
        {"not json", StandInReply::text("Service Unavailable", "text/plain")},
        {"refused", StandInReply::json(R"({"result":-10000,"desc":"token"})")},
    };
    for (const auto& [name, reply] : cases) {
        SCOPED_TRACE(name);
        server.onCommand("getscore", reply);
        const OutcomePtr outcome = servicetest::newOutcome();
        SpeHttpClicent::sharedClient().getScore(ok(outcome), failed(outcome));
        ASSERT_TRUE(servicetest::waitForOutcome(outcome));
        // Exactly one failure and no success, so a reply that is rejected late must not have been
        // reported as good earlier.
        EXPECT_EQ(outcome->failures, 1);
        EXPECT_EQ(outcome->successes, 0);
        EXPECT_TRUE(outcome->allOnMainThread);
    }
}

TEST_F(TerminalCommandsTest, AccountUploadsSendAJpegFilePart)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    struct Case {
        const char* name;
        std::function<void(const OutcomePtr&)> send;
        QString commandtype;
        QString fileName;
        StandInReply reply;
        bool succeeds;
    };
    ZuruVidaru& account = ZuruVidaru::sharedClient();
    // The body decides here, not the declared type: JSON sent as text/html succeeds, and so does a
    // reply with a code but no result. An empty body fails even when it is labelled as JSON.
    const QList<Case> cases{
        {"avatar", [&](auto o) { account.uplogo(image, done(o)); }, "send_avatar", "avatar.jpg",
         StandInReply::text(R"({"result":1})", "text/html"), true},
        {"background", [&](auto o) { account.upback(image, done(o)); }, "upload_individualcenter_bg", "bg.jpg",
         StandInReply::json(R"({"code":0})"), true},
        {"empty reply", [&](auto o) { account.uplogo(image, done(o)); }, "send_avatar", "avatar.jpg",
         StandInReply::json(""), false},
        {"not json", [&](auto o) { account.upback(image, done(o)); }, "upload_individualcenter_bg", "bg.jpg",
         StandInReply::text("<html/>", "text/html"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        // Two cases share each commandtype, so the reply is scripted again for every pass.
        server.onCommand(c.commandtype, c.reply);
        const OutcomePtr outcome = servicetest::newOutcome();
        c.send(outcome);
        ASSERT_TRUE(servicetest::waitForOutcome(outcome));
        EXPECT_EQ(outcome->calls(), 1);
        EXPECT_EQ(outcome->successes, c.succeeds ? 1 : 0);
        // The request is checked in the failing cases as well, because the upload has already
        // reached the server when its reply turns out to be unusable.
        const StandInRequest request = server.lastRequest();
        EXPECT_EQ(request.path, kTerminal);
        EXPECT_EQ(request.header("Content-Type"), "multipart/form-data; boundary=7cd4a6d158c");
        // The picture is read by index as parts[3] below, so the number of parts has to be certain
        // first.
        ASSERT_EQ(request.parts.size(), 4);
        EXPECT_EQ(request.fieldNames(), (QStringList{"commandtype", "origin", "extend", "fileupload"}));
        EXPECT_EQ(request.field("commandtype"), c.commandtype);
        EXPECT_EQ(request.field("origin"), kSignInOrigin);
        expectExtendOf(request.field("extend"), kToken);
        EXPECT_EQ(request.parts[3].fileName, c.fileName);
        EXPECT_EQ(request.parts[3].contentType, "image/jpg");
        const QImage sent = QImage::fromData(request.parts[3].data, "JPG");
        // JPEG is lossy, so the 40 by 30 size is compared and not the pixels. Data that cannot be
        // decoded would give a null image of size 0 by 0 and fail.
        EXPECT_EQ(sent.size(), image.size());
    }
}

TEST_F(TerminalCommandsTest, NetDiskUploadCarriesThePictureTwice)
{
    // The data starts with the PNG signature but is no real image. It can only arrive unchanged if
    // the client sends the bytes without decoding or encoding them again.
    const QByteArray picture("\x89PNG\r\n\x1a\n fake picture bytes", 28);
    server.onCommand("uploadToNetDisk", StandInReply::json(R"({"result":1,"desc":"ok"})"));
    const OutcomePtr outcome = servicetest::newOutcome();
    SpeHttpClicent::sharedClient().uploadNetDiskFile(picture, "照片", true, done(outcome));
    ASSERT_TRUE(servicetest::waitForOutcome(outcome));
    ASSERT_EQ(outcome->successes, 1);
    EXPECT_EQ(plat::intValue(plat::valueForKey(outcome->reply, "result")), 1);

    const StandInRequest request = server.lastRequest();
    EXPECT_EQ(request.path, kTerminal);
    EXPECT_EQ(request.header("Content-Type"), "multipart/form-data; boundary=7cd4a6d158c");
    // The first delimiter opens the body directly, and the last one ends in two more dashes, which
    // is how multipart marks the end. The boundary is the one named in the header.
    EXPECT_TRUE(request.body.startsWith("--7cd4a6d158c\r\n"));
    EXPECT_TRUE(request.body.endsWith("\r\n--7cd4a6d158c--\r\n"));
    // The name "fileupload" appears twice, at positions 1 and 6, so the two copies are told apart
    // by index below. The first has no file name, the second has one.
    EXPECT_EQ(request.fieldNames(),
              (QStringList{"commandtype", "fileupload", "file_desc", "share", "origin", "extend", "fileupload"}));
    // The call passes true for its third argument, and the form carries that as "0".
    EXPECT_EQ(request.field("share"), "0");
    EXPECT_EQ(request.field("file_desc"), QString::fromUtf8("照片"));
    EXPECT_EQ(request.parts[1].data, picture);
    EXPECT_TRUE(request.parts[1].fileName.isEmpty());
    EXPECT_TRUE(request.parts[6].fileName.endsWith(".png"));
    EXPECT_EQ(request.parts[6].contentType, "image/jpeg");
    EXPECT_EQ(request.parts[6].data, picture);

    // No picture: nothing is sent, the completion hears why.
    server.clearRequests();
    // A fresh outcome keeps this failure apart from the success counted above.
    const OutcomePtr nothing = servicetest::newOutcome();
    SpeHttpClicent::sharedClient().uploadNetDiskFile({}, "x", true, done(nothing));
    ASSERT_TRUE(servicetest::waitForOutcome(nothing));
    EXPECT_EQ(nothing->failures, 1);
    EXPECT_EQ(server.requestCount(), 0);
}

} // namespace

TEST_F(TerminalCommandsTest, TheConsoleLogShowsEachPostsFieldsWithTheSecretsMasked)
{
    SpeHttpClicent& spe = SpeHttpClicent::sharedClient();
    const QString password = ZELKEncrypt::ZELKmd5("mima2016");
    // Taken from the same source as real logins, so it is a true encoded token and long enough to
    // be searched for in the log.
    const QString extend = globinfo::getInstance().getextend();
    // Capturing has to start before the first post, or its line would be missed.
    voicetest::LogCapture log;
    // The login as the login page sends it, then a command that carries the
    // token.
    const OutcomePtr login = servicetest::newOutcome();
    spe.loginSyncWith({{"commandtype", "login_sync"},
                       {"origin", "o"},
                       {"extend", extend},
                       {"username", "wang"},
                       {"password", password},
                       {"classid", "0"}},
                      ok(login), failed(login));
    ASSERT_TRUE(servicetest::waitForOutcome(login));
    const OutcomePtr contacts = servicetest::newOutcome();
    spe.getIMContacts(groups(contacts), failed(contacts));
    ASSERT_TRUE(servicetest::waitForOutcome(contacts));

    // The server gets every value as it is.
    ASSERT_EQ(server.requestsOf("login_sync").size(), 1);
    // Masking must touch the log alone. If it changed the form itself, the server would receive
    // asterisks in place of the password or token.
    EXPECT_EQ(server.requestsOf("login_sync")[0].field("password"), password);
    ASSERT_EQ(server.requestsOf("iclass_group_list").size(), 1);
    EXPECT_EQ(server.requestsOf("iclass_group_list")[0].field("token"), kToken);

    // The log keeps a line of each form's fields in order, the plain ones
    // readable, the secret ones masked.
    QStringList parameters;
    for (const QString& line : log.lines())
        if (line.contains("parameters="))
            parameters << line;
    // One line is expected for each of the two posts, and the check guards the indexing below.
    ASSERT_EQ(parameters.size(), 2) << log.lines().join("\n").toStdString();
    // Comparing the end of the line pins the order and the exact text of all six fields, with
    // extend and password masked and the user name left readable.
    EXPECT_TRUE(parameters[0].endsWith(
        "commandtype = login_sync; origin = o; extend = ***; username = wang; password = ***; classid = 0"))
        << parameters[0].toStdString();
    EXPECT_TRUE(parameters[1].contains("commandtype = iclass_group_list")) << parameters[1].toStdString();
    EXPECT_TRUE(parameters[1].contains("token = ***")) << parameters[1].toStdString();
    // Searches all captured lines, not just the two with parameters, since a secret could also
    // slip out through a line about the address or the reply.
    for (const QString& line : log.lines()) {
        EXPECT_FALSE(line.contains(password)) << line.toStdString();
        EXPECT_FALSE(line.contains(kToken)) << line.toStdString();
        EXPECT_FALSE(line.contains(extend)) << line.toStdString();
    }
}
