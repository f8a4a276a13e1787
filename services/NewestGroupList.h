#pragma once

#include "services/IMClientGroupListModel.h"

#include <QString>

#include <functional>

// The one way the app asks for its groups to store them: all of them (the
// contact sync at sign-in and on each return to the app, the group screens
// after a group is created or dissolved) or one (a message of a group the
// phone does not know, the new-group notice). Their requests travel on
// their own connections, so an earlier one may be answered after a later
// one. A group is stored only from the newest request that covers it: a
// list only when no later list was asked, and none of its groups that a
// later one-group fetch asked for; a one-group fetch only when no later
// list, nor a later fetch of that group, was asked. So an older answer
// never brings back a dissolved group or an old name, nor hides a group
// joined meanwhile, and a one-group fetch never drops a list on its way.
// Main thread only.
class NewestGroupList {
public:
    struct Answer {
        enum Kind {
            Stored,     // the newest request's list; every group it lists is stored
            Superseded, // a later request was sent: nothing changed
            Unmapped,   // the reply does not map: nothing changed
            Failed,     // the transport failed: nothing changed
        };
        Kind kind = Failed;
        // What was stored (Stored), or what came for a request a later one
        // followed (Superseded, when the reply maps): not stored, yet the
        // asker may still act on its code.
        IMClientGroupListModel list;
        bool listCame = false;
        QString error; // what failed (Failed only)
    };

    // Asks for all groups and returns at once. When the reply is the newest
    // request's and maps, its groups are stored (groups it does not list keep
    // their rows; a group a later one-group fetch asked for waits for that
    // answer); then `done` runs once on the main thread.
    static void fetch(std::function<void(const Answer&)> done);

    // Asks for the group `groupId` (its plain id) and returns at once. When
    // the reply maps and lists it with its members, it is stored unless a
    // later request covers it (Superseded then; Unmapped when the reply
    // does not map or lists no members). Then `done`, if any, runs once on
    // the main thread; its list is the reply's.
    static void fetchGroup(const QString& groupId, std::function<void(const Answer&)> done = nullptr);
};
