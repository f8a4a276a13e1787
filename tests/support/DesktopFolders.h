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
        for (int i = 0; i < kCount; ++i) {
            had_[i] = qEnvironmentVariableIsSet(kVariables[i]);
            old_[i] = qgetenv(kVariables[i]);
        }
        const char* const folders[] = {"/share", "/system-share", "/config", "/system-config"};
        for (int i = 0; i < 4; ++i)
            qputenv(kVariables[i], (home + folders[i]).toUtf8());
        ready_ = QDir().mkpath(home + "/share/applications") && QDir().mkpath(home + "/system-share")
                 && QFile::link("/usr/share/mime", home + "/system-share/mime");
    }
    // Puts back what the process had.
    ~DesktopFolders()
    {
        for (int i = 0; i < kCount; ++i) {
            if (had_[i])
                qputenv(kVariables[i], old_[i]);
            else
                qunsetenv(kVariables[i]);
        }
    }
    DesktopFolders(const DesktopFolders&) = delete;
    DesktopFolders& operator=(const DesktopFolders&) = delete;

    bool ready() const { return ready_; }

private:
    static constexpr const char* kVariables[] = {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS",
                                                 "XDG_CURRENT_DESKTOP"};
    static constexpr int kCount = 5;
    bool had_[kCount] = {};
    QByteArray old_[kCount];
    bool ready_ = false;
};

} // namespace testsupport
