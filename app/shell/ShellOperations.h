#pragma once

// Puts the shell's contact sync and push routing behind globinfo's
// saveContacts and launchFromPushInfo, which the screens of every subsystem
// call. Safe to call more than once.
class ShellOperations {
public:
    static void install();
};
