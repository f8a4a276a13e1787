// The content client's disk cache: good replies are kept, a failed request
// is answered from what was kept, and a damaged entry counts as none.
#include "news/ZXHTTPClient.h"
#include "news/FADiskCache.h"
#include "tests/support/AppTest.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/VoiceFixtures.h"

#include "app/base/ServerConstants.h"
#include "app/screens/FAUtil.h"

#include "platform/foundation/AppFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

using testsupport::StandInReply;
using testsupport::waitUntil;

namespace {

// Sends real requests through the shared client to a loopback server, then checks the callback
// counts together with the files left in the cache folder. A test queues replies on the server,
// calls post(), which blocks until a callback has run, and reads the tally it returns. Order
// matters within a test: a good dictionary reply becomes the answer that later failed posts under
// the same key receive. The client and the cache are shared by the whole process, while the server
// is a fixture member and so is new for each test.
class ZXHTTPClientTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // The variable has to be in place before reload(), otherwise the constants would be read
        // without this test's server address.
        qputenv("VARI_ZIDU_CONTENT_URL", server.serverAddress().toUtf8());
        ServerConstants::reload();
    }
    void TearDown() override
    {
        qunsetenv("VARI_ZIDU_CONTENT_URL");
        AppTest::TearDown();
    }

    // Counters rather than flags, so a request that both succeeds and fails, or calls back twice,
    // can be told from a normal one. `object` is also invalid when a success delivers nothing, so
    // read it together with `successes`.
    struct Outcome {
        int successes = 0;
        int failures = 0;
        QVariant object;
    };
    // Makes the same request every time; what varies is the cache key and the kind of reply the
    // caller accepts. A null key makes the client use the request's address as the key.
    Outcome post(const QString& key, ZXHTTPClient::MatchClass match = ZXHTTPClient::MatchClass::Dictionary)
    {
        Outcome outcome;
        ZXHTTPClient::sharedClient().postPath(
            "cms/client/gettopicinfolist", {{"topic_id", "1000990"}, {"site_id", "1000960"}},
            [&](const plat::HttpTaskPtr&, const QVariant& object) {
                ++outcome.successes;
                outcome.object = object;
            },
            [&](const plat::HttpTaskPtr&, const plat::HttpError&) { ++outcome.failures; }, match, true, key);
        // The callbacks hold references to the local `outcome`, so the function must not return
        // while one is still pending. A timeout is recorded as a failure without ending the test,
        // and both counts come back as 0.
        EXPECT_TRUE(waitUntil([&] { return outcome.successes + outcome.failures > 0; }, 10000));
        return outcome;
    }

    testsupport::HttpStandIn server;
};

} // namespace

TEST_F(ZXHTTPClientTest, AFailedRequestIsAnsweredFromTheLastGoodReply)
{
    const StandInReply down = StandInReply::text("", "text/plain", 503);
    // Replies are used in order: failure, dictionary, array, failure. The posts after the fourth
    // also count on this path still failing.
    server.onPath("/cms/client/gettopicinfolist",
                  QList{down, StandInReply::json(R"({"result":1,"list":[{"title":"春季运动会","n":null,"x":1.5}]})"),
                        StandInReply::json(R"([1,2])"), down});

    Outcome first = post(QString());
    EXPECT_EQ(first.failures, 1) << "nothing kept yet";

    Outcome good = post(QString());
    ASSERT_EQ(good.successes, 1);
    // The entry's file name is the MD5 of the full address. The request's parameters are not part
    // of the hashed text.
    const QString keyed = QDir(FADiskCache::defaultCachePath())
                              .filePath(FAUtil::md5ForString(server.baseUrl() + "cms/client/gettopicinfolist"));
    EXPECT_TRUE(QFile::exists(keyed)) << "an empty key stands for the request's address";

    // The array counts as a success but must not overwrite the kept dictionary, which the loop
    // below still expects to receive.
    Outcome array = post(QString());
    EXPECT_EQ(array.successes, 1);
    EXPECT_FALSE(array.object.isValid()) << "a reply of another kind reaches the caller as nothing";

    // Two rounds show that answering from the cache does not use the entry up.
    for (int i = 0; i < 2; ++i) {
        Outcome offline = post(QString());
        ASSERT_EQ(offline.successes, 1);
        EXPECT_EQ(offline.failures, 0);
        const QVariantMap list = offline.object.toMap().value("list").toList().value(0).toMap();
        EXPECT_EQ(list.value("title").toString(), "春季运动会") << "the last good dictionary, not the array";
        EXPECT_TRUE(list.value("n").isNull());
        EXPECT_EQ(list.value("x").toDouble(), 1.5);
    }
    // Asked for an array, the kept dictionary reaches the caller as nothing.
    Outcome wrongKind = post(QString(), ZXHTTPClient::MatchClass::Array);
    // A kept entry of the wrong kind is treated like a live reply of the wrong kind: success with
    // no object, not a failure.
    EXPECT_EQ(wrongKind.successes, 1);
    EXPECT_FALSE(wrongKind.object.isValid());
}

