/*
 * Builds, packs, reads and archives voice messages, whose payload holds the whole recording. An
 * outgoing message reads it from path when packed. A received one keeps it in receivedData_ until
 * saveReceivedFiles writes the file and fills fileName and path; unsaved_ and wroteFile_ track
 * which of the two holds.
 */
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
    // The sender's own recording counts as played; a received one keeps the constructor's false.
    message->isPlayed = true;
    return message;
}

bool VYMessageVoice::writeTypeFields(QVariantList& array) const
{
    // Comparing messages and making a copyKey need the packed payload, so a received message must
    // pack before its file exists.
    if (unsaved_) {
        array.append(QVariant(QVariantList{duration, receivedData_}));
        return true;
    }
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
    // Refused before any member changes.
    if (!seconds)
        return false;
    duration = static_cast<qint32>(*seconds);
    receivedData_ = fields[1].toByteArray();
    unsaved_ = true;
    fileName.clear();
    path.clear();
    return true;
}

bool VYMessageVoice::saveReceivedFiles()
{
    if (!unsaved_)
        return true;
    const QString name = SorelUtil::filenameFromVoiceData(receivedData_);
    // The recording stays in memory after a failed write, so a later call can try again.
    if (name.isEmpty())
        return false;
    fileName = name;
    path = SorelUtil::fullPath(name);
    receivedData_.clear();
    unsaved_ = false;
    wroteFile_ = true;
    return true;
}

void VYMessageVoice::discardReceivedFiles()
{
    // Only a file written by saveReceivedFiles is removed, not a recording made here or one named
    // by an archive.
    if (!wroteFile_)
        return;
    QFile::remove(path);
    wroteFile_ = false;
}

void VYMessageVoice::encodeWithCoder(plat::KeyedCoder& coder) const
{
    VYMessage::encodeWithCoder(coder);
    // receivedData_ is not archived, so a received recording must be saved first or the archive
    // names no file.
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
