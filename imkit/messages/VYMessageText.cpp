/*
 * Builds, packs, reads and archives text messages, whose text fills a slot among the base elements
 * instead of an appended one.
 */
#include "imkit/messages/VYMessageText.h"

#include "imkit/messages/PayloadFields.h"

VYMessageText::VYMessageText()
{
    mType = Text;
}

std::shared_ptr<VYMessageText> VYMessageText::initWithChatType(qint32 chatType, const QString& toId,
                                                               const QString& text)
{
    auto message = std::make_shared<VYMessageText>();
    message->VYMessage::initWithChatType(chatType, toId);
    message->messageText = text;
    return message;
}

bool VYMessageText::writeTypeFields(QVariantList& array) const
{
    // Counted from the end: with the version in front and the time last at index 6, the size is 7
    // and the text goes to 5. The receiver has removed the version and so reads index 4.
    array[array.size() - 2] = messageText.toUtf8(); // the slot before the time
    return true;
}

bool VYMessageText::readTypeFields(const QVariantList& array)
{
    // Indexed without a bounds check: the caller must pass at least five elements.
    const QVariant& slot = array[4];
    if (!PayloadFields::isRaw(slot))
        return false;
    messageText = PayloadFields::text(slot);
    return true;
}

void VYMessageText::encodeWithCoder(plat::KeyedCoder& coder) const
{
    VYMessage::encodeWithCoder(coder);
    coder.encodeObject(messageText, QStringLiteral("KEY_1"));
}

void VYMessageText::initWithCoder(const plat::KeyedCoder& coder)
{
    VYMessage::initWithCoder(coder);
    messageText = coder.decodeStringForKey(QStringLiteral("KEY_1"));
}
