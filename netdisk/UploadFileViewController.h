#pragma once

#include "platform/ui/ImagePickerController.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

#include "chat/MessageInputView.h"
#include "emoji/FaceBoard.h"

#include <QImage>

#include <functional>

namespace plat {
class Button;
class Label;
class ProgressHUD;
} // namespace plat

// "上传文件": one photo from the library with a description of at most 100
// characters, uploaded to the user's own net disk, shared. "上传成功" and
// the screen goes back; a refusal shows the server's text and keeps both.
class UploadFileViewController : public plat::ViewController,
                                 public plat::TextViewDelegate,
                                 public plat::ImagePickerControllerDelegate,
                                 public EmojiMessageInputViewDelegate,
                                 public FaceBoardDelegate {
    Q_OBJECT
public:
    static constexpr int kMostCharacters = 100;

    UploadFileViewController();
    ~UploadFileViewController() override;

    plat::TextView* textView = nullptr;
    plat::Label* label = nullptr;
    plat::Label* label2 = nullptr;
    plat::Button* chooseButton = nullptr;
    plat::Button* sendBarButton = nullptr;
    EmojiMessageInputView* inputView = nullptr;
    FaceBoard* faceBoard = nullptr;
    int inputViewType = 0;
    QImage image;
    QString filename;
    // The picked picture's file where the picker could give the picture only
    // shrunk (a photo too large to decode whole): that file is sent, whole.
    QString wholeImageFile;

    // Kept for the opener; the upload goes to the user's own disk whatever
    // they are.
    void setClassId(qint64 classId) { classId_ = classId; }
    void setUploadBlock(std::function<void()> block) { uploadBlock_ = std::move(block); }

    void onSend();
    // What the upload sends: the picture as a PNG, or its own file's bytes
    // where the picture came shrunk (empty when that file is gone since).
    QByteArray pictureToSend() const;
    void onUpload();
    void onBack();
    void hidekey();
    bool isUploading() const { return uploading_; }

    bool shouldChangeTextInRange(plat::TextView* textView, const plat::Range& range,
                                 const QString& replacementText) override;
    void textViewDidChange(plat::TextView* textView) override;

    void didFinishPickingMediaWithInfo(plat::ImagePickerController* picker, const QVariantMap& info) override;
    void imagePickerControllerDidCancel(plat::ImagePickerController* picker) override;

    void emojiMessageInputViewSend(EmojiMessageInputView* bar, const QString& text) override;

    // The display name of a picture from its library address: the text
    // after the first "id=" up to the last "&ext=", unescaped, then ".jpg";
    // empty when the address holds neither.
    static QString displayName(const QString& referenceUrl);

protected:
    void viewDidLoad() override;

private:
    void showMsg(const QString& text);
    void keyboardWillShow(const QVariantMap& info);
    void keyboardWillHide();
    void placeInputView(int raise);

    qint64 classId_ = 0;
    std::function<void()> uploadBlock_;
    bool uploading_ = false;
};
