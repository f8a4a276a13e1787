#pragma once

// Registers in the screen directory the screens that folders built below
// their own open: the chat screen, a person's feed and shared files. Safe to
// call more than once.
class FeatureScreens {
public:
    static void install();
};
