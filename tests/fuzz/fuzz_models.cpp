// libFuzzer target: the JSON model readers of the services (community
// sign-in and user information, chat groups and their members, the result
// and service-list entries), fed with whatever JSON the bytes parse to.
// Each reads a model or says why not; nothing crashes.
#include "services/CommunityModel.h"
#include "services/CommunityUserInfo.h"
#include "services/IMClientGroupList.h"
#include "services/IMClientGroupListModel.h"
#include "services/IMClientIndividualInfoModel.h"
#include "services/IMClientMemberList.h"
#include "services/ResultMsg.h"
#include "services/ServiceItem.h"

#include <QJsonDocument>
#include <QLoggingCategory>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("*.warning=false\n*.debug=false\n*.info=false"));
        return true;
    }();
    (void)quiet;
    const QVariant reply =
        QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size))).toVariant();
    QString error;
    CommunityModel::fromJSON(reply);
    if (!CommunityUserInfo::fromJSON(reply, &error) && error.isEmpty())
        std::abort();
    CommunityUserInfoSchool::fromJSON(reply);
    CommunityUserInfoClazz::fromJSON(reply);
    IMClientGroupList::fromJSON(reply);
    IMClientMemberList::fromJSON(reply);
    IMClientGroupListModel::fromJSON(reply);
    IMClientIndividualInfoModel::fromJSON(reply);
    ResultMsg::fromDict(reply.toMap());
    ServiceItem::fromDictionary(reply.toMap());
    return 0;
}
