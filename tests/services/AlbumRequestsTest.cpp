/*
 * Checks what CommunityClient puts on the wire and how it reads the answers, with two loopback
 * servers so that routing shows. Terminal commands are POSTs of form fields to one path, whichever
 * server they go to; signed calls are GETs that carry an MD5 signature and need a community
 * sign-in first. The table-driven tests send through requestOf(), which waits for a request to
 * arrive, returns it and empties both servers, so calls go one at a time. The reply tests instead
 * set an answer for a command and wait for the callback.
 */
#include "services/CommunityClient.h"

#include "app/base/LoginUserUtil.h"
#include "app/base/ServerConstants.h"
#include "app/base/globinfo.h"

#include "tests/services/ServiceTestSupport.h"
#include "tests/support/HttpStandIn.h"

#include "platform/foundation/Values.h"

#include <QCryptographicHash>
#include <QImage>

using testsupport::HttpStandIn;
using testsupport::StandInFields;
using testsupport::StandInReply;
using testsupport::StandInRequest;

namespace {

// Hashes the UTF-8 bytes, so Chinese text, spaces and ampersands enter the digest as they are, not
// percent-encoded.
QString md5Upper(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
}

// The id u7 is the uid that later turns up in the signed calls and in their signatures.
const QByteArray kUser = R"({"id":"u7","profile_url":"p","sex":"m","clazz":[],"type":1,"province_add":"p",
    "login_name":"wang","name":"王老师","remote_id":"9","nickname":"w","tel":"1","dn":"138"})";

const QString kTerminal = "/classSpace/module/terminal/terminal";

// The terminal server and the community server apart, so a test sees which
// one a request went to.
class AlbumRequestsTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        qputenv("VARI_ZIDU_COMMUNITY_URL", community.serverAddress().toUtf8());
        qputenv("VARI_ZIDU_TERMINAL_URL", terminal.serverAddress().toUtf8());
        ServerConstants::reload();
        const QVariantMap login{{"id", 4711}, {"type", 1}, {"login_name", "wanglaoshi"}, {"name", "王老师"}};
        LoginUserUtil::writeDictionaryToPlist(login);
        globinfo::getInstance().initLogininfo(login);
    }
    void TearDown() override
    {
        qunsetenv("VARI_ZIDU_COMMUNITY_URL");
        qunsetenv("VARI_ZIDU_TERMINAL_URL");
        AppTest::TearDown();
    }

    // The community sign-in that gives the signed calls their token and user.
    void signInToCommunity()
    {
        // The token's ampersand and space would break a query that was not percent-encoded, so
        // each signed call in the table below also checks the encoding.
        community.onPath("/oauth/token", StandInReply::json(R"({"access_token":"T&K 1"})"));
        community.onPath("/api/account.getLoggedInUser", StandInReply::json(kUser));
        bool done = false;
        CommunityClient::sharedClient().signIn("wang", "p", "1", [&](const auto& user, const auto&) {
            done = true;
            EXPECT_TRUE(user.has_value());
        });
        // The callback writes to a local through a reference, so the helper has to wait here
        // before it returns.
        ASSERT_TRUE(testsupport::waitUntil([&] { return done; }));
        // The sign-in requests went to the community server; left there, they would make
        // requestOf() choose that server even for a terminal call.
        community.clearRequests();
    }

    // The one request `send` makes, from whichever server saw it.
    StandInRequest requestOf(const std::function<void()>& send, HttpStandIn** where = nullptr)
    {
        const int before = terminal.requestCount() + community.requestCount();
        send();
        EXPECT_TRUE(
            testsupport::waitUntil([&] { return terminal.requestCount() + community.requestCount() > before; }));
        // Works because both servers are empty between calls: a community request then belongs to
        // this call, and without one it was the terminal that got it.
        HttpStandIn* server = community.requestCount() > 0 ? &community : &terminal;
        if (where)
            *where = server;
        const StandInRequest request = server->lastRequest();
        terminal.clearRequests();
        community.clearRequests();
        return request;
    }

    HttpStandIn terminal;
    HttpStandIn community;
};

