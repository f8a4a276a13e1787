/*
 * Carries the web-socket chat's traffic: rows are stored and then sent as JSON frames, pictures
 * and clips go up as multipart forms, and clips come down into the temporary folder, which doubles
 * as their cache. Uploads and the two group calls send the access token kept in imtoken_, so the
 * login page must have set it first. Reading a clip for upload leaves the main thread, and the
 * work returns there before the client is touched again.
 */
#include "im/IMClient.h"

#include "im/ImLog.h"

#include "app/base/globinfo.h"
#include "services/ChatDetailDB.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/AppFolders.h"
#include "platform/foundation/Url.h"
#include "platform/net/WebSocket.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace {

const QString kUploadPath = QStringLiteral("/attachment/upload");

// Gives a local read failure the same shape as a failed request, so that an upload's completion
// has one error type to handle.
plat::HttpError fileError(const QString& path)
{
    plat::HttpError error;
    error.code = plat::HttpError::FileDoesNotExist;
    error.domain = plat::HttpError::TransportDomain;
    error.description = QStringLiteral("the voice file cannot be read: %1").arg(path);
    return error;
}

// The file in the temporary folder named by the address's last part; none
// when that part is no safe name ("..", "", an encoded "/").
QString temporaryFileOf(const QString& address)
{
    const QString name = plat::safeLastPathComponent(QUrl(address));
    if (name.isEmpty())
        return {};
    // An address ending in "/voice/a.spx" gives the file "a.spx" directly in the temporary folder;
    // the folders of the address play no part.
    return plat::AppFolders::temporary() + QLatin1Char('/') + name;
}

} // namespace

plat::WebSocket& IMClient::webSocket()
{
    // The QPointer turns null if the socket is destroyed, and the next call then makes a new one
    // instead of returning a dangling reference.
    if (!webSocket_)
        webSocket_ = new plat::WebSocket(this);
    return *webSocket_;
}

void IMClient::reconnect(const QUrl& address)
{
    webSocket().open(address);
}

QString IMClient::frameOfMsg(const ChatDetailInfo& info, const QString& ownChatId)
{
    // A filled group_id decides, even beside a contact_id: group_id "7" with contact_id "9" gives
    // type "group" and id "7".
    const bool group = !info.group_id.isEmpty();
    QJsonObject to{{QStringLiteral("type"), group ? QStringLiteral("group") : QStringLiteral("person")},
                   {QStringLiteral("id"), group ? info.group_id : info.contact_id},
                   {QStringLiteral("name"), QString(QLatin1String(""))}};
    const QJsonObject frame{{QStringLiteral("action"), QStringLiteral("send")},
                            {QStringLiteral("content"), info.content},
                            {QStringLiteral("usertype"), info.usertype},
                            {QStringLiteral("msg_type"), info.msg_type},
                            {QStringLiteral("name"), ownChatId},
                            {QStringLiteral("content_type"), info.content_type},
                            {QStringLiteral("to"), to}};
    // QJsonObject keeps its keys sorted, so the text starts with "action" and ends with "usertype"
    // whatever order they are listed in above.
    return QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Indented));
}

void IMClient::sendMsg(const ChatDetailInfo& info)
{
    const QString own = globinfo::getInstance().imuser_id();
    // Stored before the send, so the row is kept even when the socket is not open and the frame
    // goes nowhere.
    ChatDetailDB().saveChatDetail(info, own);
    webSocket().send(frameOfMsg(info, own));
}

void IMClient::uploadPicture(const QImage& image, Completion completion)
{
    QByteArray jpeg;
    // Encodes straight into memory, with no temporary file. The buffer only points at jpeg, which
    // is declared first and so outlives it.
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 20);
    plat::MultipartForm form = multipartForm({{QStringLiteral("token"), imtoken_},
                                              {QStringLiteral("v"), QStringLiteral("1.0")},
                                              {QStringLiteral("contentType"), QStringLiteral("picture")}});
    form.addFile(QStringLiteral("file"), QStringLiteral("pic.jpg"), QStringLiteral("image/jpg"), jpeg);
    postMultipartJSON(kUploadPath, form, successOf(completion), failureOf(completion));
}

