/*
 * Drives SpeHttpClicent's attachment upload and voice download against one loopback server. An
 * upload sends a signed multipart form and expects an enciphered reply; a usable path in it leads
 * to the success callback, and a damaged, refused or absent reply to the failure callback. A
 * download writes the body to the local audio folder and hands back the file's path. Each call
 * gets its own outcome, which the test waits for before it reads what the server recorded.
 */
#include "services/SpeHttpClicent.h"

#include "app/base/LocalImageHelper.h"
#include "app/base/LoginUserUtil.h"
#include "app/base/ServerConstants.h"
#include "app/base/ZELKEncrypt.h"
#include "app/base/globinfo.h"

#include "tests/services/ServiceTestSupport.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/OpensslTool.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using servicetest::OutcomePtr;
using testsupport::HttpStandIn;
using testsupport::StandInReply;
using testsupport::StandInRequest;

namespace {

const QString kToken = QStringLiteral("AT0123456789");

// What the server answers an upload: Base64 of the JSON enciphered with
// triple DES under the upload-reply key, made by openssl.
QByteArray encipheredReply(const QByteArray& json)
{
    return testsupport::opensslEnc("des-ede3-cbc", true, "wobelkasdrivumepzoghatec", "80475916", true, json).toBase64();
}

class AttachmentAndVoiceTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        qputenv("VARI_ZIDU_TERMINAL_URL", server.baseUrl().toUtf8());
        ServerConstants::reload();
        // The token has to be in the stored login because the extend field of an upload, once
        // deciphered, is expected to begin with it.
        LoginUserUtil::writeDictionaryToPlist(QVariantMap{{"id", 4711}, {"type", 1}, {"access_token", kToken}});
        clip = homePath() + "/clip.spx";
        QFile file(clip);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The length is given because the clip holds a zero byte: 16 characters and 3 binary bytes
        // make 19, while a plain C string would end after 16.
        file.write(QByteArray("OggS voice clip \x00\x01\x02", 19));
    }

    // Both callbacks report to the one outcome, so a test can also see that the other one did not
    // fire.
    OutcomePtr upload(const QString& path, bool isPicture)
    {
        OutcomePtr outcome = servicetest::newOutcome();
        SpeHttpClicent::sharedClient().uploadFile(
            path, isPicture, [outcome](const QVariant& value) { outcome->succeeded(value); },
            [outcome](const QVariant&, const plat::HttpError& error) { outcome->failed(error); });
        return outcome;
    }

    HttpStandIn server;
    QString clip;
};

