#pragma once

// Stand-in of the chat sign-in manager: it only records what it was asked,
// so the shell can be built and tested before the chat subsystem exists.
class IMServerManager {
public:
    static IMServerManager& sharedInstance();

    // Whether the chat connection is up; false until a test sets it.
    bool isImLogined() const { return imLogined_; }
    void setImLogined(bool logined) { imLogined_ = logined; }

    void loginIM() { ++loginCount_; }
    void logoutFromIMServer() { ++logoutCount_; }

    // How often each was called.
    int loginCount() const { return loginCount_; }
    int logoutCount() const { return logoutCount_; }
    // Back to signed out with nothing recorded, for the next test of a run.
    void resetForTesting() { *this = IMServerManager(); }

private:
    IMServerManager() = default;
    bool imLogined_ = false;
    int loginCount_ = 0;
    int logoutCount_ = 0;
};
