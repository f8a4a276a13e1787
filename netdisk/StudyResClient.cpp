/*
 * Sends study-resource and net-disk requests and turns the JSON replies into plain records. Each
 * call builds its fields, hands them to the ServiceHttpClient base and has the reply read by a
 * fromDict() function, which relies on text() and entries(). Lists and details come back through
 * the caller's callbacks, whereas uploadfile() takes none and reports by the HideUploadingMsg
 * notification. Only uploads have their result judged here: for the other calls a server's refusal
 * arrives as a success, and the caller must look at the record's result and desc.
 */
#include "netdisk/StudyResClient.h"

#include "app/base/ServerConstants.h"
#include "app/base/globinfo.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Values.h"
#include "platform/net/HttpRequestOperation.h"
#include "platform/net/JSONRequestOperation.h"

#include <QFileInfo>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcNetdisk)

namespace {

const QString kClientOrigin = QStringLiteral("J78H47Z9.2.9");

QString text(const QVariantMap& dict, const char* key)
{
    return plat::stringValue(dict.value(QLatin1String(key)));
}

// Reads the array under `key` into records. A missing key or a value that is no array gives an
// empty list, and elements that are not dictionaries are skipped: of {…}, 5, {…} two records
// remain, in their order.
template <typename Entry>
QList<Entry> entries(const QVariantMap& dict, const char* key)
{
    QList<Entry> out;
    const QVariant value = dict.value(QLatin1String(key));
    if (!plat::isArray(value))
        return out;
    for (const QVariant& entry : value.toList()) {
        if (plat::isDictionary(entry))
            out.append(Entry::fromDict(entry.toMap()));
    }
    return out;
}

// Read from the defaults at each call, so a token stored after a new sign-in is used by the next
// request.
QString defaultsText(const QString& key)
{
    return plat::stringValue(plat::UserDefaults::standard().objectForKey(key));
}

} // namespace

StudyResInfo StudyResInfo::fromDict(const QVariantMap& dict)
{
    // The values are matched to the members by position. All are strings, so a changed member
    // order in the struct would still compile and put texts into the wrong fields.
    return {text(dict, "res_id"), text(dict, "res_name"), text(dict, "res_type")};
}

StudyResList StudyResList::fromDict(const QVariantMap& dict)
{
    return {text(dict, "result"), text(dict, "desc"), entries<StudyResInfo>(dict, "reslist")};
}

StudyResDetail StudyResDetail::fromDict(const QVariantMap& dict)
{
    StudyResDetail detail;
    detail.result = text(dict, "result");
    detail.desc = text(dict, "desc");
    detail.res_id = text(dict, "res_id");
    detail.res_name = text(dict, "res_name");
    detail.res_info = text(dict, "res_info");
    detail.upload_time = text(dict, "upload_time");
    detail.grade = text(dict, "grade");
    detail.subject = text(dict, "subject");
    detail.version = text(dict, "version");
    detail.view_count = text(dict, "view_count");
    detail.down_count = text(dict, "down_count");
    detail.res_size = text(dict, "res_size");
    detail.res_url = text(dict, "res_url");
    return detail;
}

NetDiskInfo NetDiskInfo::fromDict(const QVariantMap& dict)
{
    // Matched by position as well. "file_id" and "id" are two separate keys, and both are kept.
    return {text(dict, "file_id"),  text(dict, "file_name"), text(dict, "upload_time"),
            text(dict, "file_url"), text(dict, "file_size"), text(dict, "id")};
}

NetDiskList NetDiskList::fromDict(const QVariantMap& dict)
{
    // The entries are under "obj" here, not under "reslist" as in StudyResList.
    return {text(dict, "result"), text(dict, "desc"), entries<NetDiskInfo>(dict, "obj")};
}

NetDiskUploadResult NetDiskUploadResult::fromDict(const QVariantMap& dict)
{
    return {plat::description(dict.value(QStringLiteral("result"))), text(dict, "desc")};
}

StudyResClient& StudyResClient::sharedClient()
{
    // Made at the first call and never deleted, so it stays usable while other static objects are
    // destroyed at exit.
    static StudyResClient* const instance = new StudyResClient;
    return *instance;
}

// Passes the address of communityBaseURL, not its result, so the base class can ask for the URL
// itself.
StudyResClient::StudyResClient() : ServiceHttpClient(&ServerConstants::communityBaseURL) {}

namespace {

// Wraps a typed callback as the JSON callback the base expects. The caller may pass an empty one:
// the reply is then dropped. A reply that is no dictionary becomes an empty map, so the callback
// still runs, with a record built from missing keys.
template <typename Record>
ServiceHttpClient::JSONSuccess recordOf(StudyResClient::Success<Record> success)
{
    return [success](const QVariant& reply) {
        if (success)
            success(Record::fromDict(reply.toMap()));
    };
}

// The same for failures: calling an empty std::function would throw, hence the test.
ServiceHttpClient::JSONFailure failureBlock(StudyResClient::Failure failure)
{
    return [failure](const plat::HttpError& error) {
        if (failure)
            failure(error);
    };
}

} // namespace

