#pragma once

#include <QString>
#include <QStringList>

// The person a contact card shows.
class TavoContact {
public:
    QString contactName;
    QString contactUserId; // the user id as the group list gives it (no "1023_")
    QString contactRegion;
    QString contactIntroduction;
    QStringList contactMyAlbums;
};
