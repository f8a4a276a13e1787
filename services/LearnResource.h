#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

// The community API's learning resources. Every field is required: a reply
// that lacks one, or holds a value that does not convert, is not read.
struct LearnResourceItem {
    QString res_type;
    QString res_name;
    int res_id = 0;

    static std::optional<LearnResourceItem> fromJSON(const QVariant& object, QString* error = nullptr);
};

struct LearnResourceListModel {
    QString desc;
    int result = 0; // 1: success
    QList<LearnResourceItem> obj;

    static std::optional<LearnResourceListModel> fromJSON(const QVariant& reply, QString* error = nullptr);
};

struct ResourceObj {
    QString grade;
    QString subject;
    QString res_size;
    QString version;
    QString res_url;
    int id = 0;
    QString res_info;
    int view_count = 0;
    QString res_type;
    int down_count = 0;
    QString remote_download_path;
    int res_id = 0;
    QString res_name;
    QString upload_time;

    static std::optional<ResourceObj> fromJSON(const QVariant& object, QString* error = nullptr);
};

struct ResourceDetailModel {
    int result = 0; // 1: success
    QString desc;
    ResourceObj obj;

    static std::optional<ResourceDetailModel> fromJSON(const QVariant& reply, QString* error = nullptr);
};
