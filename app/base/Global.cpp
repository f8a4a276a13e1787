#include "app/base/Global.h"

#include "platform/foundation/AppFolders.h"

Global& Global::shareInstance()
{
    // Made once, on first use, from whichever thread asks first. What it
    // holds is picked from the home's user's contacts: another home starts
    // with nothing picked.
    static Global* const instance = [] {
        auto* made = new Global;
        plat::AppFolders::whenHomeMoves([made] { *made = Global(); });
        return made;
    }();
    return *instance;
}
