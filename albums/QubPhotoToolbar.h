/*
 * Declares a bar that follows an index into a list of shared photos and leaves opening the
 * comments to a callback its owner sets.
 */
#pragma once

#include "QubPhoto.h"

#include "platform/ui/View.h"

#include <QList>

#include <functional>

namespace plat {
class Button;
class Label;
} // namespace plat

// The browser's bottom bar: page number, caption, save and comment buttons.
class QubPhotoToolbar : public plat::View {
    Q_OBJECT
public:
    explicit QubPhotoToolbar(const QRect& frame, QWidget* parent = nullptr);

    QList<QubPhotoPtr> photos() const { return photos_; }
    void setPhotos(const QList<QubPhotoPtr>& photos);
    quint64 currentPhotoIndex() const { return currentPhotoIndex_; }
    // Counts from 0. Call it again after setPhotos or when the photo's picture changes, to refresh
    // the bar.
    void setCurrentPhotoIndex(quint64 index);

    // Receives the current index when the comment button is tapped; while it is empty, a tap does
    // nothing.
    std::function<void(quint64 index)> openCommentBlock;

    plat::Label* indexLabel() const { return indexLabel_; }
    plat::Label* captionLabel() const { return captionLabel_; }
    plat::Button* saveButton() const { return saveButton_; }
    plat::Button* commentButton() const { return commentButton_; }

private:
    void saveImage();

    QList<QubPhotoPtr> photos_;
    quint64 currentPhotoIndex_ = 0;
    // Null until a list of more than one photo is set.
    plat::Label* indexLabel_ = nullptr;
    plat::Label* captionLabel_ = nullptr;
    plat::Button* saveButton_ = nullptr;
    plat::Button* commentButton_ = nullptr;
};
