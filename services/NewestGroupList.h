#pragma once

#include "services/IMClientGroupListModel.h"

#include <QString>

#include <functional>

// The one way the app asks for all its groups to store them: the contact
// sync at sign-in and on each return to the app, and the group screens
// after a group is created or dissolved. Their requests travel on their own
// connections, so an earlier one may be answered after a later one; only
// the answer to the newest request, whoever asked it, is stored, so an older
// list never brings back a dissolved group, an old name, or hides a group
// joined meanwhile. Main thread only.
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
    // their rows); then `done` runs once on the main thread.
    static void fetch(std::function<void(const Answer&)> done);
};
