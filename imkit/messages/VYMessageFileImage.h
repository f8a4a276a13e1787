#pragma once

#include "imkit/messages/VYMessageFile.h"

#include <QImage>
#include <QImageIOHandler>

// A picture: the payload carries the thumbnail's bytes and the address of
// the uploaded picture (fitted into 800 by 800).
class VYMessageFileImage : public VYMessageFile {
public:
    VYMessageFileImage();
    explicit VYMessageFileImage(Unnumbered tag) : VYMessageFile(tag) {}

    // Prepares the thumbnail (320 box) and the picture to upload (800 box).
    static std::shared_ptr<VYMessageFileImage>
    initWithChatType(qint32 chatType, const QString& toId, const QImage& image,
                     QImageIOHandler::Transformations orientation = QImageIOHandler::TransformationNone);
    // The message (its id and time drawn now) without its files yet:
    // generatePhotoSizes() makes them, on any thread.
    static std::shared_ptr<VYMessageFileImage> initWithChatType(qint32 chatType, const QString& toId);

    // Scales and encodes the thumbnail and the picture to upload and writes
    // them to the kit's upload folder; localPath stays empty when that
    // failed, and then no thumbnail is kept either. Work of a tenth of a
    // second for a photo: sent from the main thread, call it elsewhere,
    // while no other thread uses the message.
    void generatePhotoSizes(const QImage& image,
                            QImageIOHandler::Transformations orientation = QImageIOHandler::TransformationNone);

    qint32 height = 0;
    qint32 width = 0;
    qint32 thumbnailHeight = 0;
    qint32 thumbmnailWidth = 0;
    qint64 thumbnailSize = 0;
    QString thumbnailFileName; // in the kit's upload folder
    QString thumbnailPath;
    bool isSendOriginalImage = false;

    std::shared_ptr<VYMessage> copy() const override { return copyOf(*this); }
    bool saveReceivedFiles() override;
    void discardReceivedFiles() override;

    QString className() const override { return QStringLiteral("VYMessageFileImage"); }
    void encodeWithCoder(plat::KeyedCoder& coder) const override;
    void initWithCoder(const plat::KeyedCoder& coder) override;

protected:
    bool writeTypeFields(QVariantList& array) const override;
    bool readTypeFields(const QVariantList& array) override;

private:
    // A received thumbnail not yet written (thumbnailFileName empty until it is).
    QByteArray receivedThumbnail_;
    bool unsaved_ = false;
    bool wroteFile_ = false; // the file at thumbnailPath is this received message's own
};
