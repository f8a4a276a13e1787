#pragma once

#include "familyschool/ContactGroup.h"

#include "services/ServiceHttpClient.h"

#include <functional>

// The client of the recipient picker: the contact groups of a group kind
// ("getgroupinfo" on the terminal command interface). One block runs on the
// main thread: the groups (a refused request too, with its `result` and
// `desc`), or the transport error.
class ContactClient : public ServiceHttpClient {
    Q_OBJECT
public:
    using Success = std::function<void(const ContactGroup& groups)>;
    // The first value is always nil.
    using Failure = std::function<void(const QVariant& nothing, const plat::HttpError& error)>;

    static ContactClient& sharedClient();

    // Sends the group kind as `type`; `grouptype` and `groupid` go as "0"
    // (the second and third arguments are not sent).
    void getContact(const QString& type, const QString& grouptype, const QString& groupid, Success success,
                    Failure failure);

private:
    ContactClient();
};