TEST_F(AlbumRequestsTest, TerminalCommandsSendTheirFieldsInOrderToTheirServer)
{
    CommunityClient& client = CommunityClient::sharedClient();
    const QString origin = globinfo::getInstance().origin();
    struct Case {
        const char* name;
        std::function<void()> send;
        bool onCommunity;
        QStringList names;
        StandInFields values;
    };
    // names lists the form fields in sending order; values holds just the ones whose content is
    // checked. The callbacks are empty, so only the request counts. The two album listings share
    // the command getalbums and differ in type and server: type 1 goes to the terminal, type 2 to
    // the community server. The class photos ask for page 5 and still send msgid 0.
    const QList<Case> cases{
        {"class albums (class and page not sent)",
         [&] { client.getPhotoAlbumsClassFolderList(99, 3, {}); },
         false,
         {"commandtype", "origin", "extend", "type", "id", "page_size", "msgid"},
         {{"commandtype", "getalbums"},
          {"origin", origin},
          {"type", "1"},
          {"id", "4711"},
          {"page_size", "25"},
          {"msgid", "0"}}},
        {"personal albums",
         [&] { client.getPhotoAlbumsPersonFolderList("x", 2, {}); },
         true,
         {"commandtype", "origin", "extend", "type", "id", "page_size", "msgid"},
         {{"commandtype", "getalbums"}, {"type", "2"}}},
        {"class photos",
         [&] { client.getPhotoAlbumsClassPictureList(17, 5, {}); },
         false,
         {"commandtype", "origin", "extend", "type", "id", "page_size", "msgid", "aid"},
         {{"commandtype", "getalbumsdetail"}, {"type", "1"}, {"msgid", "0"}, {"aid", "17"}}},
        {"photo comments",
         [&] { client.getPhotoTopicList("301", "17", {}); },
         false,
         {"commandtype", "photo_id", "aid", "type", "msgid", "page_size", "origin", "extend"},
         {{"commandtype", "getalbumcomment"}, {"photo_id", "301"}, {"aid", "17"}, {"page_size", "25"}}},
        {"add a comment (the text whole, & and + included)",
         [&] { client.SendPinlunList("1", "好 & +1 😀", "4712", "301", {}); },
         false,
         {"commandtype", "type", "sendorigin", "content", "photo_id", "username", "userid", "origin", "extend"},
         {{"commandtype", "addalbumcomment"},
          {"type", "1"},
          {"sendorigin", "a03"},
          {"content", "好 & +1 😀"},
          {"photo_id", "301"},
          {"username", "王老师"},
          {"userid", "4712"}}},
        {"delete",
         [&] { client.delphoto("17", "301", {}); },
         true,
         {"commandtype", "origin", "extend", "album_id", "photo_id"},
         {{"commandtype", "delete_photo"}, {"album_id", "17"}, {"photo_id", "301"}}},
        {"upload without a picture",
         [&] { client.uploadPhoto(QImage(), "春游", 17, 18, {}); },
         true,
         {"id", "album_id", "username", "caption", "aid", "type", "sendorigin", "commandtype", "origin", "extend"},
         {{"id", "4711"},
          {"album_id", "17"},
          {"caption", "春游"},
          {"aid", "18"},
          {"sendorigin", "a03"},
          {"commandtype", "send_photo"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpStandIn* server = nullptr;
        const StandInRequest request = requestOf(c.send, &server);
        EXPECT_EQ(server == &community, c.onCommunity);
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, kTerminal);
        // This compares whole lists, so a missing, extra or moved field fails.
        EXPECT_EQ(request.fieldNames(), c.names);
        for (const auto& [name, value] : c.values)
            EXPECT_EQ(request.field(name), value) << name.toStdString();
        EXPECT_FALSE(request.field("extend").isEmpty());
    }
}

TEST_F(AlbumRequestsTest, UploadSendsThePictureAsJpegAndANonJsonReplyIsAnError)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    // Two answers for the same command, used in turn: the first upload gets HTML, the second gets
    // JSON.
    community.onCommand("send_photo", {StandInReply::text("<html>busy</html>", "text/html"),
                                       StandInReply::json(R"({"result":1,"desc":"上传成功"})")});
    servicetest::OutcomePtr first = servicetest::newOutcome();
    // The client reports through one callback, while the outcome keeps successes and failures
    // apart; a set error decides which is counted. The pointer is captured by value so the outcome
    // is there when the reply comes.
    auto record = [](const servicetest::OutcomePtr& outcome) {
        return [outcome](const QVariant& reply, const std::optional<plat::HttpError>& error) {
            if (error)
                outcome->failed(error);
            else
                outcome->succeeded(reply);
        };
    };
    CommunityClient::sharedClient().uploadPhoto(image, "说明", 5, 5, record(first));
    ASSERT_TRUE(servicetest::waitForOutcome(first));
    EXPECT_EQ(first->failures, 1);
    EXPECT_EQ(first->successes, 0);

    const StandInRequest upload = community.lastRequest();
    // The ten text fields of an upload without a picture plus the file, which comes last.
    ASSERT_EQ(upload.parts.size(), 11);
    const testsupport::StandInPart& file = upload.parts.last();
    EXPECT_EQ(file.name, "fileupload");
    EXPECT_TRUE(file.fileName.endsWith(".png"));
    EXPECT_EQ(file.contentType, "image/jpeg");
    // Decoding with the format forced to JPEG shows that the bytes really are JPEG, whatever the
    // part's headers say.
    const QImage sent = QImage::fromData(file.data, "JPEG");
    ASSERT_FALSE(sent.isNull());
    EXPECT_EQ(sent.size(), image.size());
    // A usable quality: the colour survives the encoding.
    const QColor middle = sent.pixelColor(32, 24);
    // JPEG is lossy, so each channel checked may be off by 12: blue 188 to 212, green 108 to 132.
    // The fill is one flat colour, so the centre pixel stands for the whole picture.
    EXPECT_NEAR(middle.blue(), 200, 12);
    EXPECT_NEAR(middle.green(), 120, 12);

    servicetest::OutcomePtr second = servicetest::newOutcome();
    CommunityClient::sharedClient().uploadPhoto(image, "说明", 5, 5, record(second));
    ASSERT_TRUE(servicetest::waitForOutcome(second));
    EXPECT_EQ(second->successes, 1);
    EXPECT_EQ(plat::intValue(plat::valueForKey(second->reply, "result")), 1);
}

TEST_F(AlbumRequestsTest, SignedCallsCarryTheirSignaturesAndFailAtOnceWithoutASignIn)
{
    CommunityClient& client = CommunityClient::sharedClient();
    // Before the community sign-in: no request, one error each.
    int errors = 0;
    // Adds 1 only if there is no list and an error is set; the two calls that hand back a plain
    // value are judged by the error alone.
    client.getPhotoAlbumsPersonPictureList(7, 2,
                                           [&](const auto& list, const auto& error) { errors += !list && error; });
    client.addPhotoAlbume("n", "d", [&](const QVariant&, const auto& error) { errors += bool(error); });
    client.getPhotoComment(301, [&](const auto& list, const auto& error) { errors += !list && error; });
    client.addPhotoComment(301, "x", [&](const QVariant&, const auto& error) { errors += bool(error); });
    // All four calls have to report, and the request count checked afterwards shows that they
    // failed without sending anything.
    ASSERT_TRUE(testsupport::waitUntil([&] { return errors == 4; }));
    EXPECT_EQ(community.requestCount(), 0);

    signInToCommunity();
    const QString token = "T&K 1";
    struct Case {
        const char* name;
        std::function<void()> send;
        QString path;
        StandInFields query;
        QString sigBase;
    };
    // sigBase is the exact text hashed for sig, and no single rule builds it from the query.
    // Values go in unencoded, photo_id joins its number without an equals sign, the token is
    // spelled access-token in three rows and access_token in the last, and the personal photos
    // hash a uid that their query leaves out. One changed character gives another signature, so
    // these strings and the client have to change together.
    const QList<Case> cases{
        {"personal photos",
         [&] { client.getPhotoAlbumsPersonPictureList(7, 2, {}); },
         "/api/photo.get",
         {{"access_token", token}, {"v", "1.0"}, {"aid", "7"}, {"pids", ""}, {"page", "2"}},
         "uid=u7v=1.0aid=7pidspage=2access-token=T&K 1"},
        {"new album",
         [&] { client.addPhotoAlbume("春游 & 秋游", "描述=1", {}); },
         "/api/photo.addalbum",
         {{"access_token", token}, {"v", "1.0"}, {"description", "描述=1"}, {"name", "春游 & 秋游"}},
         "v=1.0access-token=T&K 1description=描述=1name=春游 & 秋游"},
        {"comments",
         [&] { client.getPhotoComment(301, {}); },
         "/api/photo.getComments",
         {{"access_token", token}, {"v", "1.0"}, {"photo_id", "301"}, {"uid", "u7"}},
         "v=1.0access-token=T&K 1photo_id301uid=u7"},
        {"add a comment",
         [&] { client.addPhotoComment(301, "a&b=c +1", {}); },
         "/api/photo.addComment",
         {{"access_token", token}, {"v", "1.0"}, {"photo_id", "301"}, {"uid", "u7"}, {"content", "a&b=c +1"}},
         "v=1.0access_token=T&K 1photo_id301uid=u7content=a&b=c +1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StandInRequest request = requestOf(c.send);
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.path, c.path);
        EXPECT_TRUE(request.body.isEmpty());
        StandInFields withoutSig;
        QString sig;
        // sig is derived from the other values, so it is split off and checked by itself, while
        // the rest is compared as a list.
        for (const auto& item : request.queryItems) {
            if (item.first == "sig")
                sig = item.second;
            else
                withoutSig.append(item);
        }
        EXPECT_EQ(withoutSig, c.query);
        EXPECT_EQ(sig, md5Upper(c.sigBase));
    }
}

TEST_F(AlbumRequestsTest, ListsKeepTheEntriesThatReadInReplyOrder)
{
    CommunityClient& client = CommunityClient::sharedClient();
    // The second entry has no pid and is left out of the result, while the others, with pid as a
    // string and as a number, both stay: three entries in, two out, in reply order. The first
    // entry has no caption either, and that does not cost it its place.
    terminal.onCommand("getalbumsdetail", StandInReply::json(R"({"result":1,"msglist":[
        {"comment_count":2,"uid":"1","url_tiny":"t1","aid":"5","time":"t","source":"s","url_head":"h",
         "url_large":"l1","pid":"11","username":"王"},
        {"comment_count":2,"uid":"1","url_tiny":"t2","aid":"5","time":"t","source":"s","url_head":"h",
         "url_large":"l2","username":"王"},
        {"comment_count":"3","uid":1,"url_tiny":"t3","caption":"第三","aid":5,"time":"t","source":"s","url_head":"h",
         "url_large":"l3","pid":13,"username":"王"}]})"));
    // Stays unset if the callback brings no list, so the wait below also fails when the call ends
    // in an error.
    std::optional<QList<ClassAlbumsPhoto>> photos;
    client.getPhotoAlbumsClassPictureList(5, 1, [&](const auto& list, const auto&) { photos = list; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return photos.has_value(); }));
    ASSERT_EQ(photos->size(), 2);
    EXPECT_EQ((*photos)[0].pid, "11");
    EXPECT_EQ((*photos)[1].pid, "13");
    EXPECT_EQ((*photos)[1].comment_count, 3);
    EXPECT_EQ((*photos)[1].caption, "第三");

    // Success without a msglist has to arrive as an empty list, not as a missing one; has_value()
    // tells the two apart.
    terminal.onCommand("getalbums", StandInReply::json(R"({"result":1})"));
    std::optional<QList<ClassPhotoGetAlbumsModel>> albums;
    client.getPhotoAlbumsClassFolderList(0, 1, [&](const auto& list, const auto&) { albums = list; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return albums.has_value(); }));
    EXPECT_TRUE(albums->isEmpty());

    // Every comment entry is kept; unknown keys are ignored.
    terminal.onCommand("getalbumcomment",
                       StandInReply::json(R"({"msglist":[{"comment_id":"1","text":"好","extra":1},{"text":"二"}]})"));
    std::optional<QList<PTopicItem>> topics;
    client.getPhotoTopicList("1", "5", [&](const auto& list, const auto&) { topics = list; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return topics.has_value(); }));
    // The second entry carries text alone and still counts, unlike a photo without its pid.
    ASSERT_EQ(topics->size(), 2);
    EXPECT_EQ((*topics)[1].text, "二");

    terminal.onCommand("addalbumcomment", StandInReply::json(R"({"result":1,"desc":"评论成功"})"));
    std::optional<QVariantList> sent;
    client.SendPinlunList("1", "x", "1", "1", [&](const auto& list, const auto&) { sent = list; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return sent.has_value(); }));
    // The reply is flattened to two values, result first and desc second.
    ASSERT_EQ(sent->size(), 2);
    EXPECT_EQ(plat::intValue(sent->at(0)), 1);
    EXPECT_EQ(plat::stringValue(sent->at(1)), "评论成功");
}

} // namespace
