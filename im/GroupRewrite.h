#pragma once

#include "services/ADTIMGroup.h"

#include <functional>

// What the group screens change in the app's stores when groups come, go
// or lose their messages. Main thread only.
class GroupRewrite {
public:
    // Asks the server for all groups and stores them (groups the list does
    // not hold keep their rows). `done` runs once on the main thread: true
    // when the list was stored; false for a transport failure, a reply that
    // does not map, or the reply to a request that a newer group list
    // request (a later refresh's or the contact sync's) followed; none of
    // them changes anything.
    static void refresh(std::function<void(bool stored)> done);

    // The group's messages go: its conversation in the messaging kit and its
    // stored chat rows.
    static void deleteMessagesOf(const ADTIMGroup& group);

    // The group goes from the phone: its messages, its row and its members,
    // so nothing opened later (a push, a chat, a contact list) shows it.
    static void forgetGroup(const ADTIMGroup& group);
};
