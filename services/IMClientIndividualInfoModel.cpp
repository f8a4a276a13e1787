/*
 * Reads a personal-information reply into a flat model through JSONModelReader, which collects the
 * first problem for finish() to report. Absent texts stay empty, but an optional key holding an
 * object or a list still fails the model.
 */
#include "services/IMClientIndividualInfoModel.h"

#include "services/JSONModelReader.h"

std::optional<IMClientIndividualInfoModel> IMClientIndividualInfoModel::fromJSON(const QVariant& reply, QString* error)
{
    JSONModelReader in(reply);
    IMClientIndividualInfoModel m;
    m.desc = in.text(QStringLiteral("desc"), JSONModelReader::Optional);
    m.remark = in.text(QStringLiteral("remark"), JSONModelReader::Optional);
    // The value is stored without being judged, so a reply that reports a failure also gives a
    // model and the caller has to check it.
    m.result = in.int32(QStringLiteral("result"), JSONModelReader::Required);
    m.username = in.text(QStringLiteral("username"), JSONModelReader::Optional);
    m.diskinfo = in.text(QStringLiteral("diskinfo"), JSONModelReader::Optional);
    m.name = in.text(QStringLiteral("name"), JSONModelReader::Optional);
    m.nickname = in.text(QStringLiteral("nickname"), JSONModelReader::Optional);
    m.useravatar = in.text(QStringLiteral("useravatar"), JSONModelReader::Optional);
    m.url = in.text(QStringLiteral("url"), JSONModelReader::Optional);
    m.userbg = in.text(QStringLiteral("userbg"), JSONModelReader::Optional);
    m.dn = in.text(QStringLiteral("dn"), JSONModelReader::Optional);
    return in.finish(m, error);
}
