#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TabBarController.h"

// The frame of the signed-in application: five tabs, each a navigation
// stack (messages, contacts, family-school, app centre, personal page). Made
// by the login page after a sign-in, it becomes the window's root when its
// view loads, syncs the contacts, fetches the newest notice id of every
// notice type, opens a waiting pushed notice, stores a group a push
// announced, and brings the login page back when the chat account is used
// elsewhere.
class mainTabbarViewcontroller : public plat::TabBarController {
    Q_OBJECT
public:
    mainTabbarViewcontroller();

    // A push announced a new chat group (the payload is the object).
    void updateNewGroup(const plat::Notification& notification);
    // Selects the app-centre tab.
    void loadmyview();
    void updateMyContacts();
    // The chat account signed in elsewhere: the login page comes back over
    // the tab bar with the reason.
    void loginOut();

protected:
    void viewDidLoad() override;

private:
    void requestNoticeMaxIds();
};
