#include "app/base/Global.h"

#include "platform/foundation/AppFolders.h"

Global& Global::shareInstance()
{
    // Made once, on first use, from whichever thread asks first. The picks
    // come from the home's user's contacts: another home starts with nothing
    // picked. The message lists are the chat client's, made once with it.
    static Global* const instance = [] {
        auto* made = new Global;
        plat::AppFolders::whenHomeMoves([made] {
            made->idArray.reset();
            made->NameArray.reset();
            made->BoolTotal = false;
            made->CCCCCAAAA = false;
            made->creatView.clear();
        });
        return made;
    }();
    return *instance;
}
