// The community-side feed and mood calls of CommunityClient.
#include "services/CommunityClient.h"

#include "services/NSDictionary_NSURL.h"
#include "services/ServicesLog.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Values.h"

namespace {

// Each base string in this file carries this value as v. The callers hand signedFields only the
// fields of their own call beside that base.
const QString kV = QStringLiteral("1.0");
// The app id of the mood-comment calls and the one their signature names.
const QString kMoodAppId = QStringLiteral("6237");
const QString kMoodSignedAppId = QStringLiteral("9002");

// Reads a reply array element by element. An element the model refuses is logged and left out, so
// one bad entry does not cost the caller the others. A reply that is no array gives an empty list,
// which cannot be told from an empty array.
template <typename Model>
QList<Model> modelsOf(const QVariant& reply)
{
    QList<Model> models;
    if (!plat::isArray(reply))
        return models;
    for (const QVariant& element : reply.toList()) {
        QString error;
        if (std::optional<Model> model = Model::fromJSON(element, &error))
            models.append(std::move(*model));
        else
            qCInfo(lcServices).noquote() << "feed entry skipped:" << error;
    }
    return models;
}

} // namespace

// There is no completion here: the reply and a failed request both end in the log, and the caller
// learns nothing of either.
void CommunityClient::fetchMoodList(const QString& page)
{
    const QString loginName = plat::UserDefaults::standard().stringForKey(QStringLiteral("login_name"));
    // The empty handler drops the error, so a refusal to sign ends the call without a message from
    // this method.
    if (!canSign(false, [](const plat::HttpError&) {}))
        return;
    // The login name fills user_id in both the base string and the fields, so without one no
    // request is made.
    if (loginName.isEmpty()) {
        qCWarning(lcServices) << "mood list refused: no login name";
        return;
    }
    // With token T, page 1 and login name bob the signed text is
    // v=1.0access-token=Tpage=1user_id=bob.
    const QString base = QStringLiteral("v=%1access-token=%2page=%3user_id=%4").arg(kV, access_token_, page, loginName);
    postJSON(
        QStringLiteral("api/mood.gets"),
        signedFields(base, {{QStringLiteral("page"), page}, {QStringLiteral("user_id"), loginName}}),
        [](const QVariant& reply) { qCInfo(lcServices).noquote() << "result =" << plat::description(reply); },
        [](const plat::HttpError& error) {
            qCInfo(lcServices).noquote() << "mood list failed:" << error.code << error.description;
        });
}

// Shared by the friend and class feeds, which differ only in path. The type goes to the server,
// while feedType is never sent and only filters the entries that come back. A page can therefore
// hold fewer entries than count asked for. Completion must be set, as it is called without a test.
void CommunityClient::fetchDynamic(const QString& path, const QString& type, int feedType, const QString& page,
                                   const QString& count, FeedCompletion completion)
{
    if (!canSign(false, [completion](const plat::HttpError& error) { completion(std::nullopt, error); }))
        return;
    const QString base =
        QStringLiteral("v=%1access-token=%2type=%3page=%4count=%5").arg(kV, access_token_, type, page, count);
    const plat::FormFields fields = signedFields(
        base, {{QStringLiteral("type"), type}, {QStringLiteral("page"), page}, {QStringLiteral("count"), count}});
    // The query is in the path and the same fields are handed to the GET
    // again, so every parameter travels twice; servers read either.
    getJSON(
        path + QLatin1Char('?') + NSDictionary_NSURL::getAsQueryParams(fields), fields,
        [completion, feedType](const QVariant& reply) {
            // The list returned by modelsOf lives until the loop ends, so its entries can be taken
            // by reference and moved out instead of copied.
            QList<FDModel> taken;
            for (FDModel& model : modelsOf<FDModel>(reply)) {
                // A feedType of 0 keeps every entry. With feedType 3, entries of types 3, 5 and 3
                // leave two, in the order the server sent them.
                if (feedType == 0 || model.feed_type == feedType)
                    taken.append(std::move(model));
            }
            // When nothing is left the caller gets neither a list nor an error. An empty feed, a
            // page whose entries were all filtered out and a reply that is no array look the same
            // to it.
            if (taken.isEmpty())
                completion(std::nullopt, std::nullopt);
            else
                completion(taken, std::nullopt);
        },
        [completion](const plat::HttpError& error) {
            // A cancelled request never reaches completion, so a caller must not rely on it to end
            // a waiting state after cancelling.
            if (!error.isCancelled())
                completion(std::nullopt, error);
        });
}

