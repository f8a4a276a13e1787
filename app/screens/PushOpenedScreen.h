#pragma once

namespace plat {
class ViewController;
}

// The launch-from-push flags as the screens that a pushed notice opens (the
// class feed, the task list, the news history) see them. The routing opens
// such a screen alone in a stack presented for it, so closing it takes that
// stack away and clears both flags; opened any other way it goes back in the
// stack it was pushed onto. How it was shown decides, not the flags: a flag
// can still be "1" while the user opened the screen from its tab.
class PushOpenedScreen {
public:
    // Whether KEY_LAUNCH_FROM_PUSH or KEY_LAUNCH_FROM_PUSH_APPNOTRUNNING is "1".
    static bool flagsSet();
    // Whether the screen is the first of a stack that was presented for it
    // (the way the push routing opens it), rather than pushed onto another.
    static bool presentedAlone(const plat::ViewController* screen);
    // Dismisses the stack presented for the screen (animated) and sets both
    // flags to "0".
    static void dismissAndClearFlags(plat::ViewController* screen);
};
