#include "imkit/messages/VYMessageCMD.h"

#include "imkit/messages/PayloadFields.h"

VYMessageCMD::VYMessageCMD()
{
    mType = Command;
}

bool VYMessageCMD::writeTypeFields(QVariantList& array) const
{
    array[array.size() - 2] = action.toUtf8(); // the slot before the time
    return true;
}

bool VYMessageCMD::readTypeFields(const QVariantList& array)
{
    // Peers have put the action either after the time or in the text slot.
    const QVariant& after = array.value(6);
    const QVariant& slot = array[4];
    if (PayloadFields::isRaw(after))
        action = PayloadFields::text(after);
    else if (PayloadFields::isRaw(slot))
        action = PayloadFields::text(slot);
    else
        return false;
    return true;
}

void VYMessageCMD::encodeWithCoder(plat::KeyedCoder& coder) const
{
    VYMessage::encodeWithCoder(coder);
    coder.encodeObject(action, QStringLiteral("KEY_1"));
}

void VYMessageCMD::initWithCoder(const plat::KeyedCoder& coder)
{
    VYMessage::initWithCoder(coder);
    action = coder.decodeStringForKey(QStringLiteral("KEY_1"));
}
