// The net-disk requests of the community client.
#include "services/CommunityClient.h"

#include "services/ServicesLog.h"

#include "app/base/ServerConstants.h"

#include "platform/foundation/Values.h"

#include <QBuffer>

namespace {

// Wraps a caller's completion for the two requests that give appYunItem lists. Any dictionary in
// "netdisklist" becomes an item without a check that could refuse it, and other entries are
// skipped. A reply without that array gives an empty list and no error.
ServiceHttpClient::Completion appYunCompletion(CommunityClient::NetDiskCompletion completion)
{
    return [completion](const QVariant& reply, const std::optional<plat::HttpError>& error) {
        if (!completion)
            return;
        if (error) {
            completion(std::nullopt, error);
            return;
        }
        qCInfo(lcServices).noquote() << "responseObject=" + plat::description(reply);
        QList<appYunItem> items;
        const QVariant list = plat::valueForKey(reply, QStringLiteral("netdisklist"));
        if (plat::isArray(list)) {
            for (const QVariant& entry : list.toList()) {
                qCInfo(lcServices).noquote() << plat::description(entry);
                if (plat::isDictionary(entry))
                    items.append(appYunItem::fromDictionary(entry.toMap()));
            }
        }
        completion(items, std::nullopt);
    };
}

// The stricter counterpart of appYunCompletion: it reads the same "netdisklist" key, but each
// entry must pass NetDiskItemModel::fromJSON.
ServiceHttpClient::Completion modelCompletion(CommunityClient::NetDiskModelCompletion completion)
{
    return [completion](const QVariant& reply, const std::optional<plat::HttpError>& error) {
        if (!completion)
            return;
        if (error) {
            completion(std::nullopt, error);
            return;
        }
        QList<NetDiskItemModel> items;
        const QVariant list = plat::valueForKey(reply, QStringLiteral("netdisklist"));
        if (plat::isArray(list)) {
            for (const QVariant& entry : list.toList()) {
                // The reason is declared inside the loop, so each log line can only show the one
                // for its own entry. A refused entry is left out and the rest of the list is still
                // delivered.
                QString why;
                if (std::optional<NetDiskItemModel> item = NetDiskItemModel::fromJSON(entry, &why))
                    items.append(*item);
                else
                    qCInfo(lcServices).noquote() << "net-disk entry left out:" << why;
            }
        }
        completion(items, std::nullopt);
    };
}

} // namespace

// The argument is ignored. Command and fields are the same as in getNetDiskList; the differences
// are the terminalURL address and the looser appYunItem reading, so a change to the fields here
// probably belongs there too.
void CommunityClient::getMyNetDiskList(const QString&, NetDiskCompletion completion)
{
    postCommand(
        QStringLiteral("getNetDiskList"),
        {{QStringLiteral("page_size"), QStringLiteral("25")}, {QStringLiteral("start_id"), QStringLiteral("-6")}},
        appYunCompletion(std::move(completion)), ServerConstants::terminalURL());
}

// Starts from start_id 0, where the other three list requests in this file send -6. One call asks
// for 25 entries, and there is no argument for reaching later ones.
void CommunityClient::getappYunList(const QString& userType, NetDiskCompletion completion)
{
    postCommand(QStringLiteral("get_shared_files"),
                {{QStringLiteral("user_type"), userType},
                 {QStringLiteral("page_size"), QStringLiteral("25")},
                 {QStringLiteral("start_id"), QStringLiteral("0")}},
                appYunCompletion(std::move(completion)), ServerConstants::terminalURL());
}

// No address is passed, so postCommand's default applies, unlike in getMyNetDiskList. The argument
// is ignored here as well.
void CommunityClient::getNetDiskList(const QString&, NetDiskModelCompletion completion)
{
    postCommand(
        QStringLiteral("getNetDiskList"),
        {{QStringLiteral("page_size"), QStringLiteral("25")}, {QStringLiteral("start_id"), QStringLiteral("-6")}},
        modelCompletion(std::move(completion)));
}

// The userId chooses whose shared files are listed. Reply handling is that of getNetDiskList,
// including the default address.
void CommunityClient::getotherNetDiskList(const QString& userId, NetDiskModelCompletion completion)
{
    postCommand(QStringLiteral("getOtherSharedFiles"),
                {{QStringLiteral("user_id"), userId},
                 {QStringLiteral("start_id"), QStringLiteral("-6")},
                 {QStringLiteral("page_size"), QStringLiteral("25")}},
                modelCompletion(std::move(completion)));
}

// Sends one picture as a multipart form, outside the postCommand path the list requests take. The
// token travels as a plain form field, and this method neither builds a signature nor calls
// canSign first.
void CommunityClient::uploadFile(const QImage& picture, const QString& fileDesc, const QString& classId,
                                 const QString& filename, Completion completion)
{
    // Without a loaded userInfo_ the user_id field is still sent, as an empty text, so the form
    // has the same five fields either way.
    plat::MultipartForm form = multipartForm({
        {QStringLiteral("access_token"), access_token_},
        {QStringLiteral("v"), QStringLiteral("1.0")},
        {QStringLiteral("file_desc"), fileDesc},
        {QStringLiteral("user_id"), userInfo_ ? userInfo_->id : QString()},
        {QStringLiteral("class_id"), classId},
    });
    // A null picture does not stop the upload: the form is then posted with its text fields and no
    // file part.
    if (!picture.isNull()) {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        // Quality 50 on the 0 to 100 scale trades detail for a smaller upload. The bytes are
        // written through buffer into jpeg, which is complete once save returns. They are JPEG
        // whatever extension filename has.
        picture.save(&buffer, "JPEG", 50);
        form.addFile(QStringLiteral("file"), filename, QStringLiteral("*/*"), jpeg);
    }
    // A client of its own for this request, gone once it has answered.
    auto* client = new ServiceHttpClient(ServerConstants::communityBaseURL());
    plat::HttpRequestOptions options;
    options.operation = std::make_shared<UploadReplyOperation>();
    // Both handlers capture the client pointer because nothing else here keeps it; whichever one
    // runs has to release it.
    client->postMultipart(
        QStringLiteral("api/disk/uploadtonetdisk"), form,
        [client, completion](const plat::HttpResponse&, const QVariant& reply) {
            // With deleteLater the object goes only when control is back in the event loop, so it
            // outlives this handler even if its own code is what called it. This comes before the
            // completion test so that an unset completion does not leak the client.
            client->deleteLater();
            if (completion)
                completion(reply, std::nullopt);
        },
        [client, completion](const plat::HttpResponse&, const plat::HttpError& error) {
            client->deleteLater();
            if (!completion)
                return;
            // A reply that is not JSON hands over neither a reply nor an error.
            if (error.domain == plat::HttpError::JsonDomain)
                completion(QVariant(), std::nullopt);
            else
                completion(QVariant(), error);
        },
        options);
}
