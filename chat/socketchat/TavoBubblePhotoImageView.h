#pragma once

#include "platform/ui/View.h"

#include <QImage>
#include <QPixmap>
#include <QString>

// The picture of a photo, video or location bubble, cut to the bubble's
// shape. It shows the given picture and, when a thumbnail address is given,
// the picture from that address once it has arrived.
class TavoBubblePhotoImageView : public plat::View {
    Q_OBJECT
public:
    explicit TavoBubblePhotoImageView(QWidget* parent = nullptr);
    ~TavoBubblePhotoImageView() override;

    void configureMessagePhoto(const QImage& photo, const QString& thumbnailUrl, const QString& originPhotoUrl,
                               qint64 bubbleMessageType);

    QPixmap messagePhoto() const { return photo_; }
    QString thumbnailUrl() const { return thumbnailUrl_; }
    QString originPhotoUrl() const { return originPhotoUrl_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void cancelDownload();

    QPixmap photo_;
    QString thumbnailUrl_;
    QString originPhotoUrl_;
    bool received_ = false;
    quint64 download_ = 0;
};
