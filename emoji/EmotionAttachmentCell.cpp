/*
 * Measures and draws a face picture as an attachment in text. The size is loaded on first need and
 * cached until the file wrapper changes, while drawing asks for the picture by name each time.
 */
#include "emoji/EmotionAttachmentCell.h"

#include "emoji/ChatLog.h"

#include "platform/ui/Image.h"

EmotionAttachmentCell::EmotionAttachmentCell()
{
    qCInfo(lcChat, "EmotionAttachmentCell init");
}

EmotionAttachmentCell::EmotionAttachmentCell(const FileWrapperObject& fileWrapperObject)
    : fileWrapperObject_(fileWrapperObject)
{
}

void EmotionAttachmentCell::setFileWrapperObject(const FileWrapperObject& object)
{
    fileWrapperObject_ = object;
    // Without this reset the next measurement would return the former picture's size.
    loaded_ = false;
}

void EmotionAttachmentCell::loadPicture()
{
    if (loaded_)
        return;
    // Set before the lookup, so a missing picture is recorded as size zero and not searched for
    // again at each measurement.
    loaded_ = true;
    const QPixmap picture = plat::Image::named(fileWrapperObject_.fileName);
    pictureSize_ = picture.isNull() ? QSizeF(0, 0) : QSizeF(plat::Image::pointSize(picture));
    imgRect_ = QRectF(QPointF(0, 0), pictureSize_);
}

QSizeF EmotionAttachmentCell::attachmentSize()
{
    loadPicture();
    return pictureSize_;
}

void EmotionAttachmentCell::attachmentDrawInRect(QPainter& painter, const QRectF& rect)
{
    // Fills imgRect() even when the cell is drawn before it was ever measured.
    loadPicture();
    cellRect_ = rect;
    plat::Image::drawNamed(painter, fileWrapperObject_.fileName, rect);
}
