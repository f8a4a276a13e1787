#pragma once

// Screens lay themselves out for two platform generations split at system
// version 7: from 7 on the status bar lies over the page and a top bar is 64
// high, before it 44.
class SystemVersion {
public:
    // The platform's version read as a number is 7 or more.
    static bool isNewSystem();
    // 64 on the new system, 44 before it.
    static int topBarHeight();
};
