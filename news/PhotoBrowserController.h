#pragma once

#include "platform/ui/ActionSheet.h"
#include "platform/ui/ViewController.h"

#include <QImage>
#include <QString>

namespace plat {
class Button;
class Label;
class LongPressGestureRecognizer;
class RemoteImageView;
class View;
} // namespace plat

// One picture from a web address over the whole screen, fitted to it, under
// the app's coloured bar with a back button and a title. A long press on the
// picture, once it has arrived, offers to save it to the photo album.
class PhotoBrowserController : public plat::ViewController, public plat::ActionSheetDelegate {
    Q_OBJECT
public:
    PhotoBrowserController();

    QString urlString;
    QString subTitle;

    plat::RemoteImageView* imageView() const { return imageView_; }
    void setImageView(plat::RemoteImageView* imageView) { imageView_ = imageView; }
    plat::View* topBar() const { return topBar_; }
    plat::Button* backButton() const { return backButton_; }
    plat::Label* titleLabel() const { return titleLabel_; }

    // The long press on the picture: offers to save it, at the press's start.
    void saveImageToPhone(plat::LongPressGestureRecognizer* recognizer);
    void clickedButtonAtIndex(plat::ActionSheet* actionSheet, int buttonIndex) override;
    // The photo album's report of a save (an empty error when it worked).
    void didFinishSavingWithError(const QImage& image, const QString& error);
    // Dismissed when it (or a stack holding it) was presented, else popped.
    void onBack();

protected:
    void viewDidLoad() override;

private:
    plat::RemoteImageView* imageView_ = nullptr;
    plat::View* topBar_ = nullptr;
    plat::Button* backButton_ = nullptr;
    plat::Label* titleLabel_ = nullptr;
};
