/*
 * Makes, packs, reads and archives picture messages. For sending, generatePhotoSizes writes a
 * thumbnail and an upload picture to disk, and packing is refused until remoteUrl has been filled
 * in. On receipt, readTypeFields holds the thumbnail's bytes in memory and sets unsaved_;
 * saveReceivedFiles then turns them into a file and sets wroteFile_, which is what lets
 * discardReceivedFiles delete it. Packing follows the same state: bytes from memory while
 * unsaved_, from thumbnailPath otherwise.
 */
#include "imkit/messages/VYMessageFileImage.h"

#include "imkit/messages/PayloadFields.h"
#include "imkit/util/SorelUtil.h"
#include "imkit/util/VYKitLog.h"

#include <QFile>

VYMessageFileImage::VYMessageFileImage()
{
    mType = Image;
}

std::shared_ptr<VYMessageFileImage> VYMessageFileImage::initWithChatType(qint32 chatType, const QString& toId,
                                                                         const QImage& image,
                                                                         QImageIOHandler::Transformations orientation)
{
    auto message = initWithChatType(chatType, toId);
    message->generatePhotoSizes(image, orientation);
    return message;
}

std::shared_ptr<VYMessageFileImage> VYMessageFileImage::initWithChatType(qint32 chatType, const QString& toId)
{
    auto message = std::make_shared<VYMessageFileImage>();
    // The qualified name reaches the base's member, which the static overloads here hide;
    // unqualified, this line would call the function it stands in, without end.
    message->VYMessage::initWithChatType(chatType, toId);
    return message;
}

void VYMessageFileImage::generatePhotoSizes(const QImage& image, QImageIOHandler::Transformations orientation)
{
    // Both sizes are made from the full source image. Should only this one fail, the upload
    // picture is still made, but writeTypeFields then finds no thumbnail to open and refuses to
    // pack.
    if (const auto thumbnail = SorelUtil::scaleAndSaveImage(image, QSizeF(320, 320), orientation)) {
        thumbnailPath = thumbnail->localPath;
        thumbnailSize = thumbnail->size;
        thumbmnailWidth = static_cast<qint32>(thumbnail->width);
        thumbnailHeight = static_cast<qint32>(thumbnail->height);
        thumbnailFileName = thumbnail->filename;
    }
    if (const auto upload = SorelUtil::scaleAndSaveImage(image, QSizeF(800, 800), orientation)) {
        localPath = upload->localPath;
        fileSize = upload->size;
        width = static_cast<qint32>(upload->width);
        height = static_cast<qint32>(upload->height);
        fileName = upload->filename;
    } else if (!thumbnailPath.isEmpty()) {
        // Without the picture it stands for, no row names the thumbnail: it
        // would stay in the upload folder for good.
        QFile::remove(thumbnailPath);
        thumbnailPath.clear();
        thumbnailFileName.clear();
        thumbnailSize = 0;
    }
}

bool VYMessageFileImage::writeTypeFields(QVariantList& array) const
{
    if (remoteUrl.isEmpty()) {
        VYKitLog(QStringLiteral("picture message %1 has no uploaded address").arg(msgID));
        return false;
    }
    if (unsaved_) {
        // The seven elements must keep the order readTypeFields indexes: 0 and 1 thumbnail size, 2
        // its bytes, 3 and 4 picture size, 5 address, 6 byte count. The QVariant around the list
        // keeps it one nested element; QList::append given a bare list would add its elements one
        // by one.
        array.append(QVariant(QVariantList{thumbmnailWidth, thumbnailHeight, receivedThumbnail_, width, height,
                                           remoteUrl.toUtf8(), fileSize}));
        return true;
    }
    QFile thumbnail(thumbnailPath);
    if (!thumbnail.open(QIODevice::ReadOnly)) {
        VYKitLog(QStringLiteral("thumbnail %1 cannot be read: %2").arg(thumbnailPath, thumbnail.errorString()));
        return false;
    }
    array.append(QVariant(QVariantList{thumbmnailWidth, thumbnailHeight, thumbnail.readAll(), width, height,
                                       remoteUrl.toUtf8(), fileSize}));
    return true;
}

