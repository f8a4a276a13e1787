#include "im/IMServerManager.h"

IMServerManager& IMServerManager::sharedInstance()
{
    static IMServerManager manager;
    return manager;
}
