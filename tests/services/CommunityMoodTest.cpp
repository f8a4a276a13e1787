/*
 * Checks the client's mood, comment and friend-feed calls: refusal without a sign-in, filtering of
 * feed entries, and the signature and fields of the requests. The base fixture supplies the server
 * and signIn(), which fetches the token "TOK&1" and then clears the recorded requests, so counts
 * start from zero. Results come through completions, which the tests wait for before they read the
 * server's records.
 */
#include "services/CommunityClient.h"

#include "app/base/ServerConstants.h"

#include "tests/services/CommunityTest.h"
#include "tests/support/AppTest.h"
#include "tests/support/HttpStandIn.h"

#include "platform/foundation/UserDefaults.h"

#include <QCryptographicHash>

using testsupport::StandInReply;

namespace {

// Computes the signature to expect without the client's help: MD5 of the UTF-8 bytes in upper-case
// hex.
QString md5Upper(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
}

// Template for one feed entry. %1 ends up in href and %2, which is unquoted, becomes the numeric
// feed_type. Any further percent sign followed by a digit would be taken as a placeholder by
// arg().
const char kEntry[] = R"({"href":"h%1","source_id":"s","post_id":"p","title":"t","feed_type":%2,"prefix":"",
    "message":"m","update_time":"2024-05-06","user":{"type":"1","id":"7","sex":"f","nickname":"李明","school":"一小",
    "profile_url":"u"},"comments":{"count":1,"comment":[{"comment_id":"1","time":"t","text":"好",
    "user":{"id":"8","profile_url":"u","nickname":"张"}}]},
    "attachment":[{"pic_detail":"d","owner_id":"7","scr":"s","media_type":"pic","media_id":3}]})";

// Goes through QString because arg() needs it, and back to UTF-8 for the reply. For example
// entry(2, 2) has href "h2" and feed_type 2.
QByteArray entry(int number, int feedType)
{
    return QString::fromUtf8(kEntry).arg(number).arg(feedType).toUtf8();
}

class CommunityMoodTest : public servicetest::CommunityTest {
protected:
    // Both optionals can be empty after a finished call, when no entry matches, so calls is what
    // tells that the completion has run.
    struct Feed {
        int calls = 0;
        std::optional<QList<FDModel>> feeds;
        std::optional<plat::HttpError> error;
    };
    // Waits for the completion itself, so the result can be read at once. The wait uses EXPECT
    // because ASSERT returns without a value and would not compile in a function that returns one.
    std::shared_ptr<Feed> friendFeed(int feedType)
    {
        auto outcome = std::make_shared<Feed>();
        CommunityClient::sharedClient().fetchFriendDynamicWithType("2", feedType, "1", "20",
                                                                   [outcome](const auto& feeds, const auto& error) {
                                                                       ++outcome->calls;
                                                                       outcome->feeds = feeds;
                                                                       outcome->error = error;
                                                                   });
        EXPECT_TRUE(testsupport::waitUntil([&] { return outcome->calls == 1; }));
        return outcome;
    }
};

} // namespace

// No signIn() here, so the client holds no token. The calls still have to complete, with an error.
TEST_F(CommunityMoodTest, WithoutASignInEveryCallIsRefusedWithoutARequest)
{
    auto outcome = friendFeed(0);
    EXPECT_TRUE(outcome->error.has_value());
    int calls = 0;
    CommunityClient::sharedClient().addMood("心情", [&](const QVariant&, const auto& error) {
        ++calls;
        EXPECT_TRUE(error.has_value());
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return calls == 1; }));
    // Zero requests shows that the refusal is decided in the client, before anything is sent.
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(CommunityMoodTest, FeedEntriesAreFilteredByFeedTypeAndBadElementsSkipped)
{
    signIn();
    // Three usable entries, then two bad elements: an object that has only href, and a bare
    // number. Neither may spoil the rest of the list.
    const QByteArray reply = "[" + entry(1, 1) + "," + entry(2, 2) + "," + entry(3, 1) + R"(,{"href":"no"},7])";
    server.onPath("/api/friend.getDyncamic", StandInReply::json(reply));
    // Type 1 keeps entries 1 and 3, type 0 lets all three through, and type 3 matches none of
    // them.
    const struct {
        int feedType;
        QStringList hrefs;
    } cases[] = {{1, {"h1", "h3"}}, {0, {"h1", "h2", "h3"}}, {3, {}}};
    for (const auto& row : cases) {
        auto outcome = friendFeed(row.feedType);
        EXPECT_FALSE(outcome->error.has_value());
        QStringList hrefs;
        for (const FDModel& model : outcome->feeds.value_or(QList<FDModel>()))
            hrefs << model.href;
        EXPECT_EQ(hrefs, row.hrefs) << row.feedType;
        // No entry taken: neither entries nor an error.
        EXPECT_EQ(outcome->feeds.has_value(), !row.hrefs.isEmpty()) << row.feedType;
    }
    auto outcome = friendFeed(0);
    ASSERT_TRUE(outcome->feeds.has_value());
    const FDModel& first = outcome->feeds->first();
    EXPECT_EQ(first.user.nickname, "李明");
    ASSERT_EQ(first.comments.comment.size(), 1);
    EXPECT_EQ(first.comments.comment[0].user.nickname, "张");
    ASSERT_EQ(first.attachment.size(), 1);
    EXPECT_EQ(first.attachment[0].media_id, 3);

    const auto request = server.lastRequest();
    EXPECT_EQ(request.method, "GET");
    // The signature text takes the helper's "2", "1" and "20" as type, page and count; the feed
    // type is not part of it. The token's "&" is signed raw but must be escaped in the query, or
    // the value would be cut to "TOK".
    const QString sig = md5Upper("v=1.0access-token=TOK&1type=2page=1count=20");
    int sigs = 0;
    for (const auto& [name, value] : request.queryItems) {
        if (name == "sig") {
            EXPECT_EQ(value, sig);
            ++sigs;
        }
        if (name == "access_token") {
            EXPECT_EQ(value, "TOK&1");
        }
    }
    // The fields are in the path and handed to the GET again.
    EXPECT_EQ(sigs, 2);
}

