#pragma once

#include <QtGlobal>

// The newest notice ids that the terminal server reported, kept in user
// defaults under the notice code's decimal text ("1011").
class NewNotiUtil {
public:
    // The newest id of the code; 0 when none was reported.
    static qint64 maxIdWith(int code);
};
