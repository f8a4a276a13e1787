/*
 * Sends the app's commands to the terminal server. Most methods build their fields with
 * terminalCommand and go through postCommand, which posts them and hands the parsed reply to the
 * success block; the group lists go through postGroupList, which first reads the reply into a
 * model. The uploads build multipart forms and name their own reply reader in the request options.
 * The net-disk upload and the voice download use the second client, plain_, whose callbacks bypass
 * wrap and so have to filter cancellations themselves. A failure block gets an empty reply and the
 * error.
 */
#include "services/SpeHttpClicent.h"

#include "app/base/DES3Util.h"
#include "app/base/LocalImageHelper.h"
#include "app/base/LoginUserUtil.h"
#include "app/base/ServerConstants.h"
#include "app/base/ZELKEncrypt.h"
#include "app/base/globinfo.h"
#include "services/NSDictionary_valueCheck.h"
#include "services/ReplyText.h"
#include "services/ServicesLog.h"

#include "platform/foundation/Values.h"
#include "platform/net/JSONRequestOperation.h"
#include "platform/push/BPush.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTimer>

namespace {

// Sent as `origin` by uploadFile in place of the sign-in state's value.
const QString kAttachmentOrigin = QStringLiteral("t33e27z23");

QString terminalPath()
{
    return QString::fromLatin1(kTerminalPath);
}

// Builds an error for a request that was never sent. It carries the transport domain, so callers
// can handle it in the same way as a failed connection.
plat::HttpError ownError(int code, const QString& description)
{
    plat::HttpError error;
    error.code = code;
    error.domain = plat::HttpError::TransportDomain;
    error.description = description;
    return error;
}

// The reply of the attachment upload: Base64 of triple-DES-enciphered JSON
// whose `path` is the file's address on the server. Read on the processing
// thread; the parsed value is that address.
class AttachmentReplyOperation : public plat::HttpRequestOperation {
public:
    plat::HttpResult processResponse(const plat::HttpResponse& response) const override
    {
        if (!isAcceptableStatus(response.statusCode))
            return plat::HttpResult::failure(plat::HttpError::badStatus(response.statusCode, response.url));
        // Blanks and line ends around the Base64 text are cut off before deciphering. Empty plain
        // text is treated as a failure, since no JSON could be read from it.
        const QString plain = DES3Util::decrypt(ReplyText::bodyText(response).trimmed());
        if (plain.isEmpty())
            return plat::HttpResult::failure(
                plat::HttpError::jsonParse(QStringLiteral("the reply does not decipher"), response.url));
        // Passes false where UploadReplyOperation passes true to let a bare value through: the
        // next step looks up a key, so a bare value would be of no use here.
        const plat::HttpResult parsed = plat::JSONRequestOperation::parseJson(plain.toUtf8(), false, response.url);
        if (parsed.error)
            return parsed;
        const QVariant path = plat::valueForKey(parsed.parsed, QStringLiteral("path"));
        // Text and numbers are both accepted and handed on as text. A missing `path`, an empty
        // one, or a list or dictionary in its place ends in the failure block, so a success always
        // carries a non-empty address.
        if (!(plat::isText(path) || plat::isNumber(path)) || plat::stringValue(path).isEmpty())
            return plat::HttpResult::failure(
                plat::HttpError::jsonParse(QStringLiteral("the reply holds no path"), response.url));
        return plat::HttpResult::success(plat::stringValue(path));
    }
};

} // namespace

SpeHttpClicent& SpeHttpClicent::sharedClient()
{
    // Created on the first call and never deleted, so no destructor runs at program exit while a
    // request may still be using the client.
    static SpeHttpClicent* client = new SpeHttpClicent();
    return *client;
}

// Both clients get a function instead of a fixed address, so they follow the same change of the
// terminal address. Replacing either with the address itself would let the two drift apart.
SpeHttpClicent::SpeHttpClicent()
    : ServiceHttpClient(&ServerConstants::terminalBaseURL)
    , plain_([] { return QUrl(ServerConstants::terminalBaseURL()); })
{
}

