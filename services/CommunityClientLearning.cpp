// The community API's learning-resource requests.
#include "services/CommunityClient.h"
#include "services/ServicesLog.h"

namespace {

// A refusal (`result` other than 1) gives neither a result nor an error; a
// reply the mapper cannot read gives its error.
template <typename Model, typename Result>
ServiceHttpClient::Completion
modelCompletion(std::function<void(const std::optional<Result>&, const std::optional<plat::HttpError>&)> completion,
                std::function<Result(const Model&)> take)
{
    // Completion is called exactly once per reply, with a result, an error, or neither. A caller
    // therefore has to test both arguments: an unset error alone does not mean that a result came.
    return [completion, take](const QVariant& reply, const std::optional<plat::HttpError>& error) {
        if (!completion)
            return;
        if (error) {
            completion(std::nullopt, error);
            return;
        }
        QString problem;
        // The whole reply is read before its result code is looked at. A refusal must therefore
        // still fit Model to count as one; if it does not, the caller gets the parse error
        // instead.
        const std::optional<Model> model = Model::fromJSON(reply, &problem);
        if (!model) {
            qCWarning(lcServices).noquote() << "learning resource reply not read:" << problem;
            completion(std::nullopt, plat::HttpError::jsonParse(problem, QUrl()));
            return;
        }
        if (model->result != 1) {
            completion(std::nullopt, std::nullopt);
            return;
        }
        // Take picks the part of the model the caller wants, and it runs only for a model that was
        // read and whose result is 1.
        completion(take(*model), std::nullopt);
    };
}

} // namespace

void CommunityClient::getResourceList(const QString& keystring, const QString& typeId, const QString& subjectId,
                                      const QString& grade, qint64 tag, ResourceListCompletion completion)
{
    // The lambda holds its own copy of completion, so moving the original into modelCompletion
    // further down does not empty it. When canSign returns false, nothing is sent.
    if (!canSign(false, [completion](const plat::HttpError& e) {
            if (completion)
                completion(std::nullopt, e);
        }))
        return;
    // This is the text that gets signed: name=value pairs run together with no separator. With
    // keystring abc and tag 3 it begins keystring=abcv=1.0last_id=0tag=3. It says access-token
    // where the form field is access_token, and its order is not that of the fields below. Passing
    // all values in one arg call also keeps a %1 inside keystring from being taken for a place
    // marker.
    const QString base = QStringLiteral("keystring=%1v=1.0last_id=0tag=%2subject_id=%3grade=%4access-token=%5type_id=%6"
                                        "version=")
                             .arg(keystring, QString::number(tag), subjectId, grade, access_token_, typeId);
    const plat::FormFields fields{
        {QStringLiteral("keystring"), keystring},  {QStringLiteral("access_token"), access_token_},
        {QStringLiteral("subject_id"), subjectId}, {QStringLiteral("v"), QStringLiteral("1.0")},
        {QStringLiteral("sig"), sig(base)},        {QStringLiteral("last_id"), QStringLiteral("0")},
        {QStringLiteral("type_id"), typeId},       {QStringLiteral("grade"), grade},
        {QStringLiteral("version"), QString()},    {QStringLiteral("tag"), QString::number(tag)},
    };
    postSigned(QStringLiteral("/api/res/getreslist"), fields,
               modelCompletion<LearnResourceListModel, QList<LearnResourceItem>>(
                   std::move(completion), [](const LearnResourceListModel& model) { return model.obj; }));
}

void CommunityClient::getResourceDetail(qint64 resId, ResourceDetailCompletion completion)
{
    if (!canSign(false, [completion](const plat::HttpError& e) {
            if (completion)
                completion(std::nullopt, e);
        }))
        return;
    // For resId 42 and a token T this gives v=1.0access-token=Tres_id=42. The number is converted
    // the same way here and in the res_id field, so the signed and the sent value agree.
    const QString base = QStringLiteral("v=1.0access-token=%1res_id=%2").arg(access_token_, QString::number(resId));
    const plat::FormFields fields{
        {QStringLiteral("access_token"), access_token_},
        {QStringLiteral("v"), QStringLiteral("1.0")},
        {QStringLiteral("sig"), sig(base)},
        {QStringLiteral("res_id"), QString::number(resId)},
    };
    postSigned(QStringLiteral("/api/res/getresinfo"), fields,
               modelCompletion<ResourceDetailModel, ResourceObj>(
                   std::move(completion), [](const ResourceDetailModel& model) { return model.obj; }));
}
