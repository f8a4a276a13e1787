/*
 * Derives the bar height from one version comparison, in which 7 itself already counts as new.
 */
#include "app/screens/SystemVersion.h"

#include "app/screens/FAUtil.h"

bool SystemVersion::isNewSystem()
{
    return FAUtil::systemVersion() >= 7;
}

int SystemVersion::topBarHeight()
{
    return isNewSystem() ? 64 : 44;
}