ServiceHttpClient::JSONFailure SpeHttpClicent::failedOf(FailedBlock failed)
{
    // Adapts the two-argument failure block to the one-argument form that postJSON expects. The
    // first argument is an empty variant, so callers must read the error and not the reply.
    return [failed = std::move(failed)](const plat::HttpError& error) {
        if (failed)
            failed(QVariant(), error);
    };
}

// The fields are posted unchanged, so `commandtype` must already be among them. No options are
// passed, so the reply is read by the operation class registered in the ServiceHttpClient
// constructor.
void SpeHttpClicent::postCommand(const plat::FormFields& fields, SuccessBlock success, FailedBlock failed)
{
    postJSON(terminalPath(), fields, std::move(success), failedOf(std::move(failed)));
}

void SpeHttpClicent::postGroupList(const plat::FormFields& fields, std::function<void(const QVariant&)> logReply,
                                   GroupListBlock success, FailedBlock failed)
{
    postJSON(
        terminalPath(), fields,
        [success = std::move(success), logReply = std::move(logReply)](const QVariant& reply) {
            QString error;
            // A reply that cannot be read as a model is logged but still counts as a success: the
            // block gets an empty optional, not a call to `failed`. Callers have to test the model
            // before using it.
            std::optional<IMClientGroupListModel> model = IMClientGroupListModel::fromJSON(reply, &error);
            if (!model)
                qCWarning(lcServices).noquote() << "group list reply not read:" << error;
            if (success)
                success(model);
            // Runs after the success block and gets the raw reply, also when no model could be
            // made from it.
            if (logReply)
                logReply(reply);
        },
        failedOf(std::move(failed)));
}

void SpeHttpClicent::loginSyncWith(const plat::FormFields& form, SuccessBlock success, FailedBlock failed)
{
    // The form goes out as the caller made it. Unlike the other commands it gets no `commandtype`,
    // `origin` or `extend` here, so the caller must supply whatever the command needs.
    postCommand(form, std::move(success), std::move(failed));
}

void SpeHttpClicent::getIMContacts(GroupListBlock success, FailedBlock failed)
{
    // Names a fixed origin, so the sign-in state's origin is not used for this list. The same
    // command with type "2" and a group id is sent by getIMContactsWithGroupId. No reply logger is
    // given, hence the empty braces.
    postGroupList(terminalCommand(QStringLiteral("iclass_group_list"),
                                  {{QStringLiteral("type"), QStringLiteral("0")},
                                   {QStringLiteral("token"), LoginUserUtil::accessToken()}},
                                  QString::fromLatin1(kFixedOrigin)),
                  {}, std::move(success), std::move(failed));
}

void SpeHttpClicent::getIMContactsWithGroupId(const QString& groupId, GroupListBlock success, FailedBlock failed)
{
    // Read once and captured, so the user in the request and the user in the log line are the same
    // even if the sign-in changes before the reply arrives.
    const QString userId = LoginUserUtil::userId();
    postGroupList(
        terminalCommand(QStringLiteral("iclass_group_list"), {{QStringLiteral("type"), QStringLiteral("2")},
                                                              {QStringLiteral("groupid"), groupId},
                                                              {QStringLiteral("userid"), userId},
                                                              {QStringLiteral("token"), LoginUserUtil::accessToken()}}),
        [userId](const QVariant& reply) {
            qCInfo(lcServices).noquote() << "================userid:" << userId << "\n" << plat::description(reply);
        },
        std::move(success), std::move(failed));
}

void SpeHttpClicent::getScore(SuccessBlock success, FailedBlock failed)
{
    postCommand(terminalCommand(QStringLiteral("getscore"), {{QStringLiteral("sendorigin"), QStringLiteral("a03")}}),
                std::move(success), std::move(failed));
}