TEST_F(CommunityMoodTest, EachCallSignsItsOwnTextAndSendsItsFields)
{
    signIn();
    // Comes back as user_id=wang in the mood list request, whose caller passes nothing but the
    // page.
    plat::UserDefaults::standard().setObject("wang", "login_name");
    // Answers the paths without a registration of their own. The comment list needs its own reply
    // because it has to be an array; its second element is incomplete and gets dropped, leaving
    // one comment.
    server.setFallback(StandInReply::json(R"({"result":1})"));
    server.onPath("/api/mood.getcomments", StandInReply::json(R"([{"comment_id":4,"text":"a+b&c","time":"t",
                      "user":{"id":8,"profile_url":"u","name":"张"}},{"comment_id":"x"}])"));
    int calls = 0;
    auto count = [&](const QVariant&, const auto& error) {
        EXPECT_FALSE(error.has_value());
        ++calls;
    };
    CommunityClient::sharedClient().addMood("今天 a&b", count);
    CommunityClient::sharedClient().addComment("m9", "赞+1", "u7", count);
    // The first argument appears neither in the signature text nor in the fields expected below.
    CommunityClient::sharedClient().addCommentWithPhoto("ignored", "好看", "u7", "p3", count);
    std::optional<QList<MoodCommentModel>> comments;
    CommunityClient::sharedClient().getMoodComment("m9", [&](const auto& list, const auto& error) {
        EXPECT_FALSE(error.has_value());
        comments = list;
        ++calls;
    });
    CommunityClient::sharedClient().fetchMoodList("2");
    // Five requests but four completions: fetchMoodList() takes no callback, so its request can be
    // awaited only through the server's count.
    ASSERT_TRUE(testsupport::waitUntil([&] { return calls == 4 && server.requestCount() == 5; }));
    ASSERT_TRUE(comments.has_value());
    ASSERT_EQ(comments->size(), 1);
    EXPECT_EQ(comments->first().text, "a+b&c");

    // The order of the parts differs by call. addComment starts with uid, content and id and ends
    // with "access_token=", where the others start with "v=1.0access-token=". In the rows with an
    // appid, the signed number and the sent one are separate values, so base cannot be derived
    // from fields.
    const struct {
        QString path;
        QString base;
        QStringList fields; // name=value the request carries
    } cases[] = {
        {"/api/mood.add", "v=1.0access-token=TOK&1content=今天 a&b", {"content=今天 a&b"}},
        {"/api/mood.addComment",
         "uid=u7content=赞+1id=m9v=1.0appid=9002access_token=TOK&1",
         {"uid=u7", "content=赞+1", "id=m9", "appid=6237"}},
        {"/api/photo.addComment",
         "v=1.0access-token=TOK&1uid=u7content=好看photo_id=p3",
         {"uid=u7", "content=好看", "photo_id=p3"}},
        {"/api/mood.getcomments", "v=1.0access-token=TOK&1id=m9appid=9002page=1", {"id=m9", "appid=6237", "page=1"}},
        {"/api/mood.gets", "v=1.0access-token=TOK&1page=2user_id=wang", {"page=2", "user_id=wang"}},
    };
    for (const auto& row : cases) {
        // Looks the request up by path, so the order of arrival does not matter. If none matches,
        // found keeps its default path and the assertion stops the test.
        testsupport::StandInRequest found;
        for (const auto& request : server.requests())
            if (request.path == row.path)
                found = request;
        ASSERT_EQ(found.path, row.path);
        EXPECT_EQ(found.field("sig"), md5Upper(row.base)) << row.path.toStdString();
        EXPECT_EQ(found.field("v"), "1.0");
        EXPECT_EQ(found.field("access_token"), "TOK&1");
        // Splits at the first "=" and takes all that follows as the value, so "content=今天 a&b"
        // checks the field content for "今天 a&b".
        for (const QString& field : row.fields)
            EXPECT_EQ(found.field(field.section('=', 0, 0)), field.section('=', 1)) << row.path.toStdString();
    }
}
