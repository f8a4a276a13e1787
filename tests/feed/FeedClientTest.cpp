#include "feed/HomeworkClient.h"
#include "feed/dynamicmsg.h"

#include "tests/support/AppTest.h"
#include "tests/support/HttpStandIn.h"

#include "app/base/LoginUserUtil.h"
#include "app/base/ServerConstants.h"
#include "app/base/globinfo.h"

#include "platform/foundation/AppFolders.h"

#include <QFile>
#include <QJsonDocument>

using testsupport::StandInReply;

namespace {

// Text that is not JSON, the empty text included, gives an invalid QVariant instead of an error.
// The refusal checks below rely on this to hand synmsg something without any structure.
QVariant json(const QByteArray& text)
{
    return QJsonDocument::fromJson(text).toVariant();
}

class FeedClientTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        qputenv("VARI_ZIDU_TERMINAL_URL", server.serverAddress().toUtf8());
        ServerConstants::reload();
        const QVariantMap reply{{"id", 4711}, {"type", 1}, {"login_name", "wanglaoshi"}, {"name", "王老师"}};
        LoginUserUtil::writeDictionaryToPlist(reply);
        globinfo::getInstance().initLogininfo(reply);
    }
    void TearDown() override
    {
        // Environment variables belong to the whole process, so this one would otherwise outlive
        // the test.
        qunsetenv("VARI_ZIDU_TERMINAL_URL");
        AppTest::TearDown();
    }

    struct Publish {
        // Both callbacks add to the same counter, so a value of 1 means that one of them ran, and
        // ran once, by the time of the check.
        int calls = 0;
        QString result;
        QString failure;
    };
    // Starts a publish and returns at once with an outcome that fills in later. The callbacks hold
    // their own share of it, so a late reply still finds it alive even if the test has let go of
    // its copy.
    std::shared_ptr<Publish> publish(const QString& images, const QString& content, const QString& audios)
    {
        auto outcome = std::make_shared<Publish>();
        HomeworkClient::sharedClient().sendHomeworkWithMode(
            images, content, QString(), audios,
            [outcome](const QString& result) {
                ++outcome->calls;
                outcome->result = result;
            },
            [outcome](const QString& message) {
                ++outcome->calls;
                outcome->failure = message;
            });
        return outcome;
    }

    testsupport::HttpStandIn server;
};

} // namespace

// Plain TEST, since synmsg works on a value and needs neither the server nor a signed-in user.
TEST(DynamicmsgTest, ReadsTheListReplyLooselyAndKeepsTheListOnRefusal)
{
    QList<dynamicmsg> list;
    // "1" as a text is a success; numbers in texts, texts in numbers, null
    // and a list where a text belongs do not stop the item.
    ASSERT_TRUE(dynamicmsg::synmsg(json(R"({"result":"1","dynamicList":[
        {"id":"123","sender_id":4711,"sender_name":"王老师","content":null,"audio_length":5,
         "image_attachment":["x"],"like_flag":"1","like_count":"3",
         "praiseList":[{"praiseuser_id":"7","sender_nickname":"李明家长"}],
         "commentList":[{"comment_id":9,"sender_id":"8","content":"谢谢😀","sender_nickname":"张雨家长"}]},
        {"id":124,"audio_length":"5,8","unknown":"x"}]})"),
                                   list));
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].dynid, 123);
    EXPECT_EQ(list[0].sender_id, "4711");
    EXPECT_EQ(list[0].content, "");
    EXPECT_EQ(list[0].image_attachment, "");
    // The length is kept only when it comes as text: the number 5 leaves it unset, while "5,8" in
    // the second item is stored as it stands.
    EXPECT_FALSE(list[0].audio_lenth.has_value());
    EXPECT_EQ(list[0].like_flag, 1);
    EXPECT_EQ(list[0].like_count, 3);
    ASSERT_EQ(list[0].praiselist.size(), 1);
    EXPECT_EQ(list[0].praiselist[0].praiseuser_id, 7);
    EXPECT_EQ(list[0].praiselist[0].sender_nickname, "李明家长");
    ASSERT_EQ(list[0].commentlist.size(), 1);
    EXPECT_EQ(list[0].commentlist[0].sender_id, 8);
    EXPECT_EQ(list[0].commentlist[0].content, "谢谢😀");
    EXPECT_EQ(list[1].dynid, 124);
    // value_or makes an unset length fail the comparison instead of being dereferenced.
    EXPECT_EQ(list[1].audio_lenth.value_or("<none>"), "5,8");
    EXPECT_TRUE(list[1].praiselist.isEmpty());

    // Anything but result 1 leaves the list exactly as it was.
    for (const QByteArray& refused : {QByteArray(R"({"result":0,"dynamicList":[]})"), QByteArray(R"({"desc":"x"})"),
                                      QByteArray("[1,2]"), QByteArray("")}) {
        // The four inputs are a result of 0, an object with no result, an array and an empty body.
        // The first carries an empty list of its own, which must not replace the two items already
        // held.
        EXPECT_FALSE(dynamicmsg::synmsg(json(refused), list)) << refused.constData();
        EXPECT_EQ(list.size(), 2) << refused.constData();
    }
    // A success without a list empties it; the next reply rebuilds from scratch.
    EXPECT_TRUE(dynamicmsg::synmsg(json(R"({"result":1})"), list));
    EXPECT_TRUE(list.isEmpty());
    EXPECT_TRUE(dynamicmsg::synmsg(json(R"({"result":1,"dynamicList":[{"id":5}]})"), list));
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].dynid, 5);
}

