/*
 * Reads the whole group-list reply; one unreadable group or member anywhere in it rejects the
 * entire reply, while an empty list still gives a model.
 */
#include "services/IMClientGroupListModel.h"

#include "services/JSONModelReader.h"

std::optional<IMClientGroupListModel> IMClientGroupListModel::fromJSON(const QVariant& reply, QString* error)
{
    JSONModelReader in(reply);
    IMClientGroupListModel model;
    model.value = in.text(QStringLiteral("value"), JSONModelReader::Required);
    model.code = in.text(QStringLiteral("code"), JSONModelReader::Required);
    model.list = in.list<IMClientGroupList>(QStringLiteral("list"), JSONModelReader::Required);
    return in.finish(model, error);
}