void SpeHttpClicent::uploadChannelId(SuccessBlock success, FailedBlock failed)
{
    // The channel id is read at the moment of the call, so a channel id that arrives later needs
    // another call. The reply is logged before the success block runs.
    postCommand(
        terminalCommand(QStringLiteral("baidu_push_adddevicestotag"),
                        {{QStringLiteral("channelid"), BPush::getChannelId()},
                         {QStringLiteral("devicetype"), QStringLiteral("4")}}),
        [success = std::move(success)](const QVariant& reply) {
            qCInfo(lcServices).noquote() << "- (void)uploadChannelId==" << plat::description(reply);
            if (success)
                success(reply);
        },
        std::move(failed));
}

void SpeHttpClicent::getNotiAllTypeMsgMaxId(SuccessBlock success, FailedBlock failed)
{
    postCommand(terminalCommand(QStringLiteral("getmaxid"), {{QStringLiteral("sendorigin"), QStringLiteral("a03")}}),
                std::move(success), std::move(failed));
}

void SpeHttpClicent::getPushHistoryListMsgId(const QString& msgId, long pageSize, SuccessBlock success,
                                             FailedBlock failed)
{
    // A page size of 0 stands for the default of 10; any other number is sent as it is, so 25
    // becomes "25". The message id is passed on unchecked.
    postCommand(terminalCommand(QStringLiteral("iclass_push_history"),
                                {{QStringLiteral("sub_id"), QStringLiteral("1")},
                                 {QStringLiteral("msgId"), msgId},
                                 {QStringLiteral("page_size"), QString::number(pageSize == 0 ? 10 : pageSize)}}),
                std::move(success), std::move(failed));
}

void SpeHttpClicent::getDynamicListMsgid(const QString& msgid, const QString& pageSize, const QString& commentPageSize,
                                         const QString& type, const QString& userId, SuccessBlock success,
                                         FailedBlock failed)
{
    // Field names are spelled differently from command to command: `msgid` and `userId` here,
    // `msgId` in getPushHistoryListMsgId, `userid` in the group commands. Making them uniform
    // would send other fields to the server. Page sizes come as text and get no default.
    postCommand(
        terminalCommand(QStringLiteral("getDynamicList"), {{QStringLiteral("msgid"), msgid},
                                                           {QStringLiteral("page_size"), pageSize},
                                                           {QStringLiteral("comment_page_size"), commentPageSize},
                                                           {QStringLiteral("type"), type},
                                                           {QStringLiteral("userId"), userId}}),
        std::move(success), std::move(failed));
}

void SpeHttpClicent::deleteDynamicId(const QString& dynamicId, SuccessBlock success, FailedBlock failed)
{
    // The entry's id travels as `id` here but as `dynamic_id` in sendLikeDynamicRequestWithId.
    postCommand(terminalCommand(QStringLiteral("delDynamic"), {{QStringLiteral("id"), dynamicId}}), std::move(success),
                std::move(failed));
}

void SpeHttpClicent::sendLikeDynamicRequestWithId(const QString& dynamicId, SuccessBlock success, FailedBlock failed)
{
    postCommand(terminalCommand(QStringLiteral("likeDynamic"), {{QStringLiteral("dynamic_id"), dynamicId},
                                                                {QStringLiteral("sendorigin"), QStringLiteral("a03")}}),
                std::move(success), std::move(failed));
}

void SpeHttpClicent::get_user_task_list(SuccessBlock success, FailedBlock failed)
{
    // Asks for a fixed page of 100 starting from message id 0. The caller has no way to ask for a
    // further page.
    postCommand(
        terminalCommand(QStringLiteral("get_user_task_list"), {{QStringLiteral("page_size"), QStringLiteral("100")},
                                                               {QStringLiteral("msgid"), QStringLiteral("0")}}),
        std::move(success), std::move(failed));
}

