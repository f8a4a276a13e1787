#pragma once

#include "services/ADTChatMessage.h"

#include <QString>

#include <functional>

namespace plat {
class ViewController;
}

// The screens a screen opens although they live in a folder built above its
// own: the family-school tab's tiles open the albums, the class feed and the
// net disk, which stand on the chat screens, which open family-school
// notices; the conversation list opens the chat, a person's feed and shared
// files, and its menu the feed's publish screen and an album upload; an
// open chat brings back the login page. Each is a typed function
// that the shell fills at start-up (app/shell/FeatureScreens), so a caller
// and the shell cannot disagree on a name or an argument.
class ScreenEntries {
public:
    struct Makers {
        // The chat of a conversation's row (its chat id, other side, chat
        // type, other side's name and stored id).
        std::function<plat::ViewController*(const ADTChatMessage& row)> chat;
        // The class feed as that user sees it: myType "0" the class's feed,
        // "1" that user's own posts.
        std::function<plat::ViewController*(const QString& userImId, const QString& myType)> feed;
        // The class albums.
        std::function<plat::ViewController*()> albums;
        // The net disk's own tab of files.
        std::function<plat::ViewController*()> netDisk;
        // The files that user shares.
        std::function<plat::ViewController*(const QString& userId)> sharedFiles;
        // The login page.
        std::function<plat::ViewController*()> loginPage;
        // The class feed's publish screen.
        std::function<plat::ViewController*()> publishFeed;
        // Asks over `over` for a picture (camera or photo library), then
        // opens its upload into a class album the user chooses.
        std::function<void(plat::ViewController* over)> uploadToChosenAlbum;
    };

    // The functions in use, filled by the shell (a test may set its own).
    static Makers& makers();

    // A new screen from the matching function, or nullptr (logged) while
    // that function is not filled.
    static plat::ViewController* chat(const ADTChatMessage& row);
    static plat::ViewController* feed(const QString& userImId, const QString& myType);
    static plat::ViewController* albums();
    static plat::ViewController* netDisk();
    static plat::ViewController* sharedFiles(const QString& userId);
    static plat::ViewController* loginPage();
    static plat::ViewController* publishFeed();
    // Does nothing (logged) while that function is not filled.
    static void uploadToChosenAlbum(plat::ViewController* over);
};
