#pragma once

// Puts the shell's contact sync and push routing behind globinfo's
// saveContacts and launchFromPushInfo, which the screens of every subsystem
// call, and registers the screens that lower folders open by name. Safe to
// call more than once.
class ShellOperations {
public:
    static void install();
};
