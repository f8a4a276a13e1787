#include "services/NewestGroupList.h"

#include "services/GroupRows.h"
#include "services/SpeHttpClicent.h"

#include <QHash>

namespace {

// Every request of groups, by any caller, numbered as sent.
struct GroupsAsked {
    quint64 last = 0;
    quint64 newestList = 0;
    // Per plain group id, the newest one-group fetch asked after the newest
    // list (older ones no longer decide anything).
    QHash<QString, quint64> newestFetch;

    quint64 askList()
    {
        newestList = ++last;
        newestFetch.clear();
        return newestList;
    }
    quint64 askGroup(const QString& groupId)
    {
        newestFetch.insert(groupId, ++last);
        return last;
    }
    // Whether the list `ticket` still holds the newest word on `groupId`.
    bool listDecides(quint64 ticket, const QString& groupId) const
    {
        return ticket == newestList && newestFetch.value(groupId, 0) < ticket;
    }
    bool fetchDecides(quint64 ticket, const QString& groupId) const
    {
        return newestList < ticket && newestFetch.value(groupId, 0) == ticket;
    }
};

GroupsAsked& groupsAsked()
{
    static GroupsAsked* const asked = new GroupsAsked;
    return *asked;
}

} // namespace

void NewestGroupList::fetch(std::function<void(const Answer&)> done)
{
    const quint64 ticket = groupsAsked().askList();
    auto finish = [done](const Answer& answer) {
        if (done)
            done(answer);
    };
    SpeHttpClicent::sharedClient().getIMContacts(
        [ticket, finish](const std::optional<IMClientGroupListModel>& reply) {
            Answer answer;
            if (ticket != groupsAsked().newestList) {
                answer.kind = Answer::Superseded;
                if (reply) {
                    answer.list = *reply;
                    answer.listCame = true;
                }
            } else if (!reply) {
                answer.kind = Answer::Unmapped;
            } else {
                for (const IMClientGroupList& group : reply->list) {
                    // A one-group fetch asked after this list has the newer word.
                    if (groupsAsked().listDecides(ticket, group.id))
                        GroupRows::storeGroup(group);
                }
                answer.kind = Answer::Stored;
                answer.list = *reply;
                answer.listCame = true;
            }
            finish(answer);
        },
        [finish](const QVariant&, const plat::HttpError& error) {
            Answer answer;
            answer.kind = Answer::Failed;
            answer.error = error.description;
            finish(answer);
        });
}

void NewestGroupList::fetchGroup(const QString& groupId, std::function<void(const Answer&)> done)
{
    const quint64 ticket = groupsAsked().askGroup(groupId);
    auto finish = [done](const Answer& answer) {
        if (done)
            done(answer);
    };
    SpeHttpClicent::sharedClient().getIMContactsWithGroupId(
        groupId,
        [groupId, ticket, finish](const std::optional<IMClientGroupListModel>& reply) {
            Answer answer;
            if (reply) {
                answer.list = *reply;
                answer.listCame = true;
            }
            if (!reply || reply->list.isEmpty() || reply->list.first().memberlist.isEmpty()) {
                answer.kind = Answer::Unmapped;
            } else if (!groupsAsked().fetchDecides(ticket, groupId)) {
                // A list asked after this fetch, stored or on its way, has
                // the newer word: one that no longer lists the group dropped it.
                answer.kind = Answer::Superseded;
            } else {
                GroupRows::storeGroup(reply->list.first());
                answer.kind = Answer::Stored;
            }
            finish(answer);
        },
        [finish](const QVariant&, const plat::HttpError& error) {
            Answer answer;
            answer.kind = Answer::Failed;
            answer.error = error.description;
            finish(answer);
        });
}