TEST_F(ZXHTTPClientTest, ADamagedEntryCountsAsNoneAndEmptyKeysTouchNothing)
{
    FADiskCache::storeObject(QVariantMap{{"a", 1}}, "getinfodetail_7");
    // Proves the entry was readable before it is damaged, so the later miss can be put down to the
    // damage.
    EXPECT_EQ(FADiskCache::objectForKey("getinfodetail_7").toMap().value("a").toInt(), 1);
    QFile file(FADiskCache::pathForKey("getinfodetail_7"));
    // WriteOnly truncates, so nothing of the real archive remains; close() then flushes the text
    // before the cache reads it.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not an archive at all");
    file.close();
    EXPECT_FALSE(FADiskCache::objectForKey("getinfodetail_7").isValid());

    server.onPath("/cms/client/gettopicinfolist", StandInReply::closeWithoutAnswer());
    Outcome offline = post("getinfodetail_7");
    EXPECT_EQ(offline.failures, 1) << "a damaged entry is no answer";

    // The two listings can be compared directly because entryList() sorts by name by default.
    // Neither an invalid value nor an empty key may add a file.
    const QStringList before = QDir(FADiskCache::defaultCachePath()).entryList(QDir::Files);
    FADiskCache::storeObject(QVariant(), "key");
    FADiskCache::storeObject(QVariantMap{{"a", 1}}, QString());
    EXPECT_EQ(QDir(FADiskCache::defaultCachePath()).entryList(QDir::Files), before);
    EXPECT_FALSE(FADiskCache::objectForKey(QString()).isValid());
    FADiskCache::removeForKey("getinfodetail_7");
    EXPECT_FALSE(QFile::exists(FADiskCache::pathForKey("getinfodetail_7")));
}

TEST_F(ZXHTTPClientTest, WhatStandsInTheCachesWayIsRemovedAndTheReplyKept)
{
    const QString folder = plat::AppFolders::caches() + "/FADiskCache";
    // `block` gets the full path of the entry the next post will use. It returns void because
    // ASSERT_TRUE leaves the enclosing function with a plain return, here just the lambda.
    struct Case {
        const char* name;
        QString key;
        std::function<void(const QString& entry)> block; // puts something in the way
    };
    const QList<Case> cases{
        {"a file in place of the folder", "gettopicinfolist_1_10_1",
         [&](const QString&) {
             // The folder has to go first, since a file cannot be created at a path that a
             // directory occupies.
             QDir(folder).removeRecursively();
             QFile file(folder);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             // The inner folder leaves the obstacle non-empty, so a plain rmdir would not clear
             // it.
             file.write("not a folder");
         }},
        {"a folder in place of the entry", "getinfodetail_7",
         [&](const QString& entry) { ASSERT_TRUE(QDir().mkpath(entry + "/inside")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.block(folder + "/" + FAUtil::md5ForString(c.key));
        // Begins after the obstacle is placed and is new for each case, so the message checked
        // below belongs to this round.
        voicetest::LogCapture log;
        server.clearRequests();
        server.onPath("/cms/client/gettopicinfolist",
                      QList{StandInReply::json(R"({"result":1,"list":[{"title":"春季运动会"}]})"),
                            StandInReply::closeWithoutAnswer()});
        ASSERT_EQ(post(c.key).successes, 1);
        // The server is gone: the reply kept a moment ago answers.
        const Outcome offline = post(c.key);
        EXPECT_EQ(offline.failures, 0);
        EXPECT_EQ(offline.object.toMap().value("list").toList().value(0).toMap().value("title").toString(),
                  "春季运动会");
        EXPECT_TRUE(QFileInfo(folder).isDir());
        EXPECT_TRUE(QFileInfo(folder + "/" + FAUtil::md5ForString(c.key)).isFile());
        EXPECT_TRUE(log.contains("in the way")) << log.lines().join("\n").toStdString();
    }
}

TEST_F(ZXHTTPClientTest, TheCacheStaysWithinItsBoundDroppingTheOldestEntries)
{
    // The bound is process-wide, so the last line of the test puts the default back for whatever
    // runs next.
    FADiskCache::setMaximumBytes(64 * 1024);
    // The character takes three bytes in UTF-8, so an entry holds 12,000 bytes of text. Twelve
    // make 144,000 against a bound of 65,536, which leaves room for five at most.
    const QString text(4000, QChar(0x8bfe)); // 12 KB of UTF-8 an entry
    for (int i = 0; i < 12; ++i) {
        FADiskCache::storeObject(QVariantMap{{"info_content", text}, {"n", i}},
                                 QStringLiteral("getinfodetail_%1").arg(i));
        // Distinct write times, so "oldest" is well defined.
        QFile(FADiskCache::pathForKey(QStringLiteral("getinfodetail_%1").arg(i)))
            .setFileTime(QDateTime::currentDateTime().addSecs(i - 100), QFileDevice::FileModificationTime);
    }
    qint64 total = 0;
    for (const QFileInfo& entry : QDir(FADiskCache::defaultCachePath()).entryInfoList(QDir::Files))
        total += entry.size();
    EXPECT_LE(total, 64 * 1024);
    EXPECT_EQ(FADiskCache::objectForKey("getinfodetail_11").toMap().value("n").toInt(), 11) << "the newest stays";
    EXPECT_FALSE(FADiskCache::objectForKey("getinfodetail_0").isValid()) << "the oldest went first";

    // One entry larger than the whole bound is still kept: it is the newest.
    FADiskCache::storeObject(QVariantMap{{"big", QString(40000, QChar(0x8bfe))}}, "gettopicinfolist_1_10_1");
    // 40,000 characters are 120,000 bytes, nearly twice the bound, so trimming must spare the
    // entry just written even when the total stays too high.
    EXPECT_TRUE(FADiskCache::objectForKey("gettopicinfolist_1_10_1").isValid());
    FADiskCache::setMaximumBytes(FADiskCache::DefaultMaximumBytes);
}