// An empty image or audio argument leaves its field out altogether, whereas empty content is still
// sent as a field.
TEST_F(FeedClientTest, PublishingSendsOnlyTheGivenIdsAsTextParts)
{
    server.onCommand("addDynamic", StandInReply::json(R"({"result":1,"desc":"发布成功"})"));
    // The characters &, + and = have a meaning in URL-encoded forms, so they show whether the text
    // arrives unchanged.
    auto bare = publish("", "今天 &+= 春游", "");
    // Waiting here before the second publish fixes the order, so requests[0] is the bare one and
    // requests[1] the full one.
    ASSERT_TRUE(testsupport::waitUntil([&] { return bare->calls == 1; }));
    EXPECT_EQ(bare->result, "1");
    auto full = publish("12,30", "", "7");
    ASSERT_TRUE(testsupport::waitUntil([&] { return full->calls == 1; }));

    const auto requests = server.requestsOf("addDynamic");
    ASSERT_EQ(requests.size(), 2);
    const QStringList bareNames{"commandtype", "origin", "extend", "content", "type", "sendorigin"};
    EXPECT_EQ(requests[0].fieldNames(), bareNames);
    EXPECT_EQ(requests[0].field("content"), "今天 &+= 春游");
    EXPECT_EQ(requests[0].field("type"), "0");
    EXPECT_EQ(requests[0].field("sendorigin"), "a03");
    EXPECT_EQ(requests[0].field("origin"), globinfo::kOrigin);
    // A part with a file name would be an upload. The attachments go as ids, so no part may have
    // one.
    for (const auto& part : requests[0].parts)
        EXPECT_TRUE(part.fileName.isEmpty()) << part.name.toStdString();
    // The two id fields come after the common ones, images before audio.
    const QStringList fullNames = bareNames + QStringList{"image_attachment_id", "audio_attachment_id"};
    EXPECT_EQ(requests[1].fieldNames(), fullNames);
    EXPECT_EQ(requests[1].field("image_attachment_id"), "12,30");
    EXPECT_EQ(requests[1].field("audio_attachment_id"), "7");
}

TEST_F(FeedClientTest, OnlyAnAcceptedItemCountsAsPublished)
{
    // A refusal must not close the publishing screen as if the item were out.
    const struct {
        StandInReply reply;
        QString shown;
    } cases[] = {
        {StandInReply::json(R"({"result":0,"desc":"内容不合规"})"), "内容不合规"},
        {StandInReply::json(R"({"result":"2"})"), "发送失败"},
        {StandInReply::text("<html>busy</html>", "text/html"), "发送失败"},
        {StandInReply::json("{}", 500), "发送失败"},
        {StandInReply::closeWithoutAnswer(), "发送失败"},
    };
    for (const auto& row : cases) {
        server.onCommand("addDynamic", row.reply);
        auto outcome = publish("", "文字", "");
        ASSERT_TRUE(testsupport::waitUntil([&] { return outcome->calls == 1; })) << row.shown.toStdString();
        EXPECT_TRUE(outcome->result.isEmpty());
        EXPECT_EQ(outcome->failure, row.shown);
    }
}

// The local name is the last part of the URL path, so /a/clip.spx and /b/clip.spx share one file
// and the later download replaces the earlier.
TEST_F(FeedClientTest, ClipsDownloadIntoTmpUnderASafeNameOnly)
{
    server.on("GET", "/a/clip.spx", StandInReply::text("first", "audio/ogg"));
    server.on("GET", "/b/clip.spx", StandInReply::text("second", "audio/ogg"));
    server.on("GET", "/missing.spx", StandInReply::text("", "text/plain", 404));
    struct Outcome {
        int calls = 0;
        QString path;
        bool failed = false;
    };
    auto download = [](const QString& url) {
        auto outcome = std::make_shared<Outcome>();
        HomeworkClient::sharedClient().downloadSPX(
            url,
            [outcome](const QString& path) {
                ++outcome->calls;
                outcome->path = path;
            },
            [outcome](const plat::HttpError&) {
                ++outcome->calls;
                outcome->failed = true;
            });
        // EXPECT is used because the lambda returns a value, which a failed ASSERT could not
        // supply.
        EXPECT_TRUE(testsupport::waitUntil([&] { return outcome->calls > 0; })) << url.toStdString();
        return outcome;
    };
    const QString base = server.baseUrl();
    auto first = download(base + "a/clip.spx");
    EXPECT_EQ(first->path, plat::AppFolders::temporary() + "/clip.spx");
    auto second = download(base + "b/clip.spx");
    EXPECT_EQ(second->path, first->path);
    QFile file(second->path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Reading "second" shows that the file was written anew, not kept from the first download or
    // appended to.
    EXPECT_EQ(file.readAll(), "second");
    EXPECT_TRUE(download(base + "missing.spx")->failed);

    // A name taken from server text never leaves the temporary folder.
    const int before = server.requestCount();
    // These addresses give no usable name: the base ends in a slash and so has an empty last part,
    // and the others end in "." or "..". "%2E%2E" is ".." in percent-encoded form and must be
    // refused as well.
    for (const QString& bad : {base, base + "x/..", base + "x/.", base + "x/%2E%2E", QString("..")}) {
        auto outcome = download(bad);
        EXPECT_TRUE(outcome->failed) << bad.toStdString();
    }
    // An unchanged count shows that the names were refused before anything was sent, not after a
    // failed download.
    EXPECT_EQ(server.requestCount(), before);
    EXPECT_EQ(HomeworkClient::safeFileName("http://h/x/7.spx").value_or(""), "7.spx");
}
