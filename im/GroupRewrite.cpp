/*
 * Passes group refreshes on to NewestGroupList, reducing the kind of answer to stored or not
 * stored, and removes a group's traces from the messaging kit and the database. Forgetting a group
 * starts with the same message deletion that can be asked for alone.
 */
#include "im/GroupRewrite.h"

#include "im/IMServerManager.h"
#include "services/NewestGroupList.h"
#include "services/sqliteADO.h"

#include "im/ImLog.h"

namespace {

constexpr int kGroupChat = 1;

} // namespace

void GroupRewrite::refresh(std::function<void(bool stored)> done)
{
    NewestGroupList::fetch([done](const NewestGroupList::Answer& answer) {
        if (answer.kind == NewestGroupList::Answer::Superseded)
            qCInfo(lcIm, "group refresh: a newer group list was asked; this older one is dropped");
        else if (answer.kind == NewestGroupList::Answer::Unmapped)
            qCInfo(lcIm, "group refresh: the group list reply does not map; nothing changed");
        else if (answer.kind == NewestGroupList::Answer::Failed)
            qCInfo(lcIm, "group refresh failed: %s", qPrintable(answer.error));
        // Outside the chain above, so each kind of answer reaches a caller that gave a callback.
        if (done)
            done(answer.kind == NewestGroupList::Answer::Stored);
    });
}

void GroupRewrite::deleteMessagesOf(const ADTIMGroup& group)
{
    IMServerManager::sharedInstance().deleteCoversation(group.m_strGroupId, kGroupChat);
    sqliteADO::deleteAllMessagesWith(group.m_strGroupId);
}

void GroupRewrite::forgetGroup(const ADTIMGroup& group)
{
    deleteMessagesOf(group);
    sqliteADO::clearGroupTableWithGroupId(group.m_strGroupId);
    // Members are cleared by m_strId, whereas the messages and the group's row go by m_strGroupId.
    sqliteADO::clearContactTableWithGroupId(group.m_strId);
}
