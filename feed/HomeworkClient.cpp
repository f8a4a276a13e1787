/*
 * Sends the feed's requests to the server: publishing an item, uploading an attachment, fetching a
 * voice clip and replying to homework. Attachments go first, because publishing carries just the
 * ids that uploadAttachment handed back. The requests answer later through callbacks, which is why
 * the lambdas capture what they need by value. The three posts share one terminal path and are
 * told apart by their command, while the download uses the address it is given. A cancelled
 * request ends silently, with no callback at all, so callers must not count on one after
 * cancelling.
 */
#include "feed/HomeworkClient.h"

#include "feed/FeedLog.h"

#include "app/base/ServerConstants.h"
#include "app/base/ZELKEncrypt.h"
#include "app/base/globinfo.h"

#include "platform/foundation/AppFolders.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Values.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

QString terminalPath()
{
    return QString::fromLatin1(kTerminalPath);
}

} // namespace

HomeworkClient& HomeworkClient::sharedClient()
{
    // Made on first use and never deleted, so it stays valid for callbacks that arrive late, even
    // while the program shuts down.
    static HomeworkClient* const instance = new HomeworkClient();
    return *instance;
}

// Hands over the function itself, not an address read from it here.
HomeworkClient::HomeworkClient() : ServiceHttpClient(&ServerConstants::terminalBaseURL) {}

// Publishes one item from its text and the ids of attachments already uploaded. Exactly one of the
// two callbacks runs unless the request is cancelled: success for result 1, failure for any other
// result or an HTTP error. Both are called without a null test, so real ones must be passed.
void HomeworkClient::sendHomeworkWithMode(const QString& imageIds, const QString& content, const QString& videoIds,
                                          const QString& audioIds, PublishSuccess success, PublishFailure failure)
{
    plat::FormFields own{{QStringLiteral("content"), content},
                         {QStringLiteral("type"), QStringLiteral("0")},
                         {QStringLiteral("sendorigin"), QStringLiteral("a03")}};
    // An id field is left out altogether when there is nothing to attach, so a text-only item
    // carries no empty attachment fields.
    if (!imageIds.isEmpty())
        own.append({QStringLiteral("image_attachment_id"), imageIds});
    if (!videoIds.isEmpty())
        own.append({QStringLiteral("video_attachment_id"), videoIds});
    if (!audioIds.isEmpty())
        own.append({QStringLiteral("audio_attachment_id"), audioIds});
    const plat::MultipartForm form = multipartForm(terminalCommand(QStringLiteral("addDynamic"), own));
    postMultipartJSON(
        terminalPath(), form,
        [success, failure](const QVariant& reply) {
            qCInfo(lcFeed).noquote() << "addDynamic answered" << plat::description(reply);
            // A refused item must not look published: the screen would close
            // and the text would be lost.
            if (plat::intValue(plat::valueForKey(reply, QStringLiteral("result"))) == 1) {
                success(QStringLiteral("1"));
                return;
            }
            // The server's own reason is shown when it gives one; the general text stands in so
            // that the message is never blank.
            const QString desc = plat::stringValue(plat::valueForKey(reply, QStringLiteral("desc")));
            failure(desc.isEmpty() ? QStringLiteral("发送失败") : desc);
        },
        [failure](const plat::HttpError& error) {
            if (error.isCancelled())
                return;
            qCWarning(lcFeed).noquote() << "addDynamic failed:" << error.code << error.description;
            failure(QStringLiteral("发送失败"));
        });
}

// Uploads one file and reports through completion as file id, reason and a flag for transport
// trouble. A non-zero id means the upload was accepted. An id of 0 means it was not, and the flag
// then tells a refusal by the server (false) from a request that got no answer (true).
void HomeworkClient::uploadAttachment(const QByteArray& data, const QString& fileName, const QString& contentType,
                                      const QString& attachmentType, const QString& length, UploadCompletion completion)
{
    plat::FormFields fields{{QStringLiteral("length"), length},
                            {QStringLiteral("attachment_type"), attachmentType},
                            {QStringLiteral("commandtype"), QStringLiteral("uploadAttachment")},
                            {QStringLiteral("origin"), globinfo::getInstance().origin()},
                            {QStringLiteral("extend"), globinfo::getInstance().getextend()}};
    plat::MultipartForm form = multipartForm(fields);
    form.addFile(QStringLiteral("fileupload"), fileName, contentType, data);
    plat::HttpRequestOptions options;
    options.headers.append({QByteArray("Connection"), QByteArray("close")});
    // A picture goes out without the cookies earlier answers set; a voice
    // clip keeps them.
    if (contentType.startsWith(QLatin1String("image/")))
        clearCookies();
    postMultipartJSON(
        terminalPath(), form,
        [completion](const QVariant& reply) {
            if (plat::intValue(plat::valueForKey(reply, QStringLiteral("result"))) == 1) {
                const int fileId = plat::intValue(plat::valueForKey(reply, QStringLiteral("file_id")));
                // Result 1 with a missing or zero file_id falls through to the refusal below,
                // since 0 is the value that tells callers there is no attachment.
                if (fileId != 0) {
                    completion(fileId, QString(), false);
                    return;
                }
            }
            completion(0, plat::stringValue(plat::valueForKey(reply, QStringLiteral("desc"))), false);
        },
        [completion](const plat::HttpError& error) {
            if (error.isCancelled())
                return;
            qCWarning(lcFeed).noquote() << "attachment upload failed:" << error.code << error.description;
            // An answer that came but did not read is the server's refusal.
            const bool answered = error.domain != plat::HttpError::TransportDomain;
            // The description is passed on for code -10000 alone; other errors give an empty
            // reason, leaving the wording to the caller.
            completion(0, error.code == -10000 ? error.description : QString(), !answered);
        },
        options);
}

