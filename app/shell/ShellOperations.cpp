#include "app/shell/ShellOperations.h"

#include "app/shell/ContactSync.h"
#include "app/shell/PushRouting.h"
#include "app/base/globinfo.h"

void ShellOperations::install()
{
    globinfo::setShellOperations(&ContactSync::saveContacts, &PushRouting::launchFromPushInfo);
}
