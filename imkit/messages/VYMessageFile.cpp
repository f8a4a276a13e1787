/*
 * Archives the four fields the two file kinds share, on top of the base message's keys.
 */
#include "imkit/messages/VYMessageFile.h"

void VYMessageFile::encodeWithCoder(plat::KeyedCoder& coder) const
{
    VYMessage::encodeWithCoder(coder);
    // KEY_1 to KEY_4 are taken here, so a derived kind must use other numbers in the same archive,
    // as VYMessageFileImage does.
    coder.encodeObject(fileName, QStringLiteral("KEY_1"));
    coder.encodeObject(remoteUrl, QStringLiteral("KEY_2"));
    coder.encodeObject(localPath, QStringLiteral("KEY_3"));
    coder.encodeInt64(fileSize, QStringLiteral("KEY_4"));
}

void VYMessageFile::initWithCoder(const plat::KeyedCoder& coder)
{
    VYMessage::initWithCoder(coder);
    fileName = coder.decodeStringForKey(QStringLiteral("KEY_1"));
    remoteUrl = coder.decodeStringForKey(QStringLiteral("KEY_2"));
    localPath = coder.decodeStringForKey(QStringLiteral("KEY_3"));
    fileSize = coder.decodeInt64ForKey(QStringLiteral("KEY_4"));
}
