/*
 * Checks what the album and sign-in clients put on the wire and what they read from the replies,
 * with no screen involved. Calls go through requestOf(), which sends and hands back the request
 * the server received; its fields, parts or query are then compared. Replies come later through
 * callbacks, so the tests that need them wait until a result has been stored. The defaults feed
 * values into some requests and have to be set before the call.
 */
#include "AlbumsTest.h"

#include "albums/space/AlbumClient_sq.h"
#include "albums/space/OAuthClient_sq.h"

#include "platform/foundation/UserDefaults.h"

#include <QCryptographicHash>

using testsupport::StandInReply;

namespace {

// Adds to the base fixture a way to tie one client call to the one request it causes.
class SpaceClientTest : public AlbumsTest {
protected:
    // Takes the count before sending and waits for one more: with 4 requests seen so far, it waits
    // for the fifth and returns that. The call passed in should send a single request, since the
    // last one received is what comes back. The reply may not have been handled by then.
    testsupport::StandInRequest requestOf(const std::function<void()>& send)
    {
        const int before = server.requestCount();
        send();
        EXPECT_TRUE(server.waitForRequests(before + 1));
        return server.lastRequest();
    }
};

TEST_F(SpaceClientTest, TerminalCommandsGoOutSortedByNameIgnoringCase)
{
    // The comment list call has no album argument and takes the id from here, which is why "aid"
    // is expected to be 7 in that case.
    plat::UserDefaults::standard().setObject("7", "aid");
    AlbumClient_sq& client = AlbumClient_sq::sharedClient();
    // The names are the full list in the order sent, while the values cover just the fields that
    // matter to a case.
    struct Case {
        const char* name;
        std::function<void()> send;
        QStringList names;
        testsupport::StandInFields values;
    };
    // The page size is 15 times the page, so page 4 of the albums asks for 60 and page 2 of the
    // photos for 30, both with "msgid" 0. Comments pass the id they continue after instead. In the
    // uploads the text fields are sorted and the file comes last, outside that order.
    const QList<Case> cases{
        {"albums, page 1",
         [&] { client.getalbums(1, {}, {}); },
         {"clazz_id", "commandtype", "extend", "msgid", "origin", "page_size"},
         {{"commandtype", "getalbums"}, {"msgid", "0"}, {"page_size", "15"}, {"origin", "J78H47Z9.2.9"}}},
        {"albums, page 4",
         [&] { client.getalbums(4, {}, {}); },
         {"clazz_id", "commandtype", "extend", "msgid", "origin", "page_size"},
         {{"msgid", "0"}, {"page_size", "60"}}},
        {"photos",
         [&] { client.getalbumDetail(2, "7", "", {}, {}); },
         {"aid", "clazz_id", "commandtype", "extend", "msgid", "origin", "page_size", "pids"},
         {{"aid", "7"}, {"commandtype", "getalbumsdetail"}, {"msgid", "0"}, {"page_size", "30"}}},
        {"comment",
         [&] { client.addalbumcomment("301", "好&好", {}, {}); },
         {"commandtype", "content", "extend", "origin", "photo_id", "sendorigin", "username"},
         {{"content", "好&好"}, {"photo_id", "301"}, {"sendorigin", "a03"}, {"username", "王老师"}}},
        {"comments after comment 55",
         [&] { client.albumcommentlist(1, "301", 55, {}, {}); },
         {"aid", "commandtype", "extend", "msgid", "origin", "page_size", "photo_id"},
         {{"aid", "7"}, {"commandtype", "getalbumcomment"}, {"msgid", "55"}, {"page_size", "15"}}},
        {"avatar upload",
         [&] { client.profileimage(QImage(30, 20, QImage::Format_RGB32), ImageOrientation::Up, {}, {}); },
         {"commandtype", "extend", "origin", "fileupload"},
         {{"commandtype", "send_avatar"}, {"origin", "J78H47Z9.2.9"}}},
        {"photo upload",
         [&] { client.uploadPic(QImage(30, 20, QImage::Format_RGB32), ImageOrientation::Right, "说明", "7", {}, {}); },
         {"aid", "caption", "clazz_id", "commandtype", "extend", "origin", "sendorigin", "username", "fileupload"},
         {{"aid", "7"}, {"caption", "说明"}, {"commandtype", "send_photo"}}},
    };
    for (const Case& c : cases) {
        // Puts the case's name into a failure message, as the checks in the loop are the same
        // lines for all cases.
        SCOPED_TRACE(c.name);
        const testsupport::StandInRequest request = requestOf(c.send);
        // One path serves all these commands; the "commandtype" field tells them apart.
        EXPECT_EQ(request.path, "/classSpace/module/terminal/terminal");
        EXPECT_EQ(request.fieldNames(), c.names);
        for (const auto& [name, value] : c.values)
            EXPECT_EQ(request.field(name), value) << name.toStdString();
    }
    // The upload's picture stands upright: a portrait picture turned a quarter.
    const testsupport::StandInPart file = server.lastRequest().parts.last();
    EXPECT_EQ(file.fileName, "upload.jpg");
    EXPECT_EQ(file.contentType, "image/jpg");
    EXPECT_EQ(QImage::fromData(file.data, "JPEG").size(), QSize(20, 30));
    // The avatar's part is typed as PNG though it holds JPEG bytes.
    const testsupport::StandInPart avatar = server.requestsOf("send_avatar").first().parts.last();
    EXPECT_EQ(avatar.fileName, "news_image.jpg");
    EXPECT_EQ(avatar.contentType, "image/png");
    EXPECT_EQ(QImage::fromData(avatar.data, "JPEG").size(), QSize(30, 20));
}

TEST_F(SpaceClientTest, SignInEscapesTheCredentialsAndTheUserRequestIsSigned)
{
    server.onPath("/oauth/token", StandInReply::json(R"({"access_token":"AT","refresh_token":"RT","scope":"code"})"));
    std::optional<OAuthToken_sq> token;
    const testsupport::StandInRequest grant = requestOf([&] {
        OAuthClient_sq::sharedClient().signIn("li&ming", "p+w=d 1", [&](const OAuthToken_sq& t) { token = t; }, {});
    });
    // requestOf() returns once the request has arrived, which can be before the reply is handled,
    // so the token is awaited separately.
    ASSERT_TRUE(testsupport::waitUntil([&] { return token.has_value(); }));
    EXPECT_EQ(token->access_token, "AT");
    EXPECT_EQ(grant.method, "POST");
    EXPECT_EQ(grant.path, "/oauth/token");
    // Each credential arrives whole, and nothing else is added.
    EXPECT_EQ(grant.field("username"), "li&ming");
    EXPECT_EQ(grant.field("password"), "p+w=d 1");
    EXPECT_EQ(grant.field("grant_type"), "password");
    EXPECT_EQ(grant.field("scope"), "code");

    server.onPath(
        "/api/account.getLoggedInUser",
        StandInReply::json(R"({"id":"5001","name":"李明家长","clazz":[{"id":"3301","name":"三年级(2)班"}]})"));
    std::optional<UserInfo_sq> user;
    const testsupport::StandInRequest fetch = requestOf(
        [&] { UserInfoClient_sq::sharedClient().getUser_sq("AT", [&](const UserInfo_sq& u) { user = u; }, {}); });
    ASSERT_TRUE(testsupport::waitUntil([&] { return user.has_value(); }));
    EXPECT_EQ(user->sq_name, "李明家长");
    ASSERT_EQ(user->user_class.size(), 1);
    EXPECT_EQ(user->user_class[0].class_name, "三年级(2)班");
    EXPECT_EQ(fetch.method, "GET");
    QStringList names;
    for (const auto& item : fetch.queryItems)
        names << item.first;
    EXPECT_EQ(names, (QStringList{"access_token", "equip", "equipSoftware", "equipVersion", "sig", "v"}));
    // The signed text joins the name=value pairs with nothing between them and ends with a fixed
    // string. Its order is not that of the query: "access_token" follows "equipVersion" here but
    // comes first there. The signature is the MD5 of this text in upper-case hex.
    const QString base = "equip=iosequipSoftware=1equipVersion=J78H47Z9.2.9access_token=ATv=1.0"
                         "6B3F0D7A2C9E4815F0A7D3B6C2E91F58";
    EXPECT_EQ(fetch.field("sig"),
              QString::fromLatin1(QCryptographicHash::hash(base.toUtf8(), QCryptographicHash::Md5).toHex().toUpper()));
    EXPECT_EQ(fetch.header("Accept"), "text/plain");

    // The avatar address carries the kept token escaped.
    plat::UserDefaults::standard().setObject("a+b&c", "im_access_token");
    // The signature is passed in and goes into the address as it stands. In the token "+" becomes
    // %2B and "&" becomes %26; a bare "&" would cut the token short and start another query field.
    EXPECT_EQ(AlbumClient_sq::makeProfileimagePath("0A1B"),
              "/api/account.profileimage?equip=ios&equipSoftware=1&equipVersion=J78H47Z9.2.9&v=1.0&sig=0A1B"
              "&access_token=a%2Bb%26c");
}

TEST_F(SpaceClientTest, ListsReadTheirEntriesAndANullListIsEmpty)
{
    // The result is a success, so the null has to be read as a list with no entries and still
    // reach the success callback.
    server.onCommand("getalbumsdetail", StandInReply::json(R"({"result":1,"msglist":null})"));
    // This reply has no "result" and is read as a list all the same. One id is a number and the
    // other a string, and the second entry has nothing but its id.
    server.onCommand("getalbums",
                     StandInReply::json(R"({"msglist":[{"aid":7,"name":"春游","description":"四月"},{"aid":"8"}]})"));
    // The optionals tell a reply that has not come yet from one that brought an empty list.
    std::optional<AlbumDetailList_sq> photos;
    std::optional<AlbumList_sq> albums;
    AlbumClient_sq::sharedClient().getalbumDetail(1, "7", "", [&](const AlbumDetailList_sq& l) { photos = l; }, {});
    AlbumClient_sq::sharedClient().getalbums(1, [&](const AlbumList_sq& l) { albums = l; }, {});
    // Both requests are under way together, so the wait ends when the two callbacks have run, in
    // whichever order.
    ASSERT_TRUE(testsupport::waitUntil([&] { return photos && albums; }));
    EXPECT_TRUE(photos->albumList.isEmpty());
    ASSERT_EQ(albums->albumList.size(), 2);
    // The entry's "description" ends up in desc.
    EXPECT_EQ(albums->albumList[0].desc, "四月");
    EXPECT_EQ(albums->albumList[1].aid, "8");
}

} // namespace