// Takes the last path segment of an address as a file name, or nothing if it cannot serve as one.
// Decoding comes before the split, so an encoded slash also separates: "/a/b%2Fc.spx" becomes
// "/a/b/c.spx" and yields "c.spx". A path ending in a slash gives an empty name and is refused, as
// are the two dot names and names holding a backslash or a null character, so the result stays a
// single name inside the folder it is joined to.
std::optional<QString> HomeworkClient::safeFileName(const QString& url)
{
    const QString path = QUrl(url).path(QUrl::FullyDecoded);
    const QString name = path.section(QLatin1Char('/'), -1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('\\'))
        || name.contains(QChar(0)))
        return std::nullopt;
    return name;
}

// Saves a voice clip in the temporary folder under the name from its address and passes the local
// path to success. An address without a usable name fails before any request is made.
void HomeworkClient::downloadSPX(const QString& url, DownloadSuccess success, DownloadFailure failure)
{
    const std::optional<QString> name = safeFileName(url);
    if (!name) {
        qCWarning(lcFeed).noquote() << "voice clip address names no file:" << url;
        plat::HttpError error;
        error.code = plat::HttpError::BadURL;
        error.domain = plat::HttpError::TransportDomain;
        error.description = QStringLiteral("the address names no file");
        // Exactly one block, later, like every other answer.
        QMetaObject::invokeMethod(
            this, [failure, error] { failure(error); }, Qt::QueuedConnection);
        return;
    }
    const QString target = QDir(plat::AppFolders::temporary()).filePath(*name);
    download(
        url, target,
        [success, failure, target](const plat::HttpResponse& response, const QVariant&) {
            qCInfo(lcFeed).noquote() << "voice clip downloaded, status" << response.statusCode;
            // A good answer alone does not prove that the clip is on disk, so the file is checked
            // before its path is handed out; otherwise the caller would be given a path it cannot
            // open.
            const QFileInfo info(target);
            if (!info.exists() || !info.isReadable()) {
                plat::HttpError error;
                error.code = plat::HttpError::CannotWriteToFile;
                error.domain = plat::HttpError::TransportDomain;
                error.description = QStringLiteral("the downloaded clip cannot be read");
                failure(error);
                return;
            }
            success(target);
        },
        [failure](const plat::HttpResponse&, const plat::HttpError& error) {
            if (error.isCancelled())
                return;
            qCWarning(lcFeed).noquote() << "voice clip download failed:" << error.code << error.description;
            failure(error);
        });
}

// Posts a reply to the message msgId. Unlike publishing, it does not look at the result field:
// success receives the whole answer, even a refusal, and the caller has to judge it. Either
// callback may be left empty, as both are tested before use.
void HomeworkClient::sendHomeworkComment(const QString& msgId, const QString& content, ReplySuccess success,
                                         ReplyFailure failure)
{
    const QString token = plat::UserDefaults::standard().stringForKey(QStringLiteral("accessToken"));
    // These fields are built by hand instead of through terminalCommand, with a fixed origin and
    // an extend value made from the stored access token.
    const plat::FormFields fields{
        {QStringLiteral("commandtype"), QStringLiteral("homework_replymsg")},
        {QStringLiteral("msg_id"), msgId},
        {QStringLiteral("send_content"), content},
        {QStringLiteral("origin"), QString::fromLatin1(kFixedOrigin)},
        {QStringLiteral("extend"), ZELKEncrypt::extendDES(token)},
        {QStringLiteral("user_id"), plat::UserDefaults::standard().stringForKey(QStringLiteral("id"))}};
    postJSON(
        terminalPath(), fields,
        [success](const QVariant& reply) {
            qCInfo(lcFeed).noquote() << "homework reply answered" << plat::description(reply);
            if (success)
                success(reply);
        },
        [failure](const plat::HttpError& error) {
            if (failure && !error.isCancelled())
                failure(error);
        });
}