void SpeHttpClicent::createGroupWithName(const QString& name, const QString& description, SuccessBlock success,
                                         FailedBlock failed)
{
    // The access token is sent as a field of its own besides `extend`, which terminalCommand adds.
    // It is read at each call, so a new sign-in takes effect with the next command.
    postCommand(terminalCommand(QStringLiteral("iclass_group_creatlimit"),
                                {{QStringLiteral("name"), name},
                                 {QStringLiteral("desc"), description},
                                 {QStringLiteral("token"), LoginUserUtil::accessToken()}}),
                std::move(success), std::move(failed));
}

void SpeHttpClicent::deleteGroupWirhGroupId(const QString& groupId, SuccessBlock success, FailedBlock failed)
{
    // The group id goes into `id` here, whereas the member, exit and invite commands call it
    // `groupid`.
    postCommand(
        terminalCommand(QStringLiteral("iclass_group_dissolvelimit"),
                        {{QStringLiteral("id"), groupId}, {QStringLiteral("token"), LoginUserUtil::accessToken()}}),
        std::move(success), std::move(failed));
}

void SpeHttpClicent::getGroupMemmberGroupId(const QString& groupId, bool isGroupOwner, SuccessBlock success,
                                            FailedBlock failed)
{
    // The caller states whether the user owns the group; nothing here checks it. An owner sends
    // type "1", anyone else "0".
    postCommand(terminalCommand(QStringLiteral("iclass_group_groupmember"),
                                {{QStringLiteral("groupid"), groupId},
                                 {QStringLiteral("type"), isGroupOwner ? QStringLiteral("1") : QStringLiteral("0")},
                                 {QStringLiteral("token"), LoginUserUtil::accessToken()}}),
                std::move(success), std::move(failed));
}

void SpeHttpClicent::exitGroupWithGroupId(const QString& groupId, const QString& userId, SuccessBlock success,
                                          FailedBlock failed)
{
    // Carries the user to be taken out as `userid`, which need not be the signed-in user. There is
    // no separate `token` field, so the sign-in goes along only in `extend`.
    postCommand(terminalCommand(QStringLiteral("iclass_group_quitegrouplimit"),
                                {{QStringLiteral("groupid"), groupId}, {QStringLiteral("userid"), userId}}),
                std::move(success), std::move(failed));
}

void SpeHttpClicent::getCanInviteUsersWithGroupId(const QString& groupId, SuccessBlock success, FailedBlock failed)
{
    // The reply goes to the caller as parsed JSON, not as a model; only the two contact lists are
    // read into IMClientGroupListModel.
    postCommand(terminalCommand(QStringLiteral("iclass_group_caninviteusers"), {{QStringLiteral("groupid"), groupId}}),
                std::move(success), std::move(failed));
}

void SpeHttpClicent::iniviteUserInGroupWithGroupId(const QString& groupId, const QString& userId,
                                                   const QString& userName, SuccessBlock success, FailedBlock failed)
{
    // A user name that is not set is sent as empty text, so the `username` field is still part of
    // the command. The group id and user id get no such replacement.
    postCommand(terminalCommand(QStringLiteral("iclass_group_invitelimit"),
                                {{QStringLiteral("groupid"), groupId},
                                 {QStringLiteral("userid"), userId},
                                 {QStringLiteral("username"), userName.isNull() ? QStringLiteral("") : userName}}),
                std::move(success), std::move(failed));
}

void SpeHttpClicent::favoriteAddWithCurrentUserId(const QString& currentUserId, const QString& content,
                                                  const QString& senderId, SuccessBlock success, FailedBlock failed)
{
    // `id` holds the sender of the kept content, not the id of a favorite;
    // deleteFavoriteWithCurrentUserId names that one `favoriteid`.
    postCommand(
        terminalCommand(QStringLiteral("iclass_favorite_add"), {{QStringLiteral("currentuserid"), currentUserId},
                                                                {QStringLiteral("content"), content},
                                                                {QStringLiteral("id"), senderId}}),
        std::move(success), std::move(failed));
}

