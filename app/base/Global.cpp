#include "app/base/Global.h"

Global& Global::shareInstance()
{
    // Made once, on first use, from whichever thread asks first.
    static Global* instance = new Global;
    return *instance;
}
