// The net-disk list commands: what each sends, where, and how its reply
// becomes records.
#include "NetDiskTest.h"

#include "services/CommunityClient.h"

#include <QImage>

using testsupport::StandInReply;
using testsupport::waitUntil;

namespace {

// Three entries that differ on purpose. The first has its size as a number and a key the records
// do not know, the second has its size as a string and no file_desc, the third has no update_time.
const char* kList = R"({"result":1,"netdisklist":[
  {"id":"7","createUserId":"4711","file_url":"http://h/a/report.pdf","file_desc":"报告","file_size":2048,"share":0,"update_time":"2026-12-01",
   "className":"三年级(2)班","userName":"王芳","schoolName":"实验小学","colour":"red"},
  {"id":"8","file_url":"http://h/a/b.png","createUserId":"4711","update_time":"2026-12-02","file_size":"1","share":"1"},
  {"id":"9","file_url":"http://h/a/c.png","createUserId":"4711","file_size":"1","share":"1"}]})";

// Adds nothing to the base; it gives these tests a suite name of their own.
class NetDiskClientTest : public NetDiskTest {};

} // namespace

// Runs the four list calls through one loop, each against an empty list as reply, since only the
// request matters here.
TEST_F(NetDiskClientTest, EachListCommandSendsItsFieldsToItsServer)
{
    struct Case {
        const char* command;
        // Starts the request and sets the flag when its callback runs. The callbacks below take
        // auto&& arguments, so one table can hold calls whose lists are of different types.
        std::function<void(bool* done)> call;
        QStringList fields; // name=value, sorted as the form encoder writes them
    };
    CommunityClient& client = CommunityClient::sharedClient();
    // The first and third calls send the same command and fields, though one is given "1" and the
    // other "88".
    const QList<Case> cases{
        {"getNetDiskList",
         [&](bool* done) { client.getMyNetDiskList("1", [done](auto&&, auto&&) { *done = true; }); },
         {"page_size=25", "start_id=-6"}},
        {"get_shared_files",
         [&](bool* done) { client.getappYunList("3", [done](auto&&, auto&&) { *done = true; }); },
         {"page_size=25", "start_id=0", "user_type=3"}},
        {"getNetDiskList",
         [&](bool* done) { client.getNetDiskList("88", [done](auto&&, auto&&) { *done = true; }); },
         {"page_size=25", "start_id=-6"}},
        {"getOtherSharedFiles",
         [&](bool* done) { client.getotherNetDiskList("501", [done](auto&&, auto&&) { *done = true; }); },
         {"page_size=25", "start_id=-6", "user_id=501"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Without this, lastRequest could return a request of an earlier case.
        server.clearRequests();
        server.onCommand(c.command, StandInReply::json(R"({"result":1,"netdisklist":[]})"));
        bool done = false;
        c.call(&done);
        ASSERT_TRUE(waitUntil([&] { return done; }));
        const testsupport::StandInRequest request = server.lastRequest();
        EXPECT_EQ(request.path, "/classSpace/module/terminal/terminal");
        QStringList own;
        for (const auto& [name, value] : request.formFields) {
            // These three fields are left out of the exact comparison; extend and origin are only
            // checked below for not being empty.
            if (name != "commandtype" && name != "origin" && name != "extend")
                own << name + "=" + value;
        }
        own.sort();
        EXPECT_EQ(own, c.fields) << "the argument of the own lists is not sent";
        EXPECT_FALSE(request.field("extend").isEmpty());
        EXPECT_FALSE(request.field("origin").isEmpty());
    }
}

// One queue of replies feeds four calls, so the calls must keep their order: a list, a refusal,
// the same list for the model call, and a connection closed without an answer.
TEST_F(NetDiskClientTest, RepliesBecomeRecordsInOrderAndRefusalsEmptyLists)
{
    CommunityClient& client = CommunityClient::sharedClient();
    server.onCommand("getNetDiskList",
                     QList{StandInReply::json(kList), StandInReply::json(R"({"result":0,"desc":"无权限"})"),
                           StandInReply::json(kList), StandInReply::closeWithoutAnswer()});

    std::optional<QList<appYunItem>> items;
    bool done = false;
    client.getMyNetDiskList("1", [&](const auto& list, const auto&) {
        items = list;
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_TRUE(items.has_value());
    ASSERT_EQ(items->size(), 3) << "an unknown key is only logged";
    EXPECT_EQ((*items)[0].file_size.typeId(), QMetaType::LongLong) << "a number stays a number";
    EXPECT_EQ((*items)[0].schoolName.toString(), "实验小学");
    EXPECT_FALSE((*items)[1].file_desc.isValid()) << "a missing key leaves its field empty";

    // The flag must be cleared before each further call, or the wait would end at once on the
    // result of the call before.
    done = false;
    std::optional<plat::HttpError> error;
    client.getMyNetDiskList("1", [&](const auto& list, const auto& failure) {
        items = list;
        error = failure;
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_TRUE(items.has_value());
    EXPECT_TRUE(items->isEmpty()) << "a refusal without a list reads as no files";
    // A refusal is not an error to the caller: it gets a list, though an empty one, and no
    // HttpError.
    EXPECT_FALSE(error.has_value());

    // The model list leaves out the entry without its update time.
    std::optional<QList<NetDiskItemModel>> models;
    done = false;
    client.getNetDiskList("", [&](const auto& list, const auto&) {
        models = list;
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_TRUE(models.has_value());
    // Of the entries 7, 8 and 9 in kList the last has no update_time, so two remain.
    ASSERT_EQ(models->size(), 2);
    // The model holds the size as text, while the item in the first call kept the same 2048 as a
    // number.
    EXPECT_EQ((*models)[0].file_size, "2048");
    EXPECT_EQ((*models)[1].file_desc, QString());

    done = false;
    client.getNetDiskList("", [&](const auto& list, const auto& failure) {
        models = list;
        error = failure;
        done = true;
    });
    // Waits longer than the calls above, as the network stack may send a request again after a
    // dropped connection.
    ASSERT_TRUE(waitUntil([&] { return done; }, 10000));
    // The variable still held the two models of the call before, so finding it empty shows that
    // the failure handed over no list at all. That is how a caller tells it from a refusal.
    EXPECT_FALSE(models.has_value());
    EXPECT_TRUE(error.has_value());
}

TEST_F(NetDiskClientTest, TheCommunityDiskUploadSendsThePictureAsJpegAndHandsOverItsReply)
{
    server.on("POST", "/api/disk/uploadtonetdisk",
              QList{StandInReply::json(R"({"result":1})"), StandInReply::text("<html>busy</html>", "text/html")});
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVariant reply;
    std::optional<plat::HttpError> error;
    // A counter instead of a flag lets one callback serve both uploads: the waits ask for the
    // first call, then the second.
    int calls = 0;
    auto done = [&](const QVariant& value, const std::optional<plat::HttpError>& failure) {
        reply = value;
        error = failure;
        ++calls;
    };
    CommunityClient::sharedClient().uploadFile(picture, "说明", "", "a.jpg", done);
    ASSERT_TRUE(waitUntil([&] { return calls == 1; }));
    EXPECT_EQ(reply.toMap().value("result").toInt(), 1);
    const testsupport::StandInRequest sent = server.lastRequest();
    // The order is checked too. user_id and class_id are sent even though the test sets neither,
    // and the file comes last, which is why parts.last() below is the picture.
    EXPECT_EQ(sent.fieldNames(), (QStringList{"access_token", "v", "file_desc", "user_id", "class_id", "file"}));
    EXPECT_EQ(sent.field("file_desc"), "说明");
    EXPECT_EQ(sent.parts.last().fileName, "a.jpg");
    // A JPEG begins with the bytes FF D8, so this looks at the data itself and not at the file
    // name.
    EXPECT_TRUE(sent.parts.last().data.startsWith("\xff\xd8")) << "JPEG";

    // An empty picture and empty texts still lead to a request and a callback. The reply is now
    // the HTML page, and the map left by the first upload must be replaced by an invalid value.
    CommunityClient::sharedClient().uploadFile(QImage(), QString(), QString(), QString(), done);
    ASSERT_TRUE(waitUntil([&] { return calls == 2; }));
    EXPECT_FALSE(reply.isValid());
    EXPECT_FALSE(error.has_value()) << "a reply that is not JSON gives neither";
}
