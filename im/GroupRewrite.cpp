#include "im/GroupRewrite.h"

#include "im/IMServerManager.h"
#include "services/GroupRows.h"
#include "services/SpeHttpClicent.h"
#include "services/sqliteADO.h"

#include "im/ImLog.h"

namespace {

constexpr int kGroupChat = 1;

} // namespace

void GroupRewrite::rewrite(const IMClientGroupListModel& reply)
{
    for (const IMClientGroupList& group : reply.list)
        GroupRows::storeGroup(group);
}

void GroupRewrite::refresh(std::function<void(bool stored)> done)
{
    auto finish = std::make_shared<std::function<void(bool)>>(std::move(done));
    SpeHttpClicent::sharedClient().getIMContacts(
        [finish](const std::optional<IMClientGroupListModel>& reply) {
            if (reply)
                rewrite(*reply);
            else
                qCInfo(lcIm, "group refresh: the group list reply does not map; nothing changed");
            if (*finish)
                (*finish)(reply.has_value());
        },
        [finish](const QVariant&, const plat::HttpError& error) {
            qCInfo(lcIm, "group refresh failed: %s", qPrintable(error.description));
            if (*finish)
                (*finish)(false);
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
    sqliteADO::clearContactTableWithGroupId(group.m_strId);
}
