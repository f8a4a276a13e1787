#include "ShellOperations.h"

#include "ContactSync.h"
#include "PushRouting.h"
#include "globinfo.h"

void ShellOperations::install()
{
    globinfo::setShellOperations(&ContactSync::saveContacts, &PushRouting::launchFromPushInfo);
}
