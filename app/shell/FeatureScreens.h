#pragma once

// Fills the typed screen entries (app/screens/ScreenEntries) with the screens
// that folders built below their own open: the chat, the class feed and a
// person's shared files, the family-school tab's album and net-disk tiles,
// and the login page an open chat brings back. Safe to call more than once.
class FeatureScreens {
public:
    static void install();
};
