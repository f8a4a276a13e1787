#pragma once

#include <QString>

// One remembered login of the login page's pick list. A null text is unset.
class SUser {
public:
    QString uid;          // the row's uid as decimal text; unset before the row is stored
    QString name;         // the login name as typed
    QString description1; // the remembered password as the login page hands it over
};
