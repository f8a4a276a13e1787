#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

// The community-side feed: one entry of a friend or class feed with its
// attachments, poster and comments. Each model reads one JSON object key by
// key; a missing required key, or a value of the wrong kind, builds nothing.

struct AttachmentFDModel {
    QString href; // optional
    QString pic_detail;
    QString owner_id;
    QString scr;
    QString media_type;
    qint32 media_id = 0;
    static std::optional<AttachmentFDModel> fromJSON(const QVariant& object, QString* error);
};

struct UserFDModel {
    QString type;
    QString id;
    QString sex;
    QString nickname;
    QString school;
    QString profile_url;
    static std::optional<UserFDModel> fromJSON(const QVariant& object, QString* error);
};

struct CommentUserFDModel {
    QString id;
    QString profile_url;
    QString nickname;
    static std::optional<CommentUserFDModel> fromJSON(const QVariant& object, QString* error);
};

struct CommentFDModel {
    QString comment_id;
    QString time;
    QString text;
    CommentUserFDModel user;
    static std::optional<CommentFDModel> fromJSON(const QVariant& object, QString* error);
};

struct CommentsFDModel {
    qint32 count = 0;
    QList<CommentFDModel> comment;
    static std::optional<CommentsFDModel> fromJSON(const QVariant& object, QString* error);
};

struct FDModel {
    QString href;
    QString source_id;
    QString post_id;
    QString title;
    QList<AttachmentFDModel> attachment; // optional
    QString description;                 // optional
    qint32 feed_type = 0;
    QString prefix;
    QString message;
    UserFDModel user;
    QString update_time;
    CommentsFDModel comments;
    static std::optional<FDModel> fromJSON(const QVariant& object, QString* error);
};

struct MoodCommentModelUser {
    qint32 id = 0;
    QString profile_url;
    QString name;
    static std::optional<MoodCommentModelUser> fromJSON(const QVariant& object, QString* error);
};

// One comment of a mood.
struct MoodCommentModel {
    qint32 comment_id = 0;
    QString text;
    QString time;
    MoodCommentModelUser user;
    static std::optional<MoodCommentModel> fromJSON(const QVariant& object, QString* error);
};
