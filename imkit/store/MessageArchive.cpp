/*
 * Turns a message into keyed archive bytes and back, with a registered factory for each kind
 * making the object that is filled on reading. Both directions register the kinds first, so
 * callers need no set-up step.
 */
#include "imkit/store/MessageArchive.h"

#include "imkit/messages/VYMessageCMD.h"
#include "imkit/messages/VYMessageFileImage.h"
#include "imkit/messages/VYMessageFileNormal.h"
#include "imkit/messages/VYMessageText.h"
#include "imkit/messages/VYMessageVoice.h"
#include "platform/foundation/KeyedArchiver.h"

namespace {

template <typename Kind>
void registerKind(const QString& name)
{
    // Objects read back take every field from the archive: no id is drawn.
    plat::KeyedArchiver::registerClass(name, [] { return std::make_unique<Kind>(VYMessage::Unnumbered{}); });
}

void registerKinds()
{
    // A function-local static is initialised once, even when several threads arrive together;
    // later calls find the work done.
    [[maybe_unused]] static const bool registered = [] {
        // These strings are the keys for finding a factory, so they must keep matching the class
        // names in archives already stored.
        registerKind<VYMessageText>(QStringLiteral("VYMessageText"));
        registerKind<VYMessageVoice>(QStringLiteral("VYMessageVoice"));
        registerKind<VYMessageFileImage>(QStringLiteral("VYMessageFileImage"));
        registerKind<VYMessageFileNormal>(QStringLiteral("VYMessageFileNormal"));
        registerKind<VYMessageCMD>(QStringLiteral("VYMessageCMD"));
        return true;
    }();
}

} // namespace

namespace MessageArchive {

QByteArray archive(const VYMessage& message)
{
    registerKinds();
    return plat::KeyedArchiver::archivedDataWithRootObject(message);
}

VYMessagePtr unarchive(const QByteArray& data)
{
    registerKinds();
    return VYMessagePtr(plat::KeyedUnarchiver::unarchiveObjectWithData<VYMessage>(data));
}

} // namespace MessageArchive
