#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/TextAttachment.h"

#include <QRectF>
#include <QString>

// Names the bundle picture of a face: its face code, and where it lies.
struct FileWrapperObject {
    QString fileName;
    QString filePath;
};

// A face picture inside an editor's text: the picture named by the face code,
// at its own size, on the baseline.
class EmotionAttachmentCell : public plat::TextAttachment {
public:
    EmotionAttachmentCell();
    explicit EmotionAttachmentCell(const FileWrapperObject& fileWrapperObject);

    const FileWrapperObject& fileWrapperObject() const { return fileWrapperObject_; }
    void setFileWrapperObject(const FileWrapperObject& object);

    // The picture's size; zero without a picture.
    QSizeF attachmentSize() override;
    // Keeps the rectangle (cellRect) and draws the picture into it.
    void attachmentDrawInRect(QPainter& painter, const QRectF& rect) override;
    QPointF cellBaselineOffset() override { return {}; }

    QRectF cellRect() const { return cellRect_; }
    QRectF imgRect() const { return imgRect_; }
    // Where the cell is in its editor's text.
    plat::Range range() const { return range_; }
    void setRange(const plat::Range& range) { range_ = range; }

private:
    void loadPicture();

    FileWrapperObject fileWrapperObject_;
    bool loaded_ = false;
    QSizeF pictureSize_;
    QRectF cellRect_;
    QRectF imgRect_;
    plat::Range range_;
};
