/*
 * Sets up the one shared chat client and runs its two list fetches. The banner pictures are
 * requested by this client itself, while the group list is handed to SpeHttpClicent. Both fetches
 * fold separate success and failure callbacks into one completion with a slot for the result and
 * one for the error.
 */
#include "im/IMClient.h"

#include "im/ImLog.h"

#include "app/base/Global.h"
#include "app/base/ServerConstants.h"
#include "services/SpeHttpClicent.h"

#include "platform/foundation/Values.h"

IMClient& IMClient::sharedClient()
{
    // Allocated once and never deleted, so no destructor runs for it while the app's static
    // objects are torn down.
    static IMClient* instance = new IMClient();
    return *instance;
}

IMClient::IMClient() : ServiceHttpClient(&ServerConstants::chatBaseURL)
{
    setDefaultHeader("Content-Type", "application/x-www-form-urlencoded");
    Global& global = Global::shareInstance();
    // Global lets go of the lists it held before, so entries put there ahead of the first
    // sharedClient() call are no longer found through it.
    global.messageList = std::make_shared<QVariantList>();
    global.messageList1 = std::make_shared<QVariantList>();
    global.subscribe = std::make_shared<QVariantList>();
}

void IMClient::getimagelist(ImagelistBlock completion)
{
    const plat::FormFields fields{
        {QStringLiteral("topic_id"), QStringLiteral("1174517")},
        {QStringLiteral("site_id"), QStringLiteral("1000960")},
        {QStringLiteral("page_size"), QStringLiteral("5")},
        {QStringLiteral("pages"), QStringLiteral("0")},
    };
    // The address is written out in full because this client's own base is the chat server, not
    // the content server.
    postJSON(
        ServerConstants::contentBaseURL() + QStringLiteral("/cms/client/getimagelist/"), fields,
        [completion](const QVariant& reply) {
            qCInfo(lcIm).noquote() << "picture list:" << plat::description(reply);
            QString error;
            const std::optional<Imagelist> list = Imagelist::fromJSON(reply, &error);
            if (!list) {
                qCWarning(lcIm).noquote() << "picture list not read:" << error;
                return;
            }
            if (completion)
                completion(list, std::nullopt);
        },
        [completion](const plat::HttpError& error) {
            if (completion)
                completion(std::nullopt, error);
        });
}

void IMClient::getGroupListWithCompletion(GroupListBlock completion)
{
    SpeHttpClicent::sharedClient().getIMContacts(
        [completion](const std::optional<IMClientGroupListModel>& model) {
            // An unmapped reply also arrives without a model; the invalid QVariant is what tells
            // it from a failed request, which carries a text.
            if (completion)
                completion(model, QVariant());
        },
        [completion](const QVariant&, const plat::HttpError& error) {
            qCInfo(lcIm).noquote() << "group list failed:" << error.description;
            if (completion)
                completion(std::nullopt, error.description);
        });
}
