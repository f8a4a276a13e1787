#pragma once

#include "services/ADTIMContacter.h"
#include "services/ADTIMGroup.h"

#include <QList>

struct IMClientGroupList;

// The one conversion of a group entry of a group-list reply into the app's
// stored rows: the group row and one member row per member. The contact
// sync, the new-group notice and the chat sign-in's receive path all store
// groups through it.
class GroupRows {
public:
    static ADTIMGroup groupOf(const IMClientGroupList& group);
    // In reply order. Member rows are keyed by the group's `id`, the key the
    // store's readers look them up by.
    static QList<ADTIMContacter> membersOf(const IMClientGroupList& group);

    // Replaces the stored row of the group and all its member rows with the
    // ones of the entry, with no other statement of the store in between.
    static void storeGroup(const IMClientGroupList& group);
};