void IMClient::uploadAudio(const QString& filePath, Completion completion)
{
    // The client may be destroyed while the file is being read. The worker only carries this
    // guarded pointer along; it is tested and used on the main thread.
    QPointer<IMClient> self(this);
    plat::globalQueue().async([self, filePath, completion] {
        QFile file(filePath);
        const bool read = file.open(QIODevice::ReadOnly);
        const QByteArray data = read ? file.readAll() : QByteArray();
        // The read flag travels with the data because an empty file and an unreadable one both
        // give no bytes; only the unreadable one is an error.
        plat::mainQueue().async([self, filePath, completion, read, data] {
            if (!self)
                return;
            if (!read) {
                qCWarning(lcIm).noquote() << "voice clip not uploaded:" << filePath << "cannot be read";
                if (completion)
                    completion(QVariant(), fileError(filePath));
                return;
            }
            // The token is taken now, after the file was read, so a login in the meantime is
            // already reflected in the form.
            plat::MultipartForm form = multipartForm({{QStringLiteral("token"), self->imtoken_},
                                                      {QStringLiteral("v"), QStringLiteral("1.0")},
                                                      {QStringLiteral("contentType"), QStringLiteral("audio")}});
            form.addFile(QStringLiteral("file"), QStringLiteral("audio.spx"), QStringLiteral("audio/spx"), data);
            self->postMultipartJSON(kUploadPath, form, successOf(completion), failureOf(completion));
        });
    });
}

QString IMClient::checkSPXFile(const QString& address) const
{
    const QString path = temporaryFileOf(address);
    const QFileInfo file(path);
    // An empty file counts as absent, which makes downloadSPX fetch the clip again instead of
    // handing out a file with nothing to play.
    return !path.isEmpty() && file.exists() && file.size() > 0 ? path : QString();
}

void IMClient::downloadSPX(const QString& address, PathCompletion completion)
{
    const QString found = checkSPXFile(address);
    if (!found.isEmpty()) {
        // Queued rather than called directly, so that even for a clip already on disk the
        // completion runs after this method has returned.
        plat::mainQueue().async([completion, found] {
            if (completion)
                completion(found, std::nullopt);
        });
        return;
    }
    // The empty answer above covers both a clip not yet downloaded and an address without a usable
    // name; asking for the path again tells them apart.
    const QString path = temporaryFileOf(address);
    if (path.isEmpty()) {
        plat::HttpError error;
        error.code = plat::HttpError::BadURL;
        error.domain = plat::HttpError::TransportDomain;
        error.description = QStringLiteral("no file name in the address: %1").arg(address);
        plat::mainQueue().async([completion, error] {
            if (completion)
                completion(QString(), error);
        });
        return;
    }
    download(
        address, path,
        [completion, path](const plat::HttpResponse&, const QVariant&) {
            if (completion)
                completion(path, std::nullopt);
        },
        [completion](const plat::HttpResponse&, const plat::HttpError& error) {
            if (completion)
                completion(QString(), error);
        });
}

void IMClient::exitgroup(const QString& userId, const QString& groupId, Completion completion)
{
    if (imtoken_.isEmpty())
        return;
    // An answered request does not yet mean the group was left: the caller still has to read the
    // reply's `code`, as GroupReplies::codeIsZero does.
    postJSON(
        QStringLiteral("group/quitegrouplimit"),
        {{QStringLiteral("userid"), userId}, {QStringLiteral("groupid"), groupId}, {QStringLiteral("token"), imtoken_}},
        successOf(completion), failureOf(completion));
}

void IMClient::deletegroup(const QString& userId, const QString& groupId, Completion completion)
{
    Q_UNUSED(userId)
    if (imtoken_.isEmpty())
        return;
    // The group travels as "id" here but as "groupid" when quitting, and the user's id is not sent
    // at all.
    postJSON(QStringLiteral("group/dissolvelimit"),
             {{QStringLiteral("id"), groupId}, {QStringLiteral("token"), imtoken_}}, successOf(completion),
             failureOf(completion));
}
