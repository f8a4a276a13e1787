/*
 * Reads one net-disk entry into a typed record. The values are all read as text, id and file_size
 * included, so a caller that needs numbers converts them.
 */
#include "services/NetDiskItemModel.h"

#include "services/JSONModelReader.h"

std::optional<NetDiskItemModel> NetDiskItemModel::fromJSON(const QVariant& entry, QString* error)
{
    JSONModelReader in(entry, QStringLiteral("NetDiskItemModel"));
    NetDiskItemModel model;
    // A file without a description still reads, whereas an entry without file_url gives no model.
    model.file_desc = in.text(QStringLiteral("file_desc"), JSONModelReader::Optional);
    model.createUserId = in.text(QStringLiteral("createUserId"), JSONModelReader::Required);
    model.id = in.text(QStringLiteral("id"), JSONModelReader::Required);
    model.file_url = in.text(QStringLiteral("file_url"), JSONModelReader::Required);
    model.update_time = in.text(QStringLiteral("update_time"), JSONModelReader::Required);
    model.file_size = in.text(QStringLiteral("file_size"), JSONModelReader::Required);
    model.share = in.text(QStringLiteral("share"), JSONModelReader::Required);
    return in.finish(model, error);
}
