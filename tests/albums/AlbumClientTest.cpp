#include "AlbumsTest.h"
#include "tests/support/ExifJpeg.h"

#include "albums/terminal/AlbumClient.h"

#include "app/base/ServerConstants.h"
#include "app/base/ZELKEncrypt.h"

#include "platform/foundation/UserDefaults.h"

#include <QFile>
#include <QImageReader>

using testsupport::StandInReply;

namespace {

class AlbumClientTest : public AlbumsTest {};

// The shared client talks to the terminal server in effect at each request:
// an address changed after its first use is followed.
TEST_F(AlbumClientTest, TheSharedClientFollowsTheServerAddressInEffect)
{
    // One reference serves both calls, so the second request has to find the new address through
    // the existing object and not through a freshly built client.
    AlbumClient& client = AlbumClient::sharedClient();
    client.getalbums("0", "20", "3301", {}, {});
    ASSERT_TRUE(waitForCommand("getalbums"));
    testsupport::HttpStandIn moved;
    // The variable has to be set before reload() runs; the reload is the step that brings the
    // changed address into effect for the second call.
    qputenv("VARI_ZIDU_TERMINAL_URL", moved.serverAddress().toUtf8());
    ServerConstants::reload();
    client.getalbums("0", "20", "3301", {}, {});
    EXPECT_TRUE(testsupport::waitUntil([&] { return moved.requestsOf("getalbums").size() == 1; }));
    // Still 1, from the first call: the second request must not reach the old server as well.
    EXPECT_EQ(server.requestsOf("getalbums").size(), 1);
}

TEST_F(AlbumClientTest, EveryCommandSendsItsFieldsInOrder)
{
    // Stored before any command goes out. The new album case passes nothing but a name, yet
    // expects clazz_id 3301, username 王老师 and user_id 4711, which can come only from these
    // entries; TOKEN-1 has to turn up again inside the decrypted extend.
    plat::UserDefaults& defaults = plat::UserDefaults::standard();
    defaults.setObject("3301", "classid");
    defaults.setObject("王老师", "userName");
    defaults.setObject("4711", "id");
    defaults.setObject("TOKEN-1", "accessToken");
    AlbumClient& client = AlbumClient::sharedClient();
    // `names` is the complete field list in sending order, while `values` may be a subset: a field
    // missing from `values` is checked for its presence and place only.
    struct Case {
        const char* name;
        std::function<void()> send;
        QStringList names;
        testsupport::StandInFields values;
    };
    const QList<Case> cases{
        {"albums",
         [&] { client.getalbums("0", "20", "3301", {}, {}); },
         {"msgid", "page_size", "clazz_id", "commandtype", "origin", "extend"},
         {{"msgid", "0"},
          {"page_size", "20"},
          {"clazz_id", "3301"},
          {"commandtype", "getalbums"},
          {"origin", "J78H47Z9.2.9"}}},
        {"photos, the next page",
         [&] { client.getalbumdetail("88", "20", "3301", "7", "", {}, {}); },
         {"msgid", "page_size", "clazz_id", "aid", "pids", "commandtype", "origin", "extend"},
         {{"msgid", "88"}, {"aid", "7"}, {"pids", ""}, {"commandtype", "getalbumsdetail"}}},
        {"new album",
         [&] { client.addAlbum("秋游", {}, {}); },
         {"album_name", "clazz_id", "username", "user_id", "sendorigin", "commandtype", "origin", "extend"},
         {{"album_name", "秋游"},
          {"clazz_id", "3301"},
          {"username", "王老师"},
          {"user_id", "4711"},
          {"sendorigin", "I01"},
          {"commandtype", "addclazzalbum"}}},
        {"comment",
         [&] { client.addalbumcomment("301", "好 & +1", {}, {}); },
         {"photo_id", "content", "username", "sendorigin", "commandtype", "origin", "extend"},
         {{"photo_id", "301"}, {"content", "好 & +1"}, {"sendorigin", "I01"}, {"commandtype", "addalbumcomment"}}},
        {"comments: album first, photo second",
         [&] { client.albumcommentlist("7", "301", "0", "20", {}, {}); },
         {"photo_id", "aid", "msgid", "page_size", "commandtype", "origin", "extend"},
         {{"photo_id", "301"}, {"aid", "7"}, {"commandtype", "getalbumcomment"}}},
        {"upload",
         [&] {
             // Here extend precedes origin and the file part closes the list, unlike in the other
             // commands. Keep this case last, since the file checks after the loop read the
             // server's last request.
             client.uploadPic(QImage(40, 30, QImage::Format_RGB32), ImageOrientation::Up, "说明", "7", "3301", "王老师",
                              {}, {});
         },
         {"caption", "aid", "clazz_id", "username", "sendorigin", "commandtype", "extend", "origin", "fileupload"},
         {{"caption", "说明"}, {"aid", "7"}, {"sendorigin", "I01"}, {"commandtype", "send_photo"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counted before sending, so the wait is for this case's own request and lastRequest()
        // cannot return the one of the case before.
        const int before = server.requestCount();
        c.send();
        ASSERT_TRUE(server.waitForRequests(before + 1));
        const testsupport::StandInRequest request = server.lastRequest();
        EXPECT_EQ(request.path, "/classSpace/module/terminal/terminal");
        EXPECT_EQ(request.fieldNames(), c.names);
        for (const auto& [name, value] : c.values)
            EXPECT_EQ(request.field(name), value) << name.toStdString();
        // The extend carries the stored token.
        EXPECT_TRUE(ZELKEncrypt::decryptDES(request.field("extend")).startsWith("TOKEN-1"));
    }
    // After the loop the last request is the upload, and its last part is the picture. The size
    // alone is compared, as JPEG does not keep pixels exactly.
    const testsupport::StandInPart file = server.lastRequest().parts.last();
    EXPECT_EQ(file.fileName, "pic.jpg");
    EXPECT_EQ(file.contentType, "image/jpg");
    EXPECT_EQ(QImage::fromData(file.data, "JPEG").size(), QSize(40, 30));
}

TEST_F(AlbumClientTest, RepliesBecomeRecordsAndAnUnreadableUploadReplyFails)
{
    // Numbers and strings are mixed on purpose of the check: aid 7 must come out as "7",
    // comment_count 2 as "2" and pid 302 as "302". The second entry has nothing but a pid and
    // still counts as a record.
    server.onCommand("getalbumsdetail", StandInReply::json(R"({"result":1,"desc":"ok","msglist":[
        {"aid":7,"pid":"301","caption":"合影","comment_count":2},{"pid":302}]})"));
    // A null msglist must give an empty album list while result and desc are still delivered,
    // through the success callback.
    server.onCommand("getalbums", StandInReply::json(R"({"result":"0","desc":"无权限","msglist":null})"));
    server.onCommand("send_photo", StandInReply::text("busy", "text/html"));
    // Optionals tell a callback that has not run from one that delivered an empty list, which the
    // albums reply does.
    std::optional<AlbumDetailList> photos;
    std::optional<AlbumList> albums;
    std::optional<plat::HttpError> uploadError;
    AlbumClient& client = AlbumClient::sharedClient();
    client.getalbumdetail("0", "20", "", "7", "", [&](const AlbumDetailList& list) { photos = list; }, {});
    client.getalbums("0", "20", "", [&](const AlbumList& list) { albums = list; }, {});
    client.uploadPic(
        QImage(8, 8, QImage::Format_RGB32), ImageOrientation::Up, "", "7", "", "", [](const ResultMsg&) {},
        [&](const plat::HttpError& error) { uploadError = error; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return photos && albums && uploadError; }));
    ASSERT_EQ(photos->albumDetailList.size(), 2);
    EXPECT_EQ(photos->result, "1");
    EXPECT_EQ(photos->albumDetailList[0].aid, "7");
    EXPECT_EQ(photos->albumDetailList[0].comment_count, "2");
    EXPECT_EQ(photos->albumDetailList[1].pid, "302");
    EXPECT_EQ(albums->result, "0");
    EXPECT_EQ(albums->desc, "无权限");
    EXPECT_TRUE(albums->albumList.isEmpty());
}

// A picture of each of the eight orientations a camera records, redrawn
// upright, matches what Qt's own reader makes of the same file; the four
// turned by a quarter come out with width and height swapped.
TEST_F(AlbumClientTest, FixOrientationStandsEveryRecordedOrientationUpright)
{
    // The sides differ so that a quarter turn shows in the size, and each quarter has its own
    // colour so that a mirror image differs from a turn. Point (45, 10) gets index 0 + 1, green;
    // point (10, 30) gets 2 + 0, blue.
    QImage base(60, 40, QImage::Format_RGB32);
    const QList<QColor> quarters{Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            base.setPixelColor(x, y, quarters[(y < 20 ? 0 : 2) + (x < 30 ? 0 : 1)]);
    using O = ImageOrientation;
    // By EXIF number, 1 to 8.
    const QList<ImageOrientation> recorded{O::Up,           O::UpMirrored, O::Down,          O::DownMirrored,
                                           O::LeftMirrored, O::Right,      O::RightMirrored, O::Left};
    for (int i = 0; i < recorded.size(); ++i) {
        SCOPED_TRACE(i + 1);
        const QString path = homePath() + QString("/o%1.jpg").arg(i + 1);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The stored pixels are the same in each round; only the orientation mark, i + 1, changes.
        file.write(jpegWithExifOrientation(base, i + 1));
        file.close();
        ASSERT_EQ(AlbumClient::orientationOfFile(path), recorded[i]);
        QImageReader raw(path);
        // With the transform off the reader returns the pixels as stored, 60 by 40 whatever the
        // mark, which is the input fixOrientation() has to turn.
        raw.setAutoTransform(false);
        const QImage stored = raw.read();
        ASSERT_EQ(stored.size(), QSize(60, 40));
        QImageReader upright(path);
        upright.setAutoTransform(true);
        const QImage expected = upright.read();
        const QImage fixed = AlbumClient::fixOrientation(stored, recorded[i]);
        EXPECT_EQ(fixed.size(), i < 4 ? QSize(60, 40) : QSize(40, 60));
        ASSERT_EQ(fixed.size(), expected.size());
        // Each probe lies a few pixels in from a corner, for example (54, 34) in a 60 by 40
        // picture, far from the borders between colours where JPEG blurs them.
        for (const QPoint& probe : {QPoint(5, 5), QPoint(fixed.width() - 6, 5), QPoint(5, fixed.height() - 6),
                                    QPoint(fixed.width() - 6, fixed.height() - 6)}) {
            const QColor a = fixed.pixelColor(probe);
            const QColor b = expected.pixelColor(probe);
            // Any two of the four colours differ by 255 in at least one channel, so a tolerance of
            // 40 absorbs compression but not a wrong turn.
            EXPECT_NEAR(a.red(), b.red(), 40);
            EXPECT_NEAR(a.green(), b.green(), 40);
            EXPECT_NEAR(a.blue(), b.blue(), 40);
        }
    }
    // An upright picture is handed back as it is.
    EXPECT_EQ(AlbumClient::fixOrientation(base, O::Up), base);
}

} // namespace
