/*
 * Gives access to the one shared holder of the emoji tables, created on first use.
 */
#include "chat/InputContentInChatViewManger.h"

InputContentInChatViewManger& InputContentInChatViewManger::sharedInstance()
{
    static InputContentInChatViewManger manager;
    return manager;
}