void SpeHttpClicent::getFavoriteListWithCurrentUserId(const QString& currentUserId, const QString& keyword,
                                                      SuccessBlock success, FailedBlock failed)
{
    // The keyword is passed on without trimming or a default, so the caller decides what a search
    // without a keyword looks like.
    postCommand(
        terminalCommand(QStringLiteral("iclass_favorite_list"),
                        {{QStringLiteral("currentuserid"), currentUserId}, {QStringLiteral("keyword"), keyword}}),
        std::move(success), std::move(failed));
}

void SpeHttpClicent::deleteFavoriteWithCurrentUserId(const QString& currentUserId, const QString& favoriteId,
                                                     SuccessBlock success, FailedBlock failed)
{
    // Both ids are needed by the command and neither is checked here; a missing one is left to the
    // server to answer.
    postCommand(
        terminalCommand(QStringLiteral("iclass_favorite_del"),
                        {{QStringLiteral("currentuserid"), currentUserId}, {QStringLiteral("favoriteid"), favoriteId}}),
        std::move(success), std::move(failed));
}

void SpeHttpClicent::getSharedFilesWithUserId(const QString& userId, const QString& startId, const QString& pageSize,
                                              SuccessBlock success, FailedBlock failed)
{
    // Start id and page size are texts passed through unchanged; a "0" page size is not replaced
    // by 10 as in getPushHistoryListMsgId.
    postCommand(terminalCommand(QStringLiteral("getOtherSharedFiles"), {{QStringLiteral("user_id"), userId},
                                                                        {QStringLiteral("start_id"), startId},
                                                                        {QStringLiteral("page_size"), pageSize}}),
                std::move(success), std::move(failed));
}

void SpeHttpClicent::uploadNetDiskFile(const QByteArray& picture, const QString& fileDesc, bool shareOrNot,
                                       Completion completion)
{
    if (picture.isEmpty()) {
        qCWarning(lcServices) << "net-disk upload without a picture: nothing sent";
        // Reported from the event loop and not from inside this call, so the completion runs after
        // the method has returned, as it does for a real request. Callers can rely on that order
        // when they set up their state after the call.
        QTimer::singleShot(0, this, [completion] {
            if (completion)
                completion(QVariant(), ownError(plat::HttpError::FileDoesNotExist, QStringLiteral("no picture")));
        });
        return;
    }
    // Note the direction of `share`: "0" when shareOrNot is true and "1" when it is false, the
    // reverse of the `type` flag in getGroupMemmberGroupId. The list is written out instead of
    // using terminalCommand, with `origin` and `extend` at its end.
    plat::FormFields fields{
        {QStringLiteral("commandtype"), QStringLiteral("uploadToNetDisk")},
        {QStringLiteral("fileupload"), picture},
        {QStringLiteral("file_desc"), fileDesc},
        {QStringLiteral("share"), shareOrNot ? QStringLiteral("0") : QStringLiteral("1")},
        {QStringLiteral("origin"), globinfo::getInstance().origin()},
        {QStringLiteral("extend"), globinfo::getInstance().getextend()},
    };
    plat::MultipartForm form = multipartForm(fields);
    // A photo sent as its own file (a JPEG) keeps its kind in its name.
    const QString suffix = picture.startsWith("\xFF\xD8\xFF") ? QStringLiteral("jpg") : QStringLiteral("png");
    // The file name is a random non-negative number with the suffix found above: bytes that start
    // with FF D8 FF give a name like 48213.jpg, all others one like 48213.png. The number is not
    // checked against earlier uploads.
    form.addFile(
        QStringLiteral("fileupload"),
        QStringLiteral("%1.%2").arg(QRandomGenerator::global()->bounded(std::numeric_limits<int>::max())).arg(suffix),
        QStringLiteral("image/jpeg"), picture);
    plat::HttpRequestOptions options;
    // Chosen for this request alone. plain_ has no HuxJSONRequestOperation registered here, so
    // without this option the reply would not be read as upload JSON.
    options.operation = std::make_shared<UploadReplyOperation>();
    plain_.postMultipart(
        terminalPath(), form,
        [completion](const plat::HttpResponse&, const QVariant& reply) {
            if (completion)
                completion(reply, std::nullopt);
        },
        [completion](const plat::HttpResponse&, const plat::HttpError& error) {
            // Does what wrap does for the other requests: a cancelled upload stays silent. Without
            // this test the caller would see a cancellation as an error.
            if (!error.isCancelled() && completion)
                completion(QVariant(), error);
        },
        options);
}

