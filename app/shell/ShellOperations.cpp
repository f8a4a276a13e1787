/*
 * Hands two shell functions to globinfo as pointers, so callers need no shell header, then
 * registers the screens.
 */
#include "app/shell/ShellOperations.h"

#include "app/base/globinfo.h"
#include "app/shell/ContactSync.h"
#include "app/shell/FeatureScreens.h"
#include "app/shell/PushRouting.h"

void ShellOperations::install()
{
    globinfo::setShellOperations(&ContactSync::saveContacts, &PushRouting::launchFromPushInfo);
    FeatureScreens::install();
}
