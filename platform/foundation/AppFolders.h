#pragma once

#include <QString>

namespace plat {

// The app's home and its standard folders, laid out as on the phone:
// <home>/Documents, <home>/Library (with Preferences and Caches), <home>/tmp.
// The home is the user's data folder unless VARI_ZIDU_HOME names another;
// tests give every test a fresh one through setHome(). The home is its
// user's alone (0700), and so is everything the process writes once the home
// was first asked for (files 0600).
class AppFolders {
public:
    static QString home();
    static QString documents();
    static QString library();
    static QString preferences();
    static QString caches();
    static QString temporary();
    // The Documents folder's path alone, without making sure it exists: for
    // a caller that asks very often and notices a missing folder itself.
    static QString documentsPath();

    // Moves the home (and every folder under it) for the rest of the process.
    static void setHome(const QString& path);

private:
    static QString ensured(const QString& path);
};

} // namespace plat
