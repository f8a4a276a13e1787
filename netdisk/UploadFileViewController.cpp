/*
 * Builds the upload screen and carries one photo from the picker to the server. onUpload opens the
 * library, and the picker's answer fills image, filename and wholeImageFile. The bar button and
 * the input bar both lead to onSend, which checks the text and the picture, gets the bytes from
 * pictureToSend and holds uploading_ until the reply comes. The reply either takes the user back
 * or leaves text and photo in place for another try. Two text view callbacks keep the description
 * within kMostCharacters, and keyboard notifications move the input bar.
 */
#include "netdisk/UploadFileViewController.h"

#include "services/SpeHttpClicent.h"

#include "app/screens/GlowboxHelper.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Values.h"
#include "platform/graphics/PictureDecoder.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"

#include <QBuffer>
#include <QFile>
#include <QPointer>
#include <QUrl>

namespace {

constexpr int kBarHeight = 40;

// Where the picked photo's name starts; it grows down to fit the name.
const QRect kNameFrame(10, 5, 180, 25);

plat::Label* greyLabel(const QRect& frame, QWidget* parent)
{
    auto* made = new plat::Label(frame, parent);
    made->setFont(plat::Font::systemFont(14));
    made->setTextColor(plat::Color::gray());
    // Zero lines means no limit: the text wraps, and sizeToFit can grow the label downwards.
    made->setNumberOfLines(0);
    made->setBackgroundColor(plat::Color::clear());
    return made;
}

} // namespace

UploadFileViewController::UploadFileViewController() = default;

UploadFileViewController::~UploadFileViewController() = default;

void UploadFileViewController::viewDidLoad()
{
    plat::View* root = view();
    root->setBackgroundColor(plat::Color::white());
    // Behind everything: a tap on the empty screen ends editing.
    auto* behind = new plat::Button(root->rect(), root);
    behind->setBackgroundColor(plat::Color::white());
    behind->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
    behind->addTarget([this] { hidekey(); });

    setTitle(QStringLiteral("上传文件"));
    auto* ok = new plat::Button(QRect(0, 0, 25, 25), nullptr);
    ok->setImage(plat::Image::named(QStringLiteral("title_btn_ok")));
    ok->addTarget([this] { onSend(); });
    sendBarButton = ok;
    navigationItem()->setRightBarButtonItem(new plat::BarButtonItem(ok));
    auto* back = new plat::Button(QRect(0, 0, 25, 25), nullptr);
    back->setImage(plat::Image::named(QStringLiteral("title_btn_back")));
    back->addTarget([this] { onBack(); });
    navigationItem()->setLeftBarButtonItem(new plat::BarButtonItem(back));

    // Places for an empty name; didFinishPickingMediaWithInfo stacks label2 and textView anew
    // below the name.
    label = greyLabel(kNameFrame, root);
    label2 = greyLabel(QRect(10, 45, 180, 25), root);

    chooseButton = new plat::Button(plat::Button::Type::System, root);
    chooseButton->setFrame(QRect(240, 5, 70, 40));
    chooseButton->setTitle(QStringLiteral("选择"));
    chooseButton->setTitleColor(plat::Color::black());
    chooseButton->addTarget([this] { onUpload(); });

    textView = new plat::TextView(QRect(5, 65, 310, 60), root);
    textView->setFont(plat::Font::systemFont(16));
    textView->setTextColor(plat::Color::black());
    textView->setBackgroundColor(plat::Color::white());
    textView->setCornerRadius(6);
    textView->setBorder(1, plat::Color::gray());
    textView->setDelegate(this);

    // The resting place, the same as placeInputView(0) gives. The flexible top margin keeps the
    // bar at the bottom when the root's height changes.
    inputView = new EmojiMessageInputView(QRect(0, root->height() - kBarHeight, root->width(), kBarHeight), root);
    inputView->setAutoresizingMask(plat::View::FlexibleTopMargin | plat::View::FlexibleWidth);
    inputView->setDelegate(this);
    inputView->raise();
    inputViewType = 0;

    faceBoard = new FaceBoard();
    faceBoard->setParent(root);
    faceBoard->hide();
    faceBoard->setDelegate(this);
    faceBoard->setInputTextView(textView);

    // Registered after the views are made, since both handlers end in placeInputView, which needs
    // inputView to exist.
    plat::NotificationCenter& center = plat::NotificationCenter::defaultCenter();
    center.addObserver(this, plat::Keyboard::WillShowNotification,
                       [this](const plat::Notification& note) { keyboardWillShow(note.userInfo); });
    center.addObserver(this, plat::Keyboard::WillHideNotification,
                       [this](const plat::Notification&) { keyboardWillHide(); });
}

