/*
 * Turns parsed replies about learning resources into typed records. Each fromJSON reads its keys
 * through one JSONModelReader and leaves it to finish to hand back either the filled record or
 * nothing. The two reply models also read nested resources under obj: a list of short items, or
 * one full record.
 */
#include "services/LearnResource.h"

#include "services/JSONModelReader.h"

namespace {
constexpr auto R = JSONModelReader::Required;
}

std::optional<LearnResourceItem> LearnResourceItem::fromJSON(const QVariant& object, QString* error)
{
    JSONModelReader in(object, QStringLiteral("resource"));
    LearnResourceItem item;
    item.res_type = in.text(QStringLiteral("res_type"), R);
    item.res_name = in.text(QStringLiteral("res_name"), R);
    item.res_id = in.int32(QStringLiteral("res_id"), R);
    // The reads above return plain values and are not tested one by one; the outcome is settled
    // here, so a new field has to be read before this call.
    return in.finish(item, error);
}

std::optional<LearnResourceListModel> LearnResourceListModel::fromJSON(const QVariant& reply, QString* error)
{
    JSONModelReader in(reply);
    LearnResourceListModel model;
    model.desc = in.text(QStringLiteral("desc"), R);
    // The code is stored, not judged: a reply with result 0 still reads when its other keys are in
    // order, so the caller has to look at it.
    model.result = in.int32(QStringLiteral("result"), R);
    model.obj = in.list<LearnResourceItem>(QStringLiteral("obj"), R);
    return in.finish(model, error);
}

std::optional<ResourceObj> ResourceObj::fromJSON(const QVariant& object, QString* error)
{
    JSONModelReader in(object, QStringLiteral("resource"));
    ResourceObj obj;
    obj.grade = in.text(QStringLiteral("grade"), R);
    obj.subject = in.text(QStringLiteral("subject"), R);
    // The size stays the text the reply gives; nothing here turns it into a number.
    obj.res_size = in.text(QStringLiteral("res_size"), R);
    obj.version = in.text(QStringLiteral("version"), R);
    obj.res_url = in.text(QStringLiteral("res_url"), R);
    obj.id = in.int32(QStringLiteral("id"), R);
    obj.res_info = in.text(QStringLiteral("res_info"), R);
    obj.view_count = in.int32(QStringLiteral("view_count"), R);
    obj.res_type = in.text(QStringLiteral("res_type"), R);
    obj.down_count = in.int32(QStringLiteral("down_count"), R);
    obj.remote_download_path = in.text(QStringLiteral("remote_download_path"), R);
    obj.res_id = in.int32(QStringLiteral("res_id"), R);
    obj.res_name = in.text(QStringLiteral("res_name"), R);
    obj.upload_time = in.text(QStringLiteral("upload_time"), R);
    return in.finish(obj, error);
}

std::optional<ResourceDetailModel> ResourceDetailModel::fromJSON(const QVariant& reply, QString* error)
{
    JSONModelReader in(reply);
    ResourceDetailModel model;
    model.result = in.int32(QStringLiteral("result"), R);
    model.desc = in.text(QStringLiteral("desc"), R);
    // Since obj is required too, a reply that carries only result and desc gives no model at all.
    model.obj = in.object<ResourceObj>(QStringLiteral("obj"), R);
    return in.finish(model, error);
}
