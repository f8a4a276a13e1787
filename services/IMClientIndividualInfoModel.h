#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// The reply of the terminal command "getIndividualInfo": one user's personal
// information. Only `result` is required.
struct IMClientIndividualInfoModel {
    QString desc;
    QString remark;
    int result = 0; // 1: success
    QString username;
    QString diskinfo;
    QString name;
    QString nickname;
    QString useravatar;
    QString url;
    QString userbg;
    QString dn;

    static std::optional<IMClientIndividualInfoModel> fromJSON(const QVariant& reply, QString* error = nullptr);
};
