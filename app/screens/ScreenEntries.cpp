/*
 * Opens screens through functions that are filled in from outside, so callers need not include the
 * screens' own headers. The entries that return a screen go through the local make() template,
 * which checks the function, logs when it is empty and otherwise forwards the arguments. All of
 * them read the same Makers object, so a function replaced there takes effect at the next call.
 */
#include "app/screens/ScreenEntries.h"

#include "app/base/AppLog.h"

namespace {

template <typename Maker, typename... Args>
plat::ViewController* make(const Maker& maker, const char* name, const Args&... args)
{
    // Calling an empty std::function would throw, so an unfilled entry ends here.
    if (!maker) {
        qCWarning(lcApp) << "no screen filled in for" << name;
        return nullptr;
    }
    return maker(args...);
}

} // namespace

ScreenEntries::Makers& ScreenEntries::makers()
{
    static auto* const instance = new Makers;
    return *instance;
}

plat::ViewController* ScreenEntries::chat(const ADTChatMessage& row)
{
    return make(makers().chat, "chat", row);
}

plat::ViewController* ScreenEntries::feed(const QString& userImId, const QString& myType)
{
    return make(makers().feed, "feed", userImId, myType);
}

plat::ViewController* ScreenEntries::albums()
{
    return make(makers().albums, "albums");
}

plat::ViewController* ScreenEntries::netDisk()
{
    return make(makers().netDisk, "netDisk");
}

plat::ViewController* ScreenEntries::sharedFiles(const QString& userId)
{
    return make(makers().sharedFiles, "sharedFiles", userId);
}

plat::ViewController* ScreenEntries::loginPage()
{
    return make(makers().loginPage, "loginPage");
}

plat::ViewController* ScreenEntries::publishFeed()
{
    return make(makers().publishFeed, "publishFeed");
}

void ScreenEntries::uploadToChosenAlbum(plat::ViewController* over)
{
    // make() hands back a screen and this entry has none to return, so the check is repeated here.
    if (!makers().uploadToChosenAlbum) {
        qCWarning(lcApp) << "no screen filled in for uploadToChosenAlbum";
        return;
    }
    makers().uploadToChosenAlbum(over);
}