void StudyResClient::getStudyResList(const QString& typeId, const QString& subjectId, const QString& gradeId,
                                     const QString& version, int pageSize, const QString& tag, const QString& keystring,
                                     int pageNum, Success<StudyResList> success, Failure failure)
{
    // The form carries text only, so the two page numbers are converted. The filters are sent just
    // as given, empty ones included.
    const plat::FormFields fields{
        {QStringLiteral("commandtype"), QStringLiteral("getreslist")},
        {QStringLiteral("type_id"), typeId},
        {QStringLiteral("subject_id"), subjectId},
        {QStringLiteral("grade_id"), gradeId},
        {QStringLiteral("version"), version},
        {QStringLiteral("page_num"), QString::number(pageNum)},
        {QStringLiteral("page_size"), QString::number(pageSize)},
        {QStringLiteral("tag"), tag},
        {QStringLiteral("keystring"), keystring},
        {QStringLiteral("origin"), kClientOrigin},
        {QStringLiteral("extend"), globinfo::getInstance().getextend()},
    };
    postJSON(QStringLiteral("api/res/getreslist"), fields, recordOf(std::move(success)),
             failureBlock(std::move(failure)));
}

void StudyResClient::getStudyResDetail(const QString& resId, Success<StudyResDetail> success, Failure failure)
{
    // The page size is fixed here, as the reply is read as one record and the caller has no say in
    // paging.
    const plat::FormFields fields{
        {QStringLiteral("commandtype"), QStringLiteral("getresinfo")},
        {QStringLiteral("res_id"), resId},
        {QStringLiteral("page_size"), QStringLiteral("15")},
        {QStringLiteral("origin"), kClientOrigin},
        {QStringLiteral("extend"), globinfo::getInstance().getextend()},
    };
    postJSON(QLatin1String(kTerminalPath), fields, recordOf(std::move(success)), failureBlock(std::move(failure)));
}

void StudyResClient::getNetDiskList(const QString& folderId, const QString& fileId, Success<NetDiskList> success,
                                    Failure failure)
{
    // Read once, so that the field and the "sig" text below carry the same token.
    const QString token = defaultsText(QStringLiteral("access_token_sq"));
    // "sig" repeats the other values in a fixed order: folder 7, token T and file 9 give
    // "v=1.0folder_id=7access_token=Tfile_id=9". One arg() call with three values fills all places
    // in a single pass, so a "%1" inside a value is not replaced in turn.
    const plat::FormFields query{
        {QStringLiteral("access_token"), token},
        {QStringLiteral("v"), QStringLiteral("1.0")},
        {QStringLiteral("folder_id"), folderId},
        {QStringLiteral("file_id"), fileId},
        {QStringLiteral("sig"),
         QStringLiteral("v=1.0folder_id=%1access_token=%2file_id=%3").arg(folderId, token, fileId)},
    };
    // The callbacks are written out instead of using recordOf() and failureBlock(), because the
    // reply or the error is logged first, even when the caller passed no callback.
    getJSON(
        QStringLiteral("api/disk.getdiskfiles"), query,
        [success](const QVariant& reply) {
            qCInfo(lcNetdisk).noquote() << "result = " + plat::description(reply);
            if (success)
                success(NetDiskList::fromDict(reply.toMap()));
        },
        [failure](const plat::HttpError& error) {
            qCInfo(lcNetdisk).noquote() << "get token failure,reason = " + error.description;
            if (failure)
                failure(error);
        });
}

// Gives Succeeded, Failed or the server's reason as a string, so whoever receives the outcome has
// to tell a text from the two fixed values.
QVariant StudyResClient::uploadOutcome(const QByteArray& reply)
{
    const plat::HttpResult parsed = plat::JSONRequestOperation::parseJson(reply, false);
    if (parsed.error || !plat::isDictionary(parsed.parsed))
        return Failed;
    // Result 1 wins whatever "desc" says. Otherwise a "desc" of " full " gives "full", and one of
    // blanks only gives Failed, since it is trimmed before the test.
    if (plat::intValue(plat::valueForKey(parsed.parsed, QStringLiteral("result"))) == 1)
        return Succeeded;
    // A refusal says why; one that does not reads as a failed upload.
    const QString reason = plat::stringValue(plat::valueForKey(parsed.parsed, QStringLiteral("desc"))).trimmed();
    return reason.isEmpty() ? Failed : reason;
}

void StudyResClient::uploadfile(const QString& folderId, const QString& path)
{
    plat::MultipartForm form = multipartForm({
        {QStringLiteral("access_token"), defaultsText(QStringLiteral("access_token_sq"))},
        {QStringLiteral("v"), QStringLiteral("1.0")},
        {QStringLiteral("user_id"), defaultsText(QStringLiteral("id"))},
        {QStringLiteral("folder_id"), folderId},
    });
    // The server is told the last component of the path as the file's name, not the whole path.
    form.addFileFromPath(QStringLiteral("fileupload"), path, QFileInfo(path).fileName());
    // The reply's content type is not relied on: the body is read as JSON
    // whatever the server calls it.
    plat::HttpRequestOptions options;
    options.operation = std::make_shared<plat::HttpRequestOperation>();
    options.headers = {{"Connection", "close"}};
    // Captures nothing, so the reply handlers that copy it depend neither on this call nor on the
    // client object.
    auto post = [](const QVariant& outcome) {
        plat::NotificationCenter::defaultCenter().postNotificationName(HideUploadingMsg, outcome);
    };
    // A full address is given because uploads go to spaceBaseURL(), not to the base URL set in the
    // constructor. A reply that arrives is judged by its body, while a failed transfer posts
    // Failed directly, so listeners hear of both.
    postMultipart(
        ServerConstants::spaceBaseURL() + QStringLiteral("/api/disk.uploaddiskfile"), form,
        [post](const plat::HttpResponse& response, const QVariant&) { post(uploadOutcome(response.body)); },
        [post](const plat::HttpResponse&, const plat::HttpError&) { post(Failed); }, options);
}
