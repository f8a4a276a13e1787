/*
 * Builds, packs and reads plain file messages; the file itself is not in the payload, only its
 * name, remoteUrl and size.
 */
#include "imkit/messages/VYMessageFileNormal.h"

#include "imkit/messages/PayloadFields.h"
#include "imkit/util/VYKitLog.h"

#include <QFileInfo>

VYMessageFileNormal::VYMessageFileNormal()
{
    mType = File;
}

std::shared_ptr<VYMessageFileNormal> VYMessageFileNormal::initWithChatType(qint32 chatType, const QString& toId,
                                                                           const QString& filePath)
{
    auto message = std::make_shared<VYMessageFileNormal>();
    // Qualified because the static function of the same name hides the base's member.
    message->VYMessage::initWithChatType(chatType, toId);
    message->localPath = filePath;
    // QFileInfo gives 0 for a file that does not exist, so a wrong path is not noticed here.
    message->fileSize = QFileInfo(filePath).size();
    return message;
}

bool VYMessageFileNormal::writeTypeFields(QVariantList& array) const
{
    if (remoteUrl.isEmpty()) {
        VYKitLog(QStringLiteral("file message %1 has no uploaded address").arg(msgID));
        return false;
    }
    array.append(QVariant(QVariantList{fileName.toUtf8(), remoteUrl.toUtf8(), fileSize}));
    return true;
}

bool VYMessageFileNormal::readTypeFields(const QVariantList& array)
{
    using namespace PayloadFields;
    const QVariantList fields = array.value(6).toList();
    // The size test comes before the indexing, so a short or missing list is refused; members are
    // set only after all three elements pass.
    if (!isArray(array.value(6)) || fields.size() < 3 || !isRaw(fields[0]) || !isRaw(fields[1]))
        return false;
    const auto size = integer(fields[2]);
    if (!size)
        return false;
    fileName = text(fields[0]);
    remoteUrl = text(fields[1]);
    fileSize = *size;
    return true;
}
