#pragma once

#include "services/ServiceHttpClient.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>

// One school news item of a class's list.
struct SchoolNewsInfo {
    QVariant news_id;
    QVariant news_name;
    QVariant Insert_time;

    static SchoolNewsInfo fromDict(const QVariantMap& dict);
};

// The list reply: `result` and `desc` as received, the items of `msglist`.
struct SchoolNewsList {
    QVariant result;
    QVariant desc;
    QList<SchoolNewsInfo> list;

    static SchoolNewsList fromDict(const QVariantMap& dict);
};

// One school news item in full.
struct SchoolNewsDetailInfo {
    QString news_id; // the key's "%@" text
    QVariant news_name;
    QVariant News_content;
    QVariant Image_url;
    QVariant Insert_time;
    QVariant User_name;

    static SchoolNewsDetailInfo fromDict(const QVariantMap& dict);
};

struct SchoolNewsDetail {
    QVariant result;
    QVariant desc;
    QList<SchoolNewsDetailInfo> list;

    static SchoolNewsDetail fromDict(const QVariantMap& dict);
};

// The school-news commands of the terminal server. The class, the user and
// the token come from the user defaults `classid`, `id` and `accessToken`
// at the time of the call. Each block runs at most once, on the main thread.
class SchoolNewsClinet : public ServiceHttpClient {
    Q_OBJECT
public:
    static SchoolNewsClinet& sharedClient();

    using Failure = std::function<void(const plat::HttpError& error)>;
    // A class's school news ("getschoolnewslist"), from `newsId` on.
    void getSchoolNewsList(const QString& newsId, const QString& pageSize,
                           std::function<void(const SchoolNewsList&)> success, Failure failure);
    // One item in full ("getschoolnewsinfo").
    void getSchoolNewsDetail(const QString& newsId, std::function<void(const SchoolNewsDetail&)> success,
                             Failure failure);

private:
    SchoolNewsClinet();
    void post(const plat::FormFields& fields, std::function<void(const QVariantMap&)> success, Failure failure);
};