void SpeHttpClicent::uploadFile(const QString& filePath, bool isPicType, SuccessBlock success, FailedBlock failed)
{
    // All fields pass through addSigdic before the form is made; one added to the form afterwards
    // would not go through it. `extend` is made directly from the access token here, not taken
    // from the sign-in state's getextend().
    const plat::FormFields fields = NSDictionary_valueCheck::addSigdic({
        {QStringLiteral("commandtype"), QStringLiteral("sendMessageAttachment")},
        {QStringLiteral("origin"), kAttachmentOrigin},
        {QStringLiteral("extend"), ZELKEncrypt::extendDES(LoginUserUtil::accessToken())},
    });
    plat::MultipartForm form = multipartForm(fields);
    // Read when the body is built: a file that cannot be read sends nothing
    // and ends in the failure block.
    form.addFileFromPath(QStringLiteral("fileupload"), filePath,
                         isPicType ? QStringLiteral("pic.jpg") : QStringLiteral("audio.spx"),
                         isPicType ? QStringLiteral("image/jpg") : QStringLiteral("audio/spx"));
    plat::HttpRequestOptions options;
    // Needed because the reply is enciphered text, which the registered JSON operation would not
    // turn into an address. With it, the success block below receives the address itself.
    options.operation = std::make_shared<AttachmentReplyOperation>();
    qCInfo(lcServices).noquote() << "upload attachment" << filePath;
    // Posted with an empty path, unlike the commands and the net-disk upload, which use
    // terminalPath().
    postMultipartJSON(
        QString(), form,
        [filePath, success = std::move(success)](const QVariant& url) {
            // The names change sides here: the server's `path` arrives as `url`, while `path` is
            // the local file that was sent. The caller can thus match the answer to its file when
            // several uploads run at once.
            if (success)
                success(QVariantMap{{QStringLiteral("path"), filePath}, {QStringLiteral("url"), url}});
        },
        failedOf(std::move(failed)), options);
}

void SpeHttpClicent::downloadAudioFiel(const QUrl& url, SuccessBlock success, FailedBlock failed)
{
    // The file name is made from the current time and not from the address, so fetching the same
    // recording again later does not look for an earlier copy.
    const QString target =
        LocalImageHelper::getStoredFilePath(false) + QLatin1Char('/') + LocalImageHelper::getAudioNameFromCurrentTime();
    // The address is passed in fully encoded form, so a blank in it travels as %20. plain_ writes
    // the body to the target, and the caller gets a dictionary with `path` only, without the `url`
    // that uploadFile adds.
    plain_.download(
        url.toString(QUrl::FullyEncoded), target,
        [success = std::move(success)](const plat::HttpResponse&, const QVariant& path) {
            if (success)
                success(QVariantMap{{QStringLiteral("path"), path}});
        },
        [failed = std::move(failed)](const plat::HttpResponse&, const plat::HttpError& error) {
            // plain_ reports cancellations too, so they are dropped before the warning is logged
            // and before the failure block is called.
            if (error.isCancelled())
                return;
            qCWarning(lcServices).noquote() << "voice download failed:" << error.code << error.description;
            if (failed)
                failed(QVariant(), error);
        });
}
