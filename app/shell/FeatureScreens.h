#pragma once

// Registers in the screen directory the screens that folders built below
// their own open: the chat screen, a person's feed and shared files, and the
// family-school tab's album and net-disk tiles. Safe to call more than once.
class FeatureScreens {
public:
    static void install();
};