void CommunityClient::fetchFriendDynamicWithType(const QString& type, int feedType, const QString& page,
                                                 const QString& count, FeedCompletion completion)
{
    fetchDynamic(QStringLiteral("api/friend.getDyncamic"), type, feedType, page, count, std::move(completion));
}

void CommunityClient::fetchClassDynamicWithType(const QString& type, int feedType, const QString& page,
                                                const QString& count, FeedCompletion completion)
{
    fetchDynamic(QStringLiteral("api/class.getDyncamic"), type, feedType, page, count, std::move(completion));
}

// The content goes into the signed text exactly as it goes into the field. Any trimming or other
// change has to happen before both, or the signature would cover a different text from the one
// sent.
void CommunityClient::addMood(const QString& content, Completion completion)
{
    if (!canSign(false, [completion](const plat::HttpError& error) { completion(QVariant(), error); }))
        return;
    const QString base = QStringLiteral("v=%1access-token=%2content=%3").arg(kV, access_token_, content);
    postSigned(QStringLiteral("api/mood.add"), signedFields(base, {{QStringLiteral("content"), content}}),
               std::move(completion));
}

void CommunityClient::addComment(const QString& moodId, const QString& content, const QString& uid,
                                 Completion completion)
{
    if (!canSign(false, [completion](const plat::HttpError& error) { completion(QVariant(), error); }))
        return;
    // This base has its own order, with uid first and the token last, and spells the token
    // access_token where the other bases in this file write access-token. Keep both when changing
    // it, since the signature depends on each character.
    const QString base = QStringLiteral("uid=%1content=%2id=%3v=%4appid=%5access_token=%6")
                             .arg(uid, content, moodId, kV, kMoodSignedAppId, access_token_);
    postSigned(QStringLiteral("api/mood.addComment"),
               signedFields(base, {{QStringLiteral("uid"), uid},
                                   {QStringLiteral("content"), content},
                                   {QStringLiteral("id"), moodId},
                                   {QStringLiteral("appid"), kMoodAppId}}),
               std::move(completion));
}

// The first argument is not used; photoId alone names what the comment belongs to. The request
// goes through getSigned, unlike addComment, which posts.
void CommunityClient::addCommentWithPhoto(const QString&, const QString& content, const QString& uid,
                                          const QString& photoId, Completion completion)
{
    if (!canSign(false, [completion](const plat::HttpError& error) { completion(QVariant(), error); }))
        return;
    const QString base =
        QStringLiteral("v=%1access-token=%2uid=%3content=%4photo_id=%5").arg(kV, access_token_, uid, content, photoId);
    getSigned(QStringLiteral("api/photo.addComment"),
              signedFields(base, {{QStringLiteral("uid"), uid},
                                  {QStringLiteral("content"), content},
                                  {QStringLiteral("photo_id"), photoId}}),
              std::move(completion));
}

// Only page 1 is ever asked for, and the 1 is written both in the base string and in the fields,
// so paging would have to change the two together.
void CommunityClient::getMoodComment(const QString& moodId, MoodCommentsCompletion completion)
{
    if (!canSign(false, [completion](const plat::HttpError& error) { completion(std::nullopt, error); }))
        return;
    const QString base =
        QStringLiteral("v=%1access-token=%2id=%3appid=%4page=1").arg(kV, access_token_, moodId, kMoodSignedAppId);
    getSigned(QStringLiteral("api/mood.getcomments"),
              signedFields(base, {{QStringLiteral("id"), moodId},
                                  {QStringLiteral("appid"), kMoodAppId},
                                  {QStringLiteral("page"), QStringLiteral("1")}}),
              [completion](const QVariant& reply, const std::optional<plat::HttpError>& error) {
                  if (error) {
                      completion(std::nullopt, error);
                      return;
                  }
                  // Unlike fetchDynamic, this hands over an empty list as a list, so a mood
                  // without readable comments still counts as a success.
                  completion(modelsOf<MoodCommentModel>(reply), std::nullopt);
              });
}
