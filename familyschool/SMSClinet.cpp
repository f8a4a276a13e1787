/*
 * Turns each family-school action into a set of form fields and posts it to the service. The
 * public methods pick the fields, the origin and the kind of failure log. postForList() and
 * postForResult() add the decoding of the reply, and both go through post(), which reports network
 * failures; get_NoticeNum(), report() and favbox() call post() directly. Sign-in values are read
 * from globinfo at each call, so a request carries those of the moment it is made.
 */
#include "SMSClinet.h"

#include "familyschool/FamilySchoolLog.h"

#include "services/CommunityClient.h"

#include "app/base/LoginUserUtil.h"
#include "app/base/ServerConstants.h"
#include "app/base/globinfo.h"

#include "platform/foundation/Values.h"

namespace {

using Fields = plat::FormFields;

QString terminalPath()
{
    return QString::fromLatin1(kTerminalPath);
}

QString fixedOrigin()
{
    return QString::fromLatin1(kFixedOrigin);
}

// Box listings through boxFields(), sending, dialling and family-number edits use this origin.
// Favourite changes, feedback, notice counts and receivebox() use fixedOrigin(), so the two must
// not be swapped when a command is copied.
QString signInOrigin()
{
    return globinfo::getInstance().origin();
}

QString extend()
{
    return globinfo::getInstance().getextend();
}

// Null and empty both count as missing here, unlike the isNull() tests in Fav_msg().
QString orDefault(const QString& value, const QString& fallback)
{
    return value.isEmpty() ? fallback : value;
}

// The listing fields every box command carries, in the service's order.
Fields boxFields(const QString& queryType, const QString& commandType, const QString& month, const QString& msgid,
                 const QString& pageSize, const QString& keyString)
{
    return {
        {QStringLiteral("query_type"), queryType},    {QStringLiteral("month"), month},
        {QStringLiteral("page_size"), pageSize},      {QStringLiteral("keystring"), keyString},
        {QStringLiteral("commandtype"), commandType}, {QStringLiteral("msgid"), msgid},
        {QStringLiteral("origin"), signInOrigin()},   {QStringLiteral("extend"), extend()},
    };
}

// The fields of a family-number edit, in the service's order.
Fields familyNumberFields(const QString& name, const QString& type, const QString& position, const QString& tel)
{
    return {
        {QStringLiteral("position"), position},
        {QStringLiteral("tel"), tel},
        {QStringLiteral("name"), name},
        {QStringLiteral("type"), type},
        {QStringLiteral("commandtype"), QStringLiteral("editteacherfamiliaritynumber")},
        {QStringLiteral("origin"), signInOrigin()},
        {QStringLiteral("extend"), extend()},
    };
}

} // namespace

// Created on first use. It is held through a pointer, so no destructor runs for it at program exit
// and late callers still find a live object.
SMSClinet& SMSClinet::sharedClient()
{
    static SMSClinet* client = new SMSClinet();
    return *client;
}

SMSClinet::SMSClinet() : ServiceHttpClient(&ServerConstants::terminalBaseURL) {}

// Wraps the caller's failure handler so that the failure is logged first, in the wording chosen by
// log; FailureLog::None writes nothing here. The handler may be empty.
void SMSClinet::post(const QString& address, const plat::FormFields& fields,
                     std::function<void(const QVariant&)> success, Failure failure, FailureLog log)
{
    postJSON(address, fields, std::move(success), [failure = std::move(failure), log](const plat::HttpError& error) {
        // Falls back to the error code when there is no description, so the log line does not end
        // without a reason.
        const QString reason = error.description.isEmpty() ? QString::number(error.code) : error.description;
        if (log == FailureLog::SendFailure)
            qCWarning(lcFamilySchool).noquote() << "send sms failure,reason =" << reason;
        else if (log == FailureLog::SendError)
            qCWarning(lcFamilySchool).noquote() << "send sms error,reason =" << reason;
        // The first argument is an invalid QVariant, so handlers have to take their details from
        // the error.
        if (failure)
            failure(QVariant(), error);
    });
}

// Decodes the reply into an SMSMsgList before it reaches the caller. An empty success handler is
// allowed, and the decoding is then skipped.
void SMSClinet::postForList(const plat::FormFields& fields, ListSuccess success, Failure failure, FailureLog log)
{
    post(
        terminalPath(), fields,
        [success = std::move(success)](const QVariant& reply) {
            if (success)
                success(SMSMsgList::fromReply(reply));
        },
        std::move(failure), log);
}