// Puts the bar's lower edge `raise` points above the bottom of the screen. With a root 480 high
// and a keyboard of 216 the top is 480 - 40 - 216 = 224, so the bar ends at 264, where the
// keyboard starts.
void UploadFileViewController::placeInputView(int raise)
{
    plat::View* root = view();
    inputView->setFrame(QRect(0, root->height() - kBarHeight - raise, root->width(), kBarHeight));
}

void UploadFileViewController::keyboardWillShow(const QVariantMap& info)
{
    // Just the height matters here. Without the key the rectangle is null, its height is 0 and the
    // bar stays at the bottom.
    const QRect frame = info.value(plat::Keyboard::FrameEndUserInfoKey).toRect();
    placeInputView(frame.height());
}

void UploadFileViewController::keyboardWillHide()
{
    placeInputView(0);
}

void UploadFileViewController::hidekey()
{
    view()->endEditing(true);
}

void UploadFileViewController::onBack()
{
    if (plat::NavigationController* nav = navigationController())
        nav->popViewControllerAnimated(true);
}

void UploadFileViewController::showMsg(const QString& text)
{
    GlowboxHelper::showMsg(text, view());
}

// Judges an edit before it happens, by the length it would lead to. With 98 characters, replacing
// 3 by 5 gives 98 - 3 + 5 = 100 and passes; replacing 3 by 6 gives 101 and is refused as a whole.
// Lengths are UTF-16 units, so an emoji outside the basic plane counts as two.
bool UploadFileViewController::shouldChangeTextInRange(plat::TextView* view, const plat::Range& range,
                                                       const QString& replacementText)
{
    const qsizetype after = view->text().size() - range.length + replacementText.size();
    return after <= kMostCharacters;
}

// Runs after the change and cuts a text that is too long all the same, where
// shouldChangeTextInRange refuses the edit. If unit 100 is the first half of a pair, 99 units stay
// and label2 offers 1 more; otherwise a cut text leaves 0.
void UploadFileViewController::textViewDidChange(plat::TextView* view)
{
    QString text = view->text();
    if (text.size() > kMostCharacters) {
        text.truncate(kMostCharacters);
        // Never half of a character made of two UTF-16 units.
        if (text.back().isHighSurrogate())
            text.chop(1);
        view->setText(text);
        showMsg(QStringLiteral("字数不得超过100字"));
    }
    label2->setText(QStringLiteral("您还可以输入%1字").arg(std::max<qsizetype>(0, kMostCharacters - text.size())));
}

void UploadFileViewController::onUpload()
{
    if (!plat::ImagePickerController::isSourceTypeAvailable(plat::ImagePickerController::SourceType::PhotoLibrary)) {
        plat::AlertView::show(QStringLiteral("提示"), QStringLiteral("当前设备不支持此功能"), QStringLiteral("确定"));
        return;
    }
    auto* picker = new plat::ImagePickerController();
    picker->setSourceType(plat::ImagePickerController::SourceType::PhotoLibrary);
    picker->setAllowsEditing(false);
    picker->setDelegate(this);
    presentViewController(picker, true);
}

// For "id=AB12&ext=JPG" start is 0 and end is 7, so mid(3, 4) gives "AB12" and the name is
// "AB12.jpg". The test against start + 3 covers a missing "&ext=" (end is -1) as well as one that
// stands before the id. An empty id passes it and gives just ".jpg".
QString UploadFileViewController::displayName(const QString& referenceUrl)
{
    const qsizetype start = referenceUrl.indexOf(QLatin1String("id="));
    const qsizetype end = referenceUrl.lastIndexOf(QLatin1String("&ext="));
    if (start < 0 || end < start + 3)
        return {};
    // The id is escaped in the address ("a&b" as "a%26b"); the name is not.
    return QUrl::fromPercentEncoding(referenceUrl.mid(start + 3, end - start - 3).toUtf8()) + QStringLiteral(".jpg");
}

