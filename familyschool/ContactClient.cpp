/*
 * Asks the terminal command interface for contact groups through one shared client and turns the
 * JSON reply into a ContactGroup before handing it on.
 */
#include "ContactClient.h"

#include "app/base/ServerConstants.h"

ContactClient& ContactClient::sharedClient()
{
    // Created on first use and not deleted, so it outlives the screens that call it.
    static ContactClient* client = new ContactClient();
    return *client;
}

ContactClient::ContactClient() : ServiceHttpClient(&ServerConstants::terminalBaseURL) {}

void ContactClient::getContact(const QString& type, const QString&, const QString&, Success success, Failure failure)
{
    const plat::FormFields fields =
        terminalCommand(QStringLiteral("getgroupinfo"), {{QStringLiteral("type"), type},
                                                         {QStringLiteral("grouptype"), QStringLiteral("0")},
                                                         {QStringLiteral("groupid"), QStringLiteral("0")}});
    postJSON(
        QString::fromLatin1(kTerminalPath), fields,
        [success = std::move(success)](const QVariant& reply) {
            // An empty block is skipped, because calling an empty std::function throws; the
            // failure path does likewise.
            if (success)
                success(ContactGroup::fromDict(reply));
        },
        [failure = std::move(failure)](const plat::HttpError& error) {
            if (failure)
                failure(QVariant(), error);
        });
}