// success only means that a reply arrived. The service's own refusal also comes this way, so
// callers must check the result field, as the compose screen does by comparing it with "1".
void SMSClinet::postForResult(const plat::FormFields& fields, ResultSuccess success, Failure failure, FailureLog log)
{
    post(
        terminalPath(), fields,
        [success = std::move(success)](const QVariant& reply) {
            qCInfo(lcFamilySchool).noquote() << "result =" << plat::description(reply);
            // toMap() gives an empty map for a reply that is not a map, so fromDict() still gets a
            // valid argument.
            if (success)
                success(ResultMsg::fromDict(reply.toMap()));
        },
        std::move(failure), log);
}

// commandType chooses which box is listed, so this one method can serve several boxes; SMSbox()
// sends the same fields with the command fixed.
void SMSClinet::sendbox(const QString& queryType, const QString& commandType, const QString& month,
                        const QString& msgid, const QString& pageSize, const QString& keyString, ListSuccess success,
                        Failure failure)
{
    postForList(boxFields(queryType, commandType, month, msgid, pageSize, keyString), std::move(success),
                std::move(failure), FailureLog::SendError);
}

// The command argument is ignored: whatever the caller passes, the command sent is "receive_box".
void SMSClinet::SMSbox(const QString& queryType, const QString&, const QString& month, const QString& msgid,
                       const QString& pageSize, const QString& keyString, ListSuccess success, Failure failure)
{
    postForList(boxFields(queryType, QStringLiteral("receive_box"), month, msgid, pageSize, keyString),
                std::move(success), std::move(failure), FailureLog::SendError);
}

// The message class is settled here, after the caller's choice. sendmode, msgid and issign go out
// as "0" whatever is passed in.
void SMSClinet::sendMsg(const QString& msgType, const QString& sendid, const QString&, const QString& recivid,
                        const QString&, const QString&, const QString& sendtime, const QString& messagecontent, bool,
                        ResultSuccess success, Failure failure)
{
    const globinfo& signIn = globinfo::getInstance();
    QString type = msgType;
    // A user whose user_id differs from the chat user id sends class "8", whatever was asked for.
    // With equal ids a "1" stays "1" and an empty class becomes "2".
    if (signIn.user_id() != signIn.imuser_id())
        type = QStringLiteral("8");
    type = orDefault(type, QStringLiteral("2"));
    const Fields fields{
        {QStringLiteral("msgtype"), type},
        {QStringLiteral("sendid"), sendid},
        {QStringLiteral("sendmode"), QStringLiteral("0")},
        {QStringLiteral("recivid"), recivid},
        {QStringLiteral("sendtime"), sendtime},
        {QStringLiteral("msgid"), QStringLiteral("0")},
        {QStringLiteral("messagecontent"), messagecontent},
        {QStringLiteral("commandtype"), QStringLiteral("sendmsg")},
        {QStringLiteral("origin"), signInOrigin()},
        {QStringLiteral("extend"), extend()},
        {QStringLiteral("issign"), QStringLiteral("0")},
    };
    postForResult(fields, std::move(success), std::move(failure), FailureLog::SendFailure);
}

// Posts the same fields as SendNum(), but reads the reply as a result; SendNum() reads it as a
// message list.
void SMSClinet::sendNumAndName(const QString& name, const QString& type, const QString& position, const QString& tel,
                               ResultSuccess success, Failure failure)
{
    const Fields fields = familyNumberFields(name, type, position, tel);
    postForResult(fields, std::move(success), std::move(failure), FailureLog::SendFailure);
}

// Asks the service to dial the number. Only tel comes from the caller, and studentid is fixed at
// "0".
void SMSClinet::PlayNumAndName(const QString&, const QString& tel, ResultSuccess success, Failure failure)
{
    const Fields fields{
        {QStringLiteral("tel"), tel},
        {QStringLiteral("studentid"), QStringLiteral("0")},
        {QStringLiteral("commandtype"), QStringLiteral("teacher_p2p_dial")},
        {QStringLiteral("origin"), signInOrigin()},
        {QStringLiteral("extend"), extend()},
    };
    postForResult(fields, std::move(success), std::move(failure), FailureLog::SendFailure);
}

// A null sendName is sent as empty text and a null studentId as "0". An empty but non-null
// studentId is sent as it is, because the test is for null only. send_id is fixed at "0".
void SMSClinet::Fav_msg(const QString& msgId, const QString& msgType, const QString&, const QString& sendName,
                        const QString& sendContent, const QString& sendDate, const QString& studentId,
                        ResultSuccess success, Failure failure)
{
    const Fields fields{
        {QStringLiteral("msg_id"), msgId},
        {QStringLiteral("msg_type"), msgType},
        {QStringLiteral("send_id"), QStringLiteral("0")},
        {QStringLiteral("send_name"), sendName.isNull() ? QStringLiteral("") : sendName},
        {QStringLiteral("send_content"), sendContent},
        {QStringLiteral("send_date"), sendDate},
        {QStringLiteral("student_id"), studentId.isNull() ? QStringLiteral("0") : studentId},
        {QStringLiteral("commandtype"), QStringLiteral("fav_msg")},
        {QStringLiteral("origin"), fixedOrigin()},
        {QStringLiteral("extend"), extend()},
    };
    postForResult(fields, std::move(success), std::move(failure), FailureLog::SendError);
}

