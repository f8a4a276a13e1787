#include "services/NewestGroupList.h"

#include "app/base/NewestReply.h"
#include "services/GroupRows.h"
#include "services/SpeHttpClicent.h"

namespace {

// Every request of the group list sent so far, by any caller.
NewestReply& listsAsked()
{
    static NewestReply* const asked = new NewestReply;
    return *asked;
}

} // namespace

void NewestGroupList::fetch(std::function<void(const Answer&)> done)
{
    const quint64 ticket = listsAsked().ask();
    auto finish = [done](const Answer& answer) {
        if (done)
            done(answer);
    };
    SpeHttpClicent::sharedClient().getIMContacts(
        [ticket, finish](const std::optional<IMClientGroupListModel>& reply) {
            Answer answer;
            if (!listsAsked().answered(ticket)) {
                answer.kind = Answer::Superseded;
                if (reply) {
                    answer.list = *reply;
                    answer.listCame = true;
                }
            } else if (!reply) {
                answer.kind = Answer::Unmapped;
            } else {
                for (const IMClientGroupList& group : reply->list)
                    GroupRows::storeGroup(group);
                answer.kind = Answer::Stored;
                answer.list = *reply;
                answer.listCame = true;
            }
            finish(answer);
        },
        [ticket, finish](const QVariant&, const plat::HttpError& error) {
            listsAsked().answered(ticket);
            Answer answer;
            answer.kind = Answer::Failed;
            answer.error = error.description;
            finish(answer);
        });
}
