/*
 * Shows the page number, caption and state of one photo out of a list, saves that photo to the
 * album, and passes comment taps on with the current index. setPhotos stores the list and builds
 * the controls, and setCurrentPhotoIndex then fills them, so it has to follow setPhotos for the
 * texts to match the new list. The photo objects are shared with their owner: the save button's
 * state is read from them, and a finished save is recorded in them.
 */
#include "QubPhotoToolbar.h"

#include "app/screens/Glowbox_Add.h"

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/PhotoAlbum.h"

QubPhotoToolbar::QubPhotoToolbar(const QRect& frame, QWidget* parent) : plat::View(frame, parent) {}

// Controls are built once and kept, so a repeated call swaps the list without stacking new labels.
// The page number appears only once a list has two or more photos.
void QubPhotoToolbar::setPhotos(const QList<QubPhotoPtr>& photos)
{
    photos_ = photos;
    setBackgroundColor(plat::Color::withAlpha(plat::Color::black(), 0.3));
    if (photos_.size() > 1 && !indexLabel_) {
        indexLabel_ = new plat::Label(QRect(255, 10, 60, 20), this);
        indexLabel_->setFont(plat::Font::boldSystemFont(20));
        indexLabel_->setTextColor(plat::Color::white());
        indexLabel_->setTextAlignment(Qt::AlignCenter);
        indexLabel_->setBackgroundColor(plat::Color::clear());
    }
    if (!saveButton_) {
        saveButton_ = new plat::Button(QRect(10, 60, 24, 24), this);
        saveButton_->setImage(plat::Image::named(QStringLiteral("save_icon")));
        saveButton_->addTarget([this] { saveImage(); });
        captionLabel_ = new plat::Label(QRect(10, 10, 240, 60), this);
        captionLabel_->setFont(plat::Font::systemFont(14));
        captionLabel_->setTextColor(plat::Color::white());
        captionLabel_->setBackgroundColor(plat::Color::clear());
        captionLabel_->setNumberOfLines(0);
        commentButton_ = new plat::Button(QRect(255, 60, 60, 20), this);
        commentButton_->setBackgroundColor(plat::Color::gray());
        commentButton_->setImage(plat::Image::named(QStringLiteral("opencommentbtn")));
        commentButton_->addTarget([this] {
            if (openCommentBlock)
                openCommentBlock(currentPhotoIndex_);
        });
    }
}

void QubPhotoToolbar::setCurrentPhotoIndex(quint64 index)
{
    // Stored even when out of range; the texts then stay as they were, and saveImage checks the
    // range again itself.
    currentPhotoIndex_ = index;
    if (index >= quint64(photos_.size()))
        return;
    // Indexes count from 0 and the label from 1: index 2 of 5 photos reads "3 / 5".
    if (indexLabel_)
        indexLabel_->setText(QStringLiteral("%1 / %2").arg(index + 1).arg(photos_.size()));
    const QubPhotoPtr& photo = photos_.at(qsizetype(index));
    if (captionLabel_)
        captionLabel_->setText(photo->description1);
    // Saving needs the full picture loaded and no earlier save of this photo. The state is
    // computed only here, so the index has to be set again once a picture arrives.
    if (saveButton_)
        saveButton_->setEnabled(!photo->image.isNull() && !photo->save);
}

void QubPhotoToolbar::saveImage()
{
    if (currentPhotoIndex_ >= quint64(photos_.size()))
        return;
    const QubPhotoPtr photo = photos_.at(qsizetype(currentPhotoIndex_));
    if (photo->image.isNull())
        return;
    QPointer<QubPhotoToolbar> self(this);
    // The picture is converted before the write starts, so clearing photo->image while paging does
    // not affect it. The callback holds the photo itself and can mark it saved even after the
    // toolbar is gone.
    plat::ImageWriteToSavedPhotosAlbum(photo->image.toImage(), [self, photo](const QString& error) {
        if (!error.isEmpty()) {
            Glowbox_Add::showSuccess(QStringLiteral("保存失败"), nullptr);
            return;
        }
        photo->save = true;
        if (self && self->saveButton_)
            self->saveButton_->setEnabled(false);
        Glowbox_Add::showSuccess(QStringLiteral("成功保存到相册"), nullptr);
    });
}
