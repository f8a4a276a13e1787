#include "app/shell/ShellOperations.h"

#include "app/base/globinfo.h"
#include "app/screens/ScreenDirectory.h"
#include "app/shell/ContactSync.h"
#include "app/shell/FeatureScreens.h"
#include "app/shell/LoginPageViewController.h"
#include "app/shell/PushRouting.h"

void ShellOperations::install()
{
    globinfo::setShellOperations(&ContactSync::saveContacts, &PushRouting::launchFromPushInfo);
    FeatureScreens::install();
    // An open chat goes back to the login page when the account is used elsewhere.
    ScreenDirectory::registerMaker(QStringLiteral("LoginPageViewController"),
                                   [](const QVariantMap&) { return new LoginPageViewController(); });
}
