#pragma once

#include <QString>

// Stand-in until the contacts tab's own lands: the person a contact card shows.
struct TavoContact {
    QString contactName;
    QString contactUserId;
    QString contactIntroduction;
};
