#include "imkit/messages/VYMessageVoice.h"

#include "imkit/messages/PayloadFields.h"
#include "imkit/util/SorelUtil.h"
#include "imkit/util/VYKitLog.h"

#include <QFile>

VYMessageVoice::VYMessageVoice()
{
    mType = Voice;
    isPlayed = false;
}

std::shared_ptr<VYMessageVoice> VYMessageVoice::initWithChatType(qint32 chatType, const QString& toId,
                                                                 const QString& name, qint32 seconds)
{
    auto message = std::make_shared<VYMessageVoice>();
    message->VYMessage::initWithChatType(chatType, toId);
    message->fileName = name;
    message->path = SorelUtil::voicePathFromFileName(name);
    message->duration = seconds;
    message->isPlayed = true;
    return message;
}

bool VYMessageVoice::writeTypeFields(QVariantList& array) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        VYKitLog(QStringLiteral("voice file %1 cannot be read: %2").arg(path, file.errorString()));
        return false;
    }
    array.append(QVariant(QVariantList{duration, file.readAll()}));
    return true;
}

bool VYMessageVoice::readTypeFields(const QVariantList& array)
{
    using namespace PayloadFields;
    const QVariantList fields = array.value(6).toList();
    if (!isArray(array.value(6)) || fields.size() < 2 || !isRaw(fields[1]))
        return false;
    const auto seconds = integer(fields[0]);
    if (!seconds)
        return false;
    duration = static_cast<qint32>(*seconds);
    fileName = SorelUtil::filenameFromVoiceData(fields[1].toByteArray());
    path = fileName.isEmpty() ? QString() : SorelUtil::fullPath(fileName);
    return true;
}

void VYMessageVoice::encodeWithCoder(plat::KeyedCoder& coder) const
{
    VYMessage::encodeWithCoder(coder);
    coder.encodeObject(fileName, QStringLiteral("KEY_1"));
    coder.encodeInt64(duration, QStringLiteral("KEY_2"));
    coder.encodeObject(path, QStringLiteral("KEY_3"));
    coder.encodeBool(isPlayed, QStringLiteral("KEY_4"));
}

void VYMessageVoice::initWithCoder(const plat::KeyedCoder& coder)
{
    VYMessage::initWithCoder(coder);
    fileName = coder.decodeStringForKey(QStringLiteral("KEY_1"));
    duration = coder.decodeIntForKey(QStringLiteral("KEY_2"));
    path = coder.decodeStringForKey(QStringLiteral("KEY_3"));
    isPlayed = coder.decodeBoolForKey(QStringLiteral("KEY_4"));
}
