#pragma once

#include "services/ServiceHttpClient.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>

// The records of the learning-resource and folder-disk replies: texts as
// the reply holds them (a missing key leaves its field empty).
struct StudyResInfo {
    QString res_id;
    QString res_name;
    QString res_type;
    static StudyResInfo fromDict(const QVariantMap& dict);
};

struct StudyResList {
    QString result;
    QString desc;
    QList<StudyResInfo> list; // `reslist`
    static StudyResList fromDict(const QVariantMap& dict);
};

struct StudyResDetail {
    QString result;
    QString desc;
    QString res_id;
    QString res_name;
    QString res_info;
    QString upload_time;
    QString grade;
    QString subject;
    QString version;
    QString view_count;
    QString down_count;
    QString res_type; // never filled from the reply
    QString res_size; // a null value reads as ""
    QString res_url;
    static StudyResDetail fromDict(const QVariantMap& dict);
};

struct NetDiskInfo {
    QString file_id;
    QString file_name;
    QString upload_time;
    QString file_url;
    QString file_size;
    QString info_id; // `id`
    static NetDiskInfo fromDict(const QVariantMap& dict);
};

struct NetDiskList {
    QString result;
    QString desc;
    QList<NetDiskInfo> list; // `obj`
    static NetDiskList fromDict(const QVariantMap& dict);
};

struct NetDiskUploadResult {
    QString result;
    QString desc;
    static NetDiskUploadResult fromDict(const QVariantMap& dict);
};

// The learning-resource and folder-disk client of the community server.
// Requests return at once; one block runs later on the main thread (a block
// not given is skipped). The disk upload tells of its end by the
// notification "hideUploadingMsg" instead.
class StudyResClient : public ServiceHttpClient {
    Q_OBJECT
public:
    template <typename Record>
    using Success = std::function<void(const Record& record)>;
    using Failure = std::function<void(const plat::HttpError& error)>;

    // The notification's name and the objects it carries.
    static inline const QString HideUploadingMsg = QStringLiteral("hideUploadingMsg");
    static inline const QString Succeeded = QStringLiteral("succ");
    static inline const QString Failed = QStringLiteral("failed");

    static StudyResClient& sharedClient();

    void getStudyResList(const QString& typeId, const QString& subjectId, const QString& gradeId,
                         const QString& version, int pageSize, const QString& tag, const QString& keystring,
                         int pageNum, Success<StudyResList> success, Failure failure);
    void getStudyResDetail(const QString& resId, Success<StudyResDetail> success, Failure failure);
    // The files of a disk folder (the token under "access_token_sq").
    void getNetDiskList(const QString& folderId, const QString& fileId, Success<NetDiskList> success, Failure failure);
    // Uploads the file at the path into the folder on the space server.
    void uploadfile(const QString& folderId, const QString& path);

    // What "hideUploadingMsg" carries for an upload's reply (JSON): "succ"
    // when its result is 1, else its `desc` text, and "failed" for a reply
    // that is no JSON object or a refusal without a reason.
    static QVariant uploadOutcome(const QByteArray& reply);

private:
    StudyResClient();
};
