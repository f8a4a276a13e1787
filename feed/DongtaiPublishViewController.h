#pragma once

#include "voice/PlayerManager.h"
#include "voice/RecorderManager.h"

#include "platform/ui/ImagePickerController.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

#include <QImage>
#include <QPointer>

class audioPlayButton;
namespace plat {
class Button;
class ImageView;
class Label;
class ProgressHUD;
class View;
} // namespace plat

// Writes one item of the class feed: up to 140 characters, up to three
// pictures and one recorded voice clip. Each picture and the clip upload as
// soon as they are chosen; Send publishes the text with the attachment ids
// that came back, closes the screen and posts reloadDynamicList. A send
// tapped while an upload is on its way says "正在上传…" and goes when the
// uploads are in; an upload that fails meanwhile calls it off.
class DongtaiPublishViewController : public plat::ViewController,
                                     public plat::TextViewDelegate,
                                     public plat::ImagePickerControllerDelegate,
                                     public RecordingDelegate,
                                     public PlayingDelegate {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 140;
    // How often a recorder that cannot start is tried again.
    static constexpr int kMaxRecordingRetries = 5;
    static inline const QString kReloadDynamicList = QStringLiteral("reloadDynamicList");

    DongtaiPublishViewController();
    ~DongtaiPublishViewController() override;

    void onBack();
    void onSend();
    void onAddImage();
    void onDelImage(int slot);
    void onRecording();
    void onFinish();
    void onCancel();
    void onPlayVoice();
    void onDelVoice();
    void saveKeyBoard();
    void dismissKeyBoard();
    void uploadimage();

    // The picture ids as a send carries them: the non-zero ids, joined by ",".
    QString imageIdText() const;
    QString context() const { return context_; }
    int imageid(int slot) const { return imageids_[slot - 1]; }
    QString audioidlist() const { return audioidlist_; }
    QString currentSpxFile() const { return currentSpxFile_; }
    double currentInterval() const { return currentInterval_; }
    bool isRecording() const { return isRecording_; }
    int uploadsRunning() const { return uploadsRunning_; }

    // RecordingDelegate
    void recordingFinishedWithFileName(const QString& path, double seconds) override;
    void recordingTimeout(const QString& path) override;
    void recordingStopped() override;
    void recordingFailed(const QString& message) override;
    void levelMeterChanged(float level) override;
    // PlayingDelegate
    void playingStoped() override;
    // plat::TextViewDelegate
    bool shouldChangeTextInRange(plat::TextView* textView, const plat::Range& range,
                                 const QString& replacementText) override;
    void textViewDidChange(plat::TextView* textView) override;
    void textViewDidBeginEditing(plat::TextView* textView) override;
    void textViewDidEndEditing(plat::TextView* textView) override;
    // plat::ImagePickerControllerDelegate
    void didFinishPickingMediaWithInfo(plat::ImagePickerController* picker, const QVariantMap& info) override;
    void imagePickerControllerDidCancel(plat::ImagePickerController* picker) override;

    // The level picture's name for a peak level from 0 to 1.
    static QString levelImageName(float level);

    plat::TextView* textView = nullptr;
    plat::Label* labelPlaceholder = nullptr;
    plat::Label* txtCountLabel = nullptr;
    // The text view's accessory bar; the keyboard shows it over the window.
    QPointer<plat::View> keyboardBar;
    plat::Button* keyboardCancel = nullptr;
    plat::Button* keyboardDone = nullptr;
    plat::ImageView* innerBorder[3] = {};
    plat::Button* addImageButton[3] = {};
    plat::Button* deleteImageButton[3] = {};
    plat::Button* recordButton = nullptr;
    plat::Button* deleteVoiceButton = nullptr;
    plat::ImageView* imageView = nullptr;
    plat::Button* sendButton = nullptr;
    QPointer<audioPlayButton> voiceButton;
    QPointer<plat::ProgressHUD> HUD;
    QPointer<plat::ProgressHUD> uphud;

protected:
    void viewDidLoad() override;

private:
    void choosePictureSource(int index);
    void setSlot(int slot, const QImage& picture);
    void emptySlot(int slot);
    int lastFilledSlot() const;
    void pictureUploadEnded(int slot, bool accepted, int fileId, const QString& desc, bool transport);
    void startVoiceUpload();
    void acceptClip(const QString& path, double seconds);
    void retryRecording();
    void showMessage(const QString& text);
    void updateCounter();
    void uploadEnded();
    QWidget* stackView();
    plat::ImageView* newLevelPicture();

    QString context_;
    int imageids_[3] = {0, 0, 0};
    QImage slotPictures_[3];
    QString audioidlist_;
    QString videoidlist_;
    QImage chooseImage_;
    QString currentSpxFile_;
    double currentInterval_ = 0;
    bool isRecording_ = false;
    int recordingRetries_ = 0;
    int uploadsRunning_ = 0;
    // Counts clips, so the late id of a removed clip is recognised and dropped.
    quint64 clipNumber_ = 0;
    bool sending_ = false;
    // Send was tapped while attachments were on their way: the item goes
    // once they are in.
    bool sendWhenUploaded_ = false;
    QPointer<plat::ProgressHUD> waitHUD_;
    QRect recordButtonHome_;
};
