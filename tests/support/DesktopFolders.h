#pragma once

#include <QDir>
#include <QFile>
#include <QString>

namespace testsupport {

// The desktop's folders of applications and their choices (the XDG data and
// config folders), all under `home` while this lives: no application
// installed on the machine counts, while the machine's kinds of files stay
// known (the same data folders hold them). Applications go in
// `home`/share/applications.
class DesktopFolders {
public:
    explicit DesktopFolders(const QString& home)
    {
        const char* const folders[] = {"/share", "/system-share", "/config", "/system-config"};
        for (int i = 0; i < 4; ++i)
            qputenv(kVariables[i], (home + folders[i]).toUtf8());
        ready_ = QDir().mkpath(home + "/share/applications") && QDir().mkpath(home + "/system-share")
                 && QFile::link("/usr/share/mime", home + "/system-share/mime");
    }
    ~DesktopFolders()
    {
        for (const char* name : kVariables)
            qunsetenv(name);
    }
    DesktopFolders(const DesktopFolders&) = delete;
    DesktopFolders& operator=(const DesktopFolders&) = delete;

    bool ready() const { return ready_; }

private:
    static constexpr const char* kVariables[] = {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS",
                                                 "XDG_CURRENT_DESKTOP"};
    bool ready_ = false;
};

} // namespace testsupport