void UploadFileViewController::didFinishPickingMediaWithInfo(plat::ImagePickerController* picker,
                                                             const QVariantMap& info)
{
    image = info.value(QString::fromLatin1(plat::ImagePickerController::OriginalImageKey)).value<QImage>();
    // The net disk keeps files: a photo past what can be decoded whole comes
    // from the picker at most screen-sized, so its file is sent as it is.
    const QString file =
        info.value(QString::fromLatin1(plat::ImagePickerController::ImageURLKey)).toUrl().toLocalFile();
    // An invalid size, from a pick without a local file, makes shrunk false, and the decoded image
    // is sent.
    const QSize stored = file.isEmpty() ? QSize() : plat::PictureDecoder::storedSize(file);
    // Compares pixel counts, not sides, so a picture turned from 4000x3000 to 3000x4000 doesn't
    // count as shrunk. The products are 64-bit because 50000 x 50000 is already more than an int
    // holds.
    const bool shrunk =
        stored.isValid() && qint64(stored.width()) * stored.height() > qint64(image.width()) * image.height();
    // Emptied for a picture that came whole; otherwise the file of an earlier large pick would be
    // sent in place of the new photo.
    wholeImageFile = shrunk ? file : QString();
    const QUrl reference = info.value(QString::fromLatin1(plat::ImagePickerController::ReferenceURLKey)).toUrl();
    filename = displayName(reference.toString());
    // Fitted from its first width each time: a short name before must not
    // wrap a longer one.
    label->setFrame(kNameFrame);
    label->setText(filename);
    label->sizeToFit();
    // QRect::bottom() is y + height - 1, hence the + 1. A name that stays 25 high from y 5 ends at
    // 30, so label2 takes 30 to 55 and the text view starts at 55.
    const int below = label->frame().bottom() + 1;
    label2->setFrame(QRect(10, below, 180, 25));
    textView->setFrame(QRect(5, label2->frame().bottom() + 1, 310, 60));
    picker->dismissViewControllerAnimated(true);
}

void UploadFileViewController::imagePickerControllerDidCancel(plat::ImagePickerController* picker)
{
    picker->dismissViewControllerAnimated(true);
}

// The bar serves as a second send button: its own text is ignored, and the description comes from
// textView.
void UploadFileViewController::emojiMessageInputViewSend(EmojiMessageInputView*, const QString&)
{
    onSend();
}

QByteArray UploadFileViewController::pictureToSend() const
{
    if (!wholeImageFile.isEmpty()) {
        QFile file(wholeImageFile);
        // A file that can't be opened gives empty bytes, which onSend reports as an unreadable
        // picture.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Checks in order: no upload running, a description, a photo, readable bytes. Each failed check
// returns before uploading_ is set, so the user can mend the input and send again.
void UploadFileViewController::onSend()
{
    hidekey();
    // One upload at a time: a second tap while one runs would send the
    // photo twice.
    if (uploading_)
        return;
    const QString description = textView->text();
    // Works on a copy, as remove() changes the string in place; the description goes out with its
    // spaces. Just the plain space is stripped for the test, so a text of line breaks counts as
    // content.
    if (QString(description).remove(QLatin1Char(' ')).isEmpty()) {
        showMsg(QStringLiteral("内容不能为空"));
        return;
    }
    if (image.isNull()) {
        showMsg(QStringLiteral("文件不能为空"));
        return;
    }
    const QByteArray picture = pictureToSend();
    if (picture.isEmpty()) {
        showMsg(QStringLiteral("无法读取这张图片"));
        return;
    }

    // From here on the reply handler must run to clear the flag, or later sends return at once.
    uploading_ = true;
    plat::ProgressHUD* waiting = plat::ProgressHUD::showHUDAddedTo(view(), true);
    waiting->setMode(plat::ProgressHUD::Mode::Indeterminate);
    waiting->setLabelText(QStringLiteral("上传中..."));
    waiting->setRemoveFromSuperViewOnHide(true);
    // The reply comes later, when the screen or the box may be gone. The guarded pointers turn
    // null then, where a captured `this` would dangle.
    QPointer<plat::ProgressHUD> box(waiting);
    QPointer<UploadFileViewController> self(this);
    SpeHttpClicent::sharedClient().uploadNetDiskFile(
        picture, description, true, [self, box](const QVariant& reply, const std::optional<plat::HttpError>& error) {
            // The box is hidden before the check of self, because the two can go away
            // independently.
            if (box)
                box->hide(true);
            if (!self)
                return;
            // Cleared for every outcome, so that a refused or failed upload can be tried again.
            self->uploading_ = false;
            if (!error && plat::intValue(plat::valueForKey(reply, QStringLiteral("result"))) == 1) {
                plat::ProgressHUD* done = plat::ProgressHUD::showHUDAddedTo(self->view(), true);
                done->setMode(plat::ProgressHUD::Mode::Text);
                done->setLabelText(QStringLiteral("上传成功"));
                done->setMargin(10);
                done->setYOffset(GlowboxHelper::YOffset);
                done->setRemoveFromSuperViewOnHide(true);
                // Back to the opener once the message has gone.
                done->setCompletionHandler([self] {
                    if (self)
                        self->onBack();
                });
                // Starts the delayed hide after the handler is in place. The handler tests self
                // once more, as the user may leave while the message shows.
                done->hide(true, GlowboxHelper::Seconds);
                return;
            }
            // A refusal shows the server's text; a failed transfer, which
            // brings no text, says that the upload failed.
            self->showMsg(error ? QStringLiteral("上传失败")
                                : plat::stringValue(plat::valueForKey(reply, QStringLiteral("desc"))));
        });
}
