/*
 * Checks the login record: a server reply is written to a property list in the documents folder,
 * and the getters for user id, type, token and head image answer from it. Most tests write a
 * record, through LoginUserUtil or straight to the file, and then ask the getters. The direct
 * writes matter because the record is cached between questions, and a change on disk must still
 * show at once. Head images and the device token also draw on the user defaults, the server
 * address and the shared globinfo object.
 */
#include "app/base/LoginUserUtil.h"
#include "app/base/ServerConstants.h"
#include "app/base/globinfo.h"
#include "tests/support/AppTest.h"

#include "platform/foundation/AppFolders.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Values.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace {

class LoginRecordTest : public testsupport::AppTest {
protected:
    // A missing fixture is reported by the EXPECT, and the test then goes on with an empty map.
    static QVariantMap recordedReply(const QString& name)
    {
        QFile file(testsupport::sourceDir() + "/tests/app_base/fixtures/" + name);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        return QJsonDocument::fromJson(file.readAll()).toVariant().toMap();
    }
    // Reads the file itself instead of asking LoginUserUtil, so a cached record cannot hide what
    // was really written.
    static QVariantMap onDisk()
    {
        return plat::PropertyList::read(plat::AppFolders::documents() + "/currentLoginUser.plist").toMap();
    }
};

} // namespace

TEST_F(LoginRecordTest, BeforeAnyLoginEverythingReadsEmpty)
{
    EXPECT_EQ(LoginUserUtil::userId(), "");
    EXPECT_EQ(LoginUserUtil::userType(), "0");
    EXPECT_FALSE(LoginUserUtil::isTeacher());
    // Checked with isNull because comparing with an empty text would also pass for an empty token
    // that is not null.
    EXPECT_TRUE(LoginUserUtil::accessToken().isNull());
    EXPECT_TRUE(LoginUserUtil::accountOfCurrentLoginer().isNull());
    EXPECT_TRUE(QFileInfo::exists(homePath() + "/Documents/currentLoginUser.plist"));
    // No login gives a readable but empty record, unlike the damaged file further down, which
    // gives no value.
    EXPECT_EQ(LoginUserUtil::readDictionartFromPlist(), QVariantMap());
}

TEST_F(LoginRecordTest, ARecordedReplyIsWrittenAndReadBack)
{
    const QVariantMap reply = recordedReply("login_reply_teacher.json");
    ASSERT_TRUE(LoginUserUtil::writeDictionaryToPlist(reply));

    const QVariantMap record = onDisk();
    EXPECT_EQ(record.value("access_token"), reply.value("access_token"));
    EXPECT_EQ(plat::intValue(record.value("id")), 4711);
    EXPECT_EQ(record.value("clazzname").toString(), QString::fromUtf8("三年级(2)班"));
    // Nested values become their JSON text; nulls are left out.
    EXPECT_TRUE(plat::isText(record.value("classes")));
    // Parsed again before comparing, so the spacing and key order of the stored JSON text do not
    // matter.
    EXPECT_EQ(QJsonDocument::fromJson(record.value("classes").toString().toUtf8()).toVariant(), reply.value("classes"));
    EXPECT_EQ(QJsonDocument::fromJson(record.value("school").toString().toUtf8()).toVariant(), reply.value("school"));
    EXPECT_FALSE(record.contains("remark"));
    // Exactly one key is lost, the null remark; everything else in the reply must be kept.
    EXPECT_EQ(record.size(), reply.size() - 1);

    // The reply's id reads as the integer 4711 above, but the getter returns text.
    EXPECT_EQ(LoginUserUtil::userId(), "4711");
    EXPECT_EQ(LoginUserUtil::userType(), "1");
    EXPECT_TRUE(LoginUserUtil::isTeacher());
    EXPECT_EQ(LoginUserUtil::accessToken(), "8fb5f3e78b6de971b2d9db43a561024d");
}

TEST_F(LoginRecordTest, NumbersAndTextsReadAlikeAndTheNextLoginReplacesAll)
{
    ASSERT_TRUE(LoginUserUtil::writeDictionaryToPlist(recordedReply("login_reply_teacher.json")));
    // This record has no access token, so the null token below shows that the first login was
    // replaced and not merged with the second.
    ASSERT_TRUE(LoginUserUtil::writeDictionaryToPlist(QVariantMap{{"id", "2002"}, {"type", "3"}}));
    EXPECT_EQ(LoginUserUtil::userId(), "2002");
    EXPECT_EQ(LoginUserUtil::userType(), "3");
    EXPECT_FALSE(LoginUserUtil::isTeacher());
    EXPECT_TRUE(LoginUserUtil::accessToken().isNull());

    // Something that is no dictionary changes nothing.
    EXPECT_FALSE(LoginUserUtil::writeDictionaryToPlist(QVariant()));
    // Both refused writes must leave the earlier record in place, which the user id below
    // confirms.
    EXPECT_FALSE(LoginUserUtil::writeDictionaryToPlist(QVariantList{1, 2}));
    EXPECT_EQ(LoginUserUtil::userId(), "2002");
}