TEST_F(AttachmentAndVoiceTest, SignedUploadYieldsTheServersPath)
{
    server.onCommand(
        "sendMessageAttachment",
        StandInReply::text(encipheredReply(R"({"path":"http://files/a/1.spx","result":1})"), "text/plain"));
    const OutcomePtr outcome = upload(clip, false);
    ASSERT_TRUE(servicetest::waitForOutcome(outcome));
    ASSERT_EQ(outcome->successes, 1);
    EXPECT_TRUE(outcome->allOnMainThread);
    // path is the local clip that was sent, url the address out of the server's reply.
    EXPECT_EQ(outcome->reply.toMap(), (QVariantMap{{"path", clip}, {"url", "http://files/a/1.spx"}}));

    const StandInRequest request = server.lastRequest();
    EXPECT_EQ(request.path, "/");
    EXPECT_EQ(request.header("Content-Type"), "multipart/form-data; boundary=7cd4a6d158c");
    EXPECT_EQ(request.fieldNames(), (QStringList{"commandtype", "origin", "extend", "sig", "fileupload"}));
    EXPECT_EQ(request.field("commandtype"), "sendMessageAttachment");
    EXPECT_EQ(request.field("origin"), "t33e27z23");
    // extend is taken from the request itself, since the expected signature has to cover the value
    // actually sent.
    const QString extend = request.field("extend");
    EXPECT_TRUE(ZELKEncrypt::decryptDES(extend).startsWith(kToken + ","));
    // sig: upper-case MD5 of the sorted pairs and the shared secret, with
    // every "=" percent-encoded.
    const QByteArray base = "commandtype%3DsendMessageAttachmentextend%3D" + extend.toLatin1() + "origin%3Dt33e27z23"
                            + "7fE2a9C40bD18e6A3c5F";
    EXPECT_EQ(request.field("sig"), QCryptographicHash::hash(base, QCryptographicHash::Md5).toHex().toUpper());
    ASSERT_EQ(request.parts.size(), 5);
    EXPECT_EQ(request.parts[4].fileName, "audio.spx");
    EXPECT_EQ(request.parts[4].contentType, "audio/spx");
    EXPECT_EQ(request.parts[4].data, QByteArray("OggS voice clip \x00\x01\x02", 19));

    server.clearRequests();
    // The same clip goes out again; the flag alone decides the part's file name and content type.
    const OutcomePtr picture = upload(clip, true);
    ASSERT_TRUE(servicetest::waitForOutcome(picture));
    EXPECT_EQ(server.lastRequest().parts[4].fileName, "pic.jpg");
    EXPECT_EQ(server.lastRequest().parts[4].contentType, "image/jpg");
}

TEST_F(AttachmentAndVoiceTest, UploadThatCannotSucceedReachesTheFailureBlock)
{
    struct Case {
        const char* name;
        StandInReply reply;
    };
    // Six rows get an answer and the last gets none. The status row holds a properly enciphered
    // path, so there the 500 alone makes it fail; in the row that is not enciphered the path is
    // readable as plain JSON and still must not be accepted.
    const QList<Case> cases{
        {"no path", StandInReply::text(encipheredReply(R"({"result":1})"), "text/plain")},
        {"empty path", StandInReply::text(encipheredReply(R"({"path":""})"), "text/plain")},
        {"not enciphered", StandInReply::text(R"({"path":"x"})", "application/json")},
        {"not json inside", StandInReply::text(encipheredReply("path=x"), "text/plain")},
        {"empty", StandInReply::text("", "text/plain")},
        {"status", StandInReply::text(encipheredReply(R"({"path":"x"})"), "text/plain", 500)},
        {"closed", StandInReply::closeWithoutAnswer()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.onCommand("sendMessageAttachment", c.reply);
        const OutcomePtr outcome = upload(clip, false);
        ASSERT_TRUE(servicetest::waitForOutcome(outcome));
        EXPECT_EQ(outcome->failures, 1);
        EXPECT_EQ(outcome->successes, 0);
    }
    // A file that cannot be read sends nothing.
    server.clearRequests();
    const OutcomePtr missing = upload(homePath() + "/missing.spx", false);
    ASSERT_TRUE(servicetest::waitForOutcome(missing));
    EXPECT_EQ(missing->failures, 1);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(AttachmentAndVoiceTest, VoiceDownloadStoresOnlyA2xxBody)
{
    // Ends in a zero byte and 0xff, so text handling or a stop at zero would change the stored
    // file; the explicit 14 keeps both bytes.
    const QByteArray voice("Speex voice \x00\xff", 14);
    server.onPath("/voice/1.spx", StandInReply::text(voice, "audio/ogg"));
    server.onPath("/voice/missing.spx", StandInReply::text("<html>404</html>", "text/html", 404));
    const QString folder = LocalImageHelper::getStoredFilePath(true);

    const auto download = [&](const QString& path) {
        OutcomePtr outcome = servicetest::newOutcome();
        // mid(1) drops the leading slash of the path, as baseUrl() already ends in one.
        SpeHttpClicent::sharedClient().downloadAudioFiel(
            QUrl(server.baseUrl() + path.mid(1)), [outcome](const QVariant& value) { outcome->succeeded(value); },
            [outcome](const QVariant&, const plat::HttpError& error) { outcome->failed(error); });
        return outcome;
    };

    const OutcomePtr good = download("/voice/1.spx");
    ASSERT_TRUE(servicetest::waitForOutcome(good));
    ASSERT_EQ(good->successes, 1);
    EXPECT_TRUE(good->allOnMainThread);
    const QString stored = good->reply.toMap().value("path").toString();
    // absolutePath() is the directory of the stored file, so this pins the folder but leaves the
    // file name open.
    EXPECT_EQ(QFileInfo(stored).absolutePath(), QFileInfo(folder).absoluteFilePath());
    QFile file(stored);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), voice);

    // Counted after the good download, so its file is in the number and an extra one left by the
    // 404 would raise it.
    const qsizetype before = QDir(folder).entryList(QDir::Files).size();
    const OutcomePtr missing = download("/voice/missing.spx");
    ASSERT_TRUE(servicetest::waitForOutcome(missing));
    EXPECT_EQ(missing->failures, 1);
    EXPECT_TRUE(missing->allOnMainThread);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), before);

    // A folder that cannot be made: the failure block, nothing stored.
    QDir(folder).removeRecursively();
    // A plain file with the folder's name takes its place, so the directory cannot be created
    // again. The address is the one that worked before, which leaves storage as the step that
    // fails.
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const OutcomePtr unwritable = download("/voice/1.spx");
    ASSERT_TRUE(servicetest::waitForOutcome(unwritable));
    EXPECT_EQ(unwritable->failures, 1);
}

} // namespace