// The message id alone names the favourite to cancel.
void SMSClinet::unFav_msg(const QString& msgId, ResultSuccess success, Failure failure)
{
    const Fields fields{
        {QStringLiteral("msg_id"), msgId},
        {QStringLiteral("commandtype"), QStringLiteral("cancelfav_msg")},
        {QStringLiteral("origin"), fixedOrigin()},
        {QStringLiteral("extend"), extend()},
    };
    postForResult(fields, std::move(success), std::move(failure), FailureLog::SendError);
}

// The caller gets the raw reply, with no decoding in between, and must read the outcome from it.
// Failures reach the failure handler without a log line from post().
void SMSClinet::report(const QString& content, ReplySuccess success, Failure failure)
{
    qCInfo(lcFamilySchool).noquote() << "report==" + content;
    const Fields fields{
        {QStringLiteral("content"), content},
        {QStringLiteral("commandtype"), QStringLiteral("feedback")},
        {QStringLiteral("origin"), fixedOrigin()},
        {QStringLiteral("extend"), extend()},
    };
    post(terminalPath(), fields, std::move(success), std::move(failure), FailureLog::None);
}

// Hands over the raw reply, whose keys NoticeNum::fromDict() can read.
void SMSClinet::get_NoticeNum(const QString&, ReplySuccess success, Failure failure)
{
    const Fields fields{
        {QStringLiteral("commandtype"), QStringLiteral("getnoticenum")},
        {QStringLiteral("origin"), fixedOrigin()},
        {QStringLiteral("extend"), extend()},
    };
    post(
        terminalPath(), fields,
        [success = std::move(success)](const QVariant& reply) {
            qCInfo(lcFamilySchool).noquote() << "result =" << plat::description(reply);
            if (success)
                success(reply);
        },
        [failure = std::move(failure)](const QVariant& nothing, const plat::HttpError& error) {
            // This method logs its own failure, so post() gets FailureLog::None; any other value
            // would log the same failure twice.
            qCWarning(lcFamilySchool).noquote() << "get_NoticeNum error,reason =" << error.description;
            if (failure)
                failure(nothing, error);
        },
        FailureLog::None);
}

// Same command as SMSbox(), but with the fixed origin and without a log line on failure.
void SMSClinet::receivebox(const QString& queryType, const QString& month, const QString& msgid,
                           const QString& pageSize, const QString& keyString, ListSuccess success, Failure failure)
{
    const Fields fields{
        {QStringLiteral("msgid"), msgid},          {QStringLiteral("page_size"), pageSize},
        {QStringLiteral("keystring"), keyString},  {QStringLiteral("month"), month},
        {QStringLiteral("query_type"), queryType}, {QStringLiteral("commandtype"), QStringLiteral("receive_box")},
        {QStringLiteral("origin"), fixedOrigin()}, {QStringLiteral("extend"), extend()},
    };
    postForList(fields, std::move(success), std::move(failure), FailureLog::None);
}

void SMSClinet::SendNum(const QString& name, const QString& type, const QString& position, const QString& tel,
                        ListSuccess success, Failure failure)
{
    const Fields fields = familyNumberFields(name, type, position, tel);
    postForList(fields, std::move(success), std::move(failure), FailureLog::SendError);
}

// Goes to the favourites service instead of the terminal address, so it carries the chat user id
// and access token in place of commandtype, origin and extend. Of the listing arguments only
// keyString is sent, so paging or month values have no effect. The reply is still decoded as an
// SMSMsgList, like the other boxes.
void SMSClinet::favbox(const QString&, const QString&, const QString&, const QString&, const QString& keyString,
                       ListSuccess success, Failure failure)
{
    const Fields fields{
        {QStringLiteral("keystring"), keyString},
        {QStringLiteral("currentuserid"), globinfo::getInstance().imuser_id()},
        // The access token of the sign-in, which the chat client also keeps.
        {QStringLiteral("token"), LoginUserUtil::accessToken()},
    };
    post(
        CommunityClient::favoriteServiceURL(QStringLiteral("/favorite/list")), fields,
        [success = std::move(success)](const QVariant& reply) {
            if (success)
                success(SMSMsgList::fromReply(reply));
        },
        std::move(failure), FailureLog::SendError);
}
