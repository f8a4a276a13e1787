/*
 * Sends the school news commands to the terminal server and turns the replies into plain structs.
 * Each public call gathers its form fields, partly from the user defaults, wraps the caller's
 * block so that it receives a parsed struct, and hands both to post, which does the request. The
 * structs keep nearly all values as the QVariants received, so whoever shows them has to make text
 * of them and deal with nulls.
 */
#include "news/SchoolNewsClinet.h"

#include "app/base/ServerConstants.h"
#include "app/base/ZELKEncrypt.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Values.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcNews)

namespace {

QString defaultsText(const char* key)
{
    return plat::UserDefaults::standard().stringForKey(QString::fromLatin1(key));
}

// The entries under `msglist` (none when it is missing or null); entries
// that are not objects are left out.
template <typename Entry>
QList<Entry> entriesOf(const QVariantMap& dict)
{
    QList<Entry> entries;
    const QVariant list = dict.value(QStringLiteral("msglist"));
    if (!plat::isArray(list))
        return entries;
    // The order of the reply is kept, but the result can be shorter than `msglist`: an object, a
    // null and another object give two entries.
    for (const QVariant& entry : list.toList()) {
        if (plat::isDictionary(entry))
            entries.append(Entry::fromDict(entry.toMap()));
    }
    return entries;
}

} // namespace

SchoolNewsInfo SchoolNewsInfo::fromDict(const QVariantMap& dict)
{
    // The values fill the struct by position, so their order must follow the order of its members.
    // The reply's key is `insert_time`, though the member is spelt with a capital.
    return {dict.value(QStringLiteral("news_id")), dict.value(QStringLiteral("news_name")),
            dict.value(QStringLiteral("insert_time"))};
}

SchoolNewsList SchoolNewsList::fromDict(const QVariantMap& dict)
{
    return {dict.value(QStringLiteral("result")), dict.value(QStringLiteral("desc")), entriesOf<SchoolNewsInfo>(dict)};
}

SchoolNewsDetailInfo SchoolNewsDetailInfo::fromDict(const QVariantMap& dict)
{
    SchoolNewsDetailInfo info;
    // The id alone becomes text here; the other values stay as received, so that a reader can
    // still tell a null from a text.
    info.news_id = plat::description(dict.value(QStringLiteral("news_id")));
    info.news_name = dict.value(QStringLiteral("news_name"));
    info.News_content = dict.value(QStringLiteral("news_content"));
    info.Image_url = dict.value(QStringLiteral("image_url"));
    info.Insert_time = dict.value(QStringLiteral("insert_time"));
    info.User_name = dict.value(QStringLiteral("user_name"));
    return info;
}

SchoolNewsDetail SchoolNewsDetail::fromDict(const QVariantMap& dict)
{
    return {dict.value(QStringLiteral("result")), dict.value(QStringLiteral("desc")),
            entriesOf<SchoolNewsDetailInfo>(dict)};
}

SchoolNewsClinet& SchoolNewsClinet::sharedClient()
{
    // Created on first use and never deleted, so no destructor at exit can end it while something
    // still refers to it.
    static SchoolNewsClinet* const instance = new SchoolNewsClinet;
    return *instance;
}

SchoolNewsClinet::SchoolNewsClinet() : ServiceHttpClient(&ServerConstants::terminalBaseURL) {}

void SchoolNewsClinet::getSchoolNewsList(const QString& newsId, const QString& pageSize,
                                         std::function<void(const SchoolNewsList&)> success, Failure failure)
{
    // Field names are spelt differently in the two commands: `news_id` here, `News_id` in the
    // detail request.
    const plat::FormFields fields{
        {QStringLiteral("commandtype"), QStringLiteral("getschoolnewslist")},
        {QStringLiteral("Clazz_id"), defaultsText("classid")},
        {QStringLiteral("User_id"), defaultsText("id")},
        {QStringLiteral("news_id"), newsId},
        {QStringLiteral("page_size"), pageSize},
        {QStringLiteral("origin"), QString::fromLatin1(kFixedOrigin)},
        {QStringLiteral("extend"), ZELKEncrypt::extendDES(defaultsText("accessToken"))},
    };
    // A missing block is passed on as null and not wrapped. A lambda around an empty function
    // would itself count as present, pass the test in post, and then throw std::bad_function_call
    // when the reply came.
    post(fields,
         success ? std::function<void(const QVariantMap&)>(
             [success](const QVariantMap& reply) { success(SchoolNewsList::fromDict(reply)); })
                 : nullptr,
         std::move(failure));
}

void SchoolNewsClinet::getSchoolNewsDetail(const QString& newsId, std::function<void(const SchoolNewsDetail&)> success,
                                           Failure failure)
{
    // Unlike the list command, this one sends neither class nor page size; the item's id says what
    // is wanted.
    const plat::FormFields fields{
        {QStringLiteral("commandtype"), QStringLiteral("getschoolnewsinfo")},
        {QStringLiteral("User_id"), defaultsText("id")},
        {QStringLiteral("News_id"), newsId},
        {QStringLiteral("origin"), QString::fromLatin1(kFixedOrigin)},
        {QStringLiteral("extend"), ZELKEncrypt::extendDES(defaultsText("accessToken"))},
    };
    post(fields,
         success ? std::function<void(const QVariantMap&)>(
             [success](const QVariantMap& reply) { success(SchoolNewsDetail::fromDict(reply)); })
                 : nullptr,
         std::move(failure));
}

void SchoolNewsClinet::post(const plat::FormFields& fields, std::function<void(const QVariantMap&)> success,
                            Failure failure)
{
    // Both lambdas hold copies of the caller's blocks, so these are still there when the answer
    // comes after this function has returned.
    postJSON(
        QString::fromLatin1(kTerminalPath), fields,
        [success](const QVariant& reply) {
            // Without a success block the reply is dropped here, neither logged nor parsed.
            if (!success)
                return;
            // For a reply that is, say, an array, the caller still gets its struct, with an
            // invalid `result` and an empty list. The detail page then reports a failure, because
            // that result does not read "1".
            qCInfo(lcNews).noquote() << "school news reply:" << plat::description(reply);
            // A reply that is no object reads as one without any key.
            success(plat::isDictionary(reply) ? reply.toMap() : QVariantMap());
        },
        [failure](const plat::HttpError& error) {
            if (failure)
                failure(error);
        });
}
