#pragma once

class QWindow;

namespace plat {

// The desktop's workspaces (virtual desktops), as an X11 window manager keeps
// them (EWMH). Elsewhere, and under a window manager without workspaces,
// nothing is done.
class Workspaces {
public:
    // Asks the window manager to move the top-level window to the workspace
    // the user is on, unless it is there or shown on every workspace.
    static void moveToCurrent(QWindow* window);
};

} // namespace plat