TEST_F(LoginRecordTest, AnUnreadableRecordReadsAsNoLogin)
{
    QFile file(LoginUserUtil::pathOfCurrentLoginer());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("garbage");
    file.close();
    // An unreadable file gives no value rather than an empty map, while the getters fall back to
    // the same answers as before any login.
    EXPECT_FALSE(LoginUserUtil::readDictionartFromPlist().has_value());
    EXPECT_EQ(LoginUserUtil::userId(), "");
    EXPECT_EQ(LoginUserUtil::userType(), "0");
}

TEST_F(LoginRecordTest, ARecordChangedOnDiskIsReadAgain)
{
    ASSERT_TRUE(LoginUserUtil::writeDictionaryToPlist(QVariantMap{{"id", "4711"}, {"type", 1}}));
    EXPECT_EQ(LoginUserUtil::userId(), "4711");
    // Rewritten behind its back, at once and with the same size.
    ASSERT_TRUE(
        plat::PropertyList::write(LoginUserUtil::pathOfCurrentLoginer(), QVariantMap{{"id", "4712"}, {"type", 3}}));
    // Both ids have four digits and both types one, so a cache that compared only file sizes would
    // still answer 4711.
    EXPECT_EQ(LoginUserUtil::userId(), "4712");
    EXPECT_EQ(LoginUserUtil::userType(), "3");
    // Removing the file must also drop the cached record, so the id falls back to empty.
    QFile::remove(LoginUserUtil::pathOfCurrentLoginer());
    EXPECT_EQ(LoginUserUtil::userId(), "");
}

// The record is not looked at on disk for every question; every change to
// it is still noticed at once, even one that leaves its size, its inode and
// (within the clock's tick) its time as they were: a rewrite in place.
TEST_F(LoginRecordTest, ARecordRewrittenInPlaceIsReadAgainAtOnce)
{
    const QString path = LoginUserUtil::pathOfCurrentLoginer();
    // Builds the bytes without writing them, since the test must write into the existing file
    // itself.
    auto bytesOf = [](const QVariantMap& record) {
        return plat::PropertyList::toData(record, plat::PropertyList::Format::Xml);
    };
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // The ids run 4700, 4711 up to 4799 and then start again at 4700, so two rounds in a row
        // never share an id and a stale answer always shows.
        const QString id = QString::number(4700 + round % 10 * 11); // same length every round
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite)); // no truncation, no new inode
        ASSERT_TRUE(file.write(bytesOf(QVariantMap{{"id", id}, {"type", 1}})) > 0);
        // Closing flushes QFile's buffer; until then the new bytes may not be in the file that
        // userId() reads.
        file.close();
        ASSERT_EQ(LoginUserUtil::userId(), id);
    }
}

TEST_F(LoginRecordTest, DefaultsAndHeadImageAddresses)
{
    plat::UserDefaults& defaults = plat::UserDefaults::standard();
    EXPECT_EQ(LoginUserUtil::deviceToken(), kFallbackDeviceToken);
    // An empty stored token counts as none, so the fallback still applies.
    defaults.setObject("", "KEY_PUSH_DEVICE_TOKEN");
    EXPECT_EQ(LoginUserUtil::deviceToken(), kFallbackDeviceToken);
    defaults.setObject(QString(64, 'a'), "KEY_PUSH_DEVICE_TOKEN");
    EXPECT_EQ(LoginUserUtil::deviceToken(), QString(64, 'a'));
    defaults.setObject("wang", "account");
    EXPECT_EQ(LoginUserUtil::accountOfCurrentLoginer(), "wang");

    const QString expected = ServerConstants::terminalBaseURL() + "/classSpace/upload/header/small/4711.jpg";
    // The part after the underscore names the picture; without an underscore the whole text does,
    // so both forms give one address.
    EXPECT_EQ(LoginUserUtil::imageOfUserWith("1023_4711"), expected);
    EXPECT_EQ(LoginUserUtil::imageOfUserWith("4711"), expected);

    // A parent's head image is the one of the account typed at login.
    ASSERT_TRUE(LoginUserUtil::writeDictionaryToPlist(QVariantMap{{"id", 4711}, {"type", 1}}));
    // For type 1 the picture comes from the id in the record.
    EXPECT_EQ(LoginUserUtil::headUrl().toString(), expected);
    // With type 3 the id 55 must not appear in the address; the account set on the next line names
    // the picture instead.
    globinfo::getInstance().initLogininfo(QVariantMap{{"id", 55}, {"type", "3"}});
    globinfo::getInstance().setTeacherAccount("13800138000");
    EXPECT_TRUE(LoginUserUtil::headUrl().toString().endsWith("/small/13800138000.jpg"));
}
