#pragma once

#include "services/ADTIMGroup.h"
#include "services/IMClientGroupListModel.h"

#include <functional>

// What the group screens change in the app's stores when groups come, go
// or lose their messages. Main thread only.
class GroupRewrite {
public:
    // Rewrites every group the reply lists, with its members (the reply's
    // code is not looked at). Groups it does not list keep their rows.
    static void rewrite(const IMClientGroupListModel& reply);

    // Asks the server for all groups and rewrites them. `done` runs once on
    // the main thread: true when the reply mapped and was stored, false for
    // a transport failure or a reply that does not map (nothing changed).
    static void refresh(std::function<void(bool stored)> done);

    // The group's messages go: its conversation in the messaging kit and its
    // stored chat rows.
    static void deleteMessagesOf(const ADTIMGroup& group);

    // The group goes from the phone: its messages, its row and its members,
    // so nothing opened later (a push, a chat, a contact list) shows it.
    static void forgetGroup(const ADTIMGroup& group);
};
