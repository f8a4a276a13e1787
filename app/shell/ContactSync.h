#pragma once

// Copies the signed-in user's chat groups and their members from the
// terminal server into the app's store, tells the conversation list which
// groups there are (UPDATE_CONTACTS_COMPLETE) and then starts the chat
// sign-in. Main thread only.
class ContactSync {
public:
    // Asks for all groups and returns at once; the store changes when the
    // reply arrives. A transport failure or a reply that does not map changes
    // nothing, and neither does the reply to a request that a newer group
    // list request (a later sync's or a group screen's) followed: it stores
    // and announces nothing, yet still signs chat in unless it is in already.
    static void saveContacts();
};
