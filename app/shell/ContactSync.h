#pragma once

struct IMClientGroupList;

// Copies the signed-in user's chat groups and their members from the
// terminal server into the app's store, tells the conversation list which
// groups there are (UPDATE_CONTACTS_COMPLETE) and then starts the chat
// sign-in. Main thread only.
class ContactSync {
public:
    // Asks for all groups and returns at once; the store changes when the
    // reply arrives. A transport failure or a reply that does not map changes
    // nothing.
    static void saveContacts();

    // Replaces the stored row of the group and all its member rows with the
    // ones of the reply. Member rows are keyed by the group's `id`, the key
    // the store's readers look them up by.
    static void storeGroup(const IMClientGroupList& group);
};
