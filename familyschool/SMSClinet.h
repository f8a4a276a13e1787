#pragma once

#include "familyschool/SMSMsgList.h"
#include "services/ResultMsg.h"
#include "services/ServiceHttpClient.h"

#include <QString>
#include <QVariant>

#include <functional>

// The family-school client of the terminal command interface: every
// family-school command is built here and its reply turned into models.
// Each method posts one form and returns at once; later exactly one of its
// blocks runs on the main thread (a block not given is not called). A
// refused command arrives as a success whose model carries `result` and
// `desc`; a transport failure, a reply that is not JSON and a reply whose
// `result` is -10000 reach the failure block.
class SMSClinet : public ServiceHttpClient {
    Q_OBJECT
public:
    using ListSuccess = std::function<void(const SMSMsgList& list)>;
    using ResultSuccess = std::function<void(const ResultMsg& result)>;
    using ReplySuccess = std::function<void(const QVariant& reply)>;
    // The first value is always nil.
    using Failure = std::function<void(const QVariant& nothing, const plat::HttpError& error)>;

    static SMSClinet& sharedClient();

    // Lists the box named by `commandType` ("send_box" or "receive_box") for
    // one message class ("1" office, "2" interaction) and month "yyyyMM";
    // `msgid` "0" asks for the newest page, else the page after that message.
    void sendbox(const QString& queryType, const QString& commandType, const QString& month, const QString& msgid,
                 const QString& pageSize, const QString& keyString, ListSuccess success, Failure failure);
    // The same listing, always of the inbox: `commandType` is not sent.
    void SMSbox(const QString& queryType, const QString& commandType, const QString& month, const QString& msgid,
                const QString& pageSize, const QString& keyString, ListSuccess success, Failure failure);
    // Sends a message. The service takes `sendmode`, `msgid` and `issign` as
    // "0" whatever is given here, and a parent's messages as type "8"; a
    // teacher's message without a type goes as "2".
    void sendMsg(const QString& msgType, const QString& sendid, const QString& sendmode, const QString& recivid,
                 const QString& recivclassid, const QString& msgid, const QString& sendtime,
                 const QString& messagecontent, bool isSign, ResultSuccess success, Failure failure);
    // Adds, replaces (type "0") or deletes (type "1") the family number at a
    // position "1" to "5".
    void sendNumAndName(const QString& name, const QString& type, const QString& position, const QString& tel,
                        ResultSuccess success, Failure failure);
    // Asks the service to call the number for the user (success is `result`
    // "0"). The name is not sent.
    void PlayNumAndName(const QString& name, const QString& tel, ResultSuccess success, Failure failure);
    // Adds a message to the favourites; no sender name goes as "", no pupil
    // as "0". The sender id is not sent ("0").
    void Fav_msg(const QString& msgId, const QString& msgType, const QString& sendId, const QString& sendName,
                 const QString& sendContent, const QString& sendDate, const QString& studentId, ResultSuccess success,
                 Failure failure);
    void unFav_msg(const QString& msgId, ResultSuccess success, Failure failure);
    // Sends a feedback or report text; success gets the parsed reply.
    void report(const QString& content, ReplySuccess success, Failure failure);

    // Requests nothing in the app makes; each is built as the service
    // expects it.
    void get_NoticeNum(const QString& unused, ReplySuccess success, Failure failure);
    void receivebox(const QString& queryType, const QString& month, const QString& msgid, const QString& pageSize,
                    const QString& keyString, ListSuccess success, Failure failure);
    void SendNum(const QString& name, const QString& type, const QString& position, const QString& tel,
                 ListSuccess success, Failure failure);
    void favbox(const QString& unused, const QString& commandType, const QString& msgid, const QString& pageSize,
                const QString& keyString, ListSuccess success, Failure failure);

private:
    SMSClinet();

    enum class FailureLog { SendFailure, SendError, None };
    void post(const QString& address, const plat::FormFields& fields, std::function<void(const QVariant&)> success,
              Failure failure, FailureLog log);
    void postForList(const plat::FormFields& fields, ListSuccess success, Failure failure, FailureLog log);
    void postForResult(const plat::FormFields& fields, ResultSuccess success, Failure failure, FailureLog log);
};
