/*
 * Creates the one client on first use; its constructor points Global's three message lists at new
 * empty lists, replacing earlier ones.
 */
#include "app/base/IMClient.h"

#include "app/base/Global.h"

IMClient& IMClient::sharedClient()
{
    static IMClient* instance = new IMClient();
    return *instance;
}

IMClient::IMClient()
{
    Global& global = Global::shareInstance();
    global.messageList = std::make_shared<QVariantList>();
    global.messageList1 = std::make_shared<QVariantList>();
    global.subscribe = std::make_shared<QVariantList>();
}
