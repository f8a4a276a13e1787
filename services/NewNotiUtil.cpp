/*
 * Looks up the newest reported notice id for a code in user defaults.
 */
#include "services/NewNotiUtil.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Values.h"

#include <QString>

qint64 NewNotiUtil::maxIdWith(int code)
{
    return plat::longLongValue(plat::UserDefaults::standard().objectForKey(QString::number(code)));
}
