#pragma once

#include <QString>

#include <functional>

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

    // Moves the home (and every folder under it) for the rest of the process,
    // then runs the hooks given to whenHomeMoves, in the order given.
    static void setHome(const QString& path);
    // For process-wide objects that keep something of the home open or read
    // (stores, remembered values): `hook` runs on setHome's thread each time
    // the home moves to another folder, and makes the object follow it. The
    // app's home does not move while it runs; a test process moves it for
    // every test.
    static void whenHomeMoves(std::function<void()> hook);

private:
    static QString ensured(const QString& path);
};

} // namespace plat