bool VYMessageFileImage::readTypeFields(const QVariantList& array)
{
    using namespace PayloadFields;
    const QVariantList fields = array.value(6).toList();
    // value(6) is an invalid variant when the array is too short, and its toList() is empty, so
    // the size test refuses it before fields is indexed. Elements beyond the seventh are ignored.
    if (!isArray(array.value(6)) || fields.size() < 7 || !isRaw(fields[2]) || !isRaw(fields[5]))
        return false;
    const auto thumbWidth = integer(fields[0]);
    const auto thumbHeight = integer(fields[1]);
    const auto fullWidth = integer(fields[3]);
    const auto fullHeight = integer(fields[4]);
    const auto size = integer(fields[6]);
    // Every number is checked before the first member is set, so a refused array leaves the
    // message as it was.
    if (!thumbWidth || !thumbHeight || !fullWidth || !fullHeight || !size)
        return false;
    thumbmnailWidth = static_cast<qint32>(*thumbWidth);
    thumbnailHeight = static_cast<qint32>(*thumbHeight);
    receivedThumbnail_ = fields[2].toByteArray();
    unsaved_ = true;
    thumbnailFileName.clear();
    thumbnailPath.clear();
    width = static_cast<qint32>(*fullWidth);
    height = static_cast<qint32>(*fullHeight);
    remoteUrl = text(fields[5]);
    fileSize = *size;
    return true;
}

bool VYMessageFileImage::saveReceivedFiles()
{
    if (!unsaved_)
        return true;
    const QString name = SorelUtil::filenameSaveData(receivedThumbnail_, QStringLiteral(".jpg"));
    // Nothing has changed yet at this point: the bytes and unsaved_ remain, so the save can be
    // tried again.
    if (name.isEmpty())
        return false;
    thumbnailFileName = name;
    thumbnailPath = SorelUtil::getAbsolutePath(name);
    receivedThumbnail_.clear();
    unsaved_ = false;
    wroteFile_ = true;
    return true;
}

void VYMessageFileImage::discardReceivedFiles()
{
    // Messages built here or read from an archive never set wroteFile_, so their thumbnails are
    // not deleted by this call.
    if (!wroteFile_)
        return;
    QFile::remove(thumbnailPath);
    wroteFile_ = false;
}

void VYMessageFileImage::encodeWithCoder(plat::KeyedCoder& coder) const
{
    VYMessageFile::encodeWithCoder(coder);
    // Numbers start at 11 because VYMessageFile has used KEY_1 to KEY_4. The bytes of an unsaved
    // thumbnail are not archived, so saveReceivedFiles must come before this for a received
    // message.
    coder.encodeInt64(height, QStringLiteral("KEY_11"));
    coder.encodeInt64(width, QStringLiteral("KEY_12"));
    coder.encodeInt64(thumbnailHeight, QStringLiteral("KEY_13"));
    coder.encodeInt64(thumbmnailWidth, QStringLiteral("KEY_14"));
    coder.encodeInt64(thumbnailSize, QStringLiteral("KEY_15"));
    coder.encodeObject(thumbnailFileName, QStringLiteral("KEY_16"));
    coder.encodeObject(thumbnailPath, QStringLiteral("KEY_17"));
    coder.encodeBool(isSendOriginalImage, QStringLiteral("KEY_18"));
}

void VYMessageFileImage::initWithCoder(const plat::KeyedCoder& coder)
{
    VYMessageFile::initWithCoder(coder);
    height = coder.decodeIntForKey(QStringLiteral("KEY_11"));
    width = coder.decodeIntForKey(QStringLiteral("KEY_12"));
    thumbnailHeight = coder.decodeIntForKey(QStringLiteral("KEY_13"));
    thumbmnailWidth = coder.decodeIntForKey(QStringLiteral("KEY_14"));
    thumbnailSize = coder.decodeInt64ForKey(QStringLiteral("KEY_15"));
    thumbnailFileName = coder.decodeStringForKey(QStringLiteral("KEY_16"));
    thumbnailPath = coder.decodeStringForKey(QStringLiteral("KEY_17"));
    isSendOriginalImage = coder.decodeBoolForKey(QStringLiteral("KEY_18"));
}
