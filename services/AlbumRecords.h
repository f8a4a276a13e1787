#pragma once

#include "services/CommunityUserInfo.h"

#include <QString>
#include <QVariant>

#include <optional>

// The album, photo and comment records of the album requests, each read
// from one entry of a reply. fromJSON gives nothing (and the reason in
// *error) when a required key is missing or holds a value of another kind;
// the lists leave such entries out.

// An album of the class list.
struct ClassPhotoGetAlbumsModel {
    int aid = 0;
    QString uid; // the creator's user id
    QString name;
    QString username;
    QString nickname;
    QString userimage;
    QString url; // cover picture; may be empty
    QString create_time;
    int size = 0; // photos in the album
    QString description;

    static std::optional<ClassPhotoGetAlbumsModel> fromJSON(const QVariant& entry, QString* error = nullptr);
};

// An album of the personal list: the same fields.
struct PersonPhotoGetAlbumsModel : ClassPhotoGetAlbumsModel {
    static std::optional<PersonPhotoGetAlbumsModel> fromJSON(const QVariant& entry, QString* error = nullptr);
};

// Where a class photo came from; no reply is read into it.
struct ClassAlbumsPhotoSource {
    QString href;
    QString text;
};

// A photo of a class album.
struct ClassAlbumsPhoto {
    int comment_count = 0;
    QString uid; // the uploader's user id
    QString url_tiny;
    QString caption; // may be empty
    QString aid;
    QString time;
    QString source;
    QString url_head;
    QString url_large;
    QString pid;
    QString username;

    static std::optional<ClassAlbumsPhoto> fromJSON(const QVariant& entry, QString* error = nullptr);
};

struct PersonAlbumsPhotoSource {
    QString href;
    QString text;

    static std::optional<PersonAlbumsPhotoSource> fromJSON(const QVariant& entry, QString* error = nullptr);
};

// A photo of a personal album (every key required).
struct PersonAlbumsPhoto {
    int pid = 0;
    int aid = 0;
    int uid = 0;
    QString caption;
    QString time;
    QString url_tiny;
    QString url_head;
    QString url_large;
    int view_count = 0;
    int comment_count = 0;
    PersonAlbumsPhotoSource source;

    static std::optional<PersonAlbumsPhoto> fromJSON(const QVariant& entry, QString* error = nullptr);
};

// A comment of a class photo, filled key by key from one entry (unknown
// keys are logged and left alone); every entry makes one.
struct PTopicItem {
    QString comment_id;
    QString text;
    QString time;
    QString username;
    QString source;
    QString nickname;
    QString userid;
    QString userimage;
    double totalHeight = 0; // the row's height, set by calculateHeight()

    static PTopicItem fromDictionary(const QVariantMap& entry);
    // The text's height in bold 13 within 220 points, wrapped anywhere,
    // plus room for the name, time and margins.
    void calculateHeight();
};

// A comment of the signed comment list.
struct PhotoCommentModel {
    int comment_id = 0;
    QString time;
    CommunityUserInfo user;
    QString text;
    QString source;

    static std::optional<PhotoCommentModel> fromJSON(const QVariant& entry, QString* error = nullptr);
};
