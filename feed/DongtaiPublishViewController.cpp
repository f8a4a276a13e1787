/*
 * Collects a text, up to three pictures and one voice clip, uploads the attachments soon after
 * they are chosen, and then sends an item made of the text and the returned ids. uploadsRunning_
 * counts the replies still due; an onSend in the meantime only saves the text and sets
 * sendWhenUploaded_, and uploadEnded calls it again when the count reaches zero. A failed upload
 * takes its attachment away and drops that waiting send. Upload replies and queued recorder or
 * player events hold the screen through a QPointer, as they can arrive after it has closed.
 */
#include "feed/DongtaiPublishViewController.h"

#include "feed/FeedLog.h"
#include "feed/HomeworkClient.h"
#include "feed/audioPlayButton.h"

#include "app/base/LocalImageHelper.h"
#include "app/screens/GlowboxHelper.h"
#include "app/screens/PubllicMaskViewHelper.h"
#include "app/screens/SystemVersion.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>

namespace {

// Three frames 80 wide with gaps of 10: 10 + 80 + 10 = 100, then 190, which leaves 10 at the right
// of the 280 wide strip.
const int kSlotX[3] = {10, 100, 190};

QByteArray pictureBytes(const QImage& picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "JPEG", 100) || bytes.isEmpty()) {
        // A failed JPEG attempt may have left some bytes and moved the write position, so both are
        // reset before PNG is tried. If that fails as well, the result may be empty.
        bytes.clear();
        buffer.seek(0);
        picture.save(&buffer, "PNG");
    }
    return bytes;
}

QString randomName(const char* extension)
{
    return QStringLiteral("%1.%2")
        .arg(QRandomGenerator::global()->bounded(std::numeric_limits<int>::max()))
        .arg(QLatin1String(extension));
}

plat::BarButtonItem* barButton(const QString& picture, std::function<void()> action, plat::Button** made)
{
    auto* button = new plat::Button(QRect(0, 0, 25, 25), nullptr);
    button->setImage(plat::Image::named(picture));
    button->addTarget(std::move(action));
    // `made` is optional: the back button passes null, while the send button is kept in a member.
    if (made)
        *made = button;
    return new plat::BarButtonItem(button);
}

} // namespace

DongtaiPublishViewController::DongtaiPublishViewController()
{
    // Clips are the signed-in user's files, kept in that user's folder.
    RecorderManager::sharedManager()->setStoredFilePath([] { return LocalImageHelper::getStoredFilePath(true); });
}

DongtaiPublishViewController::~DongtaiPublishViewController()
{
    // The recorder and player are shared, and another screen may have become their delegate since;
    // they are touched only while this screen still holds them.
    if (RecorderManager::sharedManager()->delegate() == this) {
        // A recording in progress is dropped while this screen is still the delegate, before it
        // lets go of the recorder.
        if (isRecording_)
            RecorderManager::sharedManager()->cancelRecording();
        RecorderManager::sharedManager()->setDelegate(nullptr);
    }
    if (PlayerManager::sharedManager()->delegate() == this)
        PlayerManager::sharedManager()->setDelegate(nullptr);
    // Made without a parent in viewDidLoad, so it is deleted here; the QPointer is null if it has
    // already gone.
    delete keyboardBar.data();
}

void DongtaiPublishViewController::viewDidLoad()
{
    setTitle(QStringLiteral("发布动态"));
    navigationItem()->setLeftBarButtonItem(barButton(
        QStringLiteral("title_btn_back"), [this] { onBack(); }, nullptr));
    navigationItem()->setRightBarButtonItem(barButton(
        QStringLiteral("pleanee"), [this] { onSend(); }, &sendButton));
    plat::View* root = view();
    root->setBackgroundColor(plat::Color::white());
    const bool newSystem = SystemVersion::isNewSystem();

    textView = new plat::TextView(QRect(20, 10, 280, 120), root);
    textView->setFont(plat::Font::fontWithName(QStringLiteral("Arial"), 17));
    textView->setBorder(1, plat::Color::lightGray());
    textView->setCornerRadius(6);
    textView->setDelegate(this);

    labelPlaceholder = new plat::Label(QRect(22, 15, 280, 21), root);
    labelPlaceholder->setTextColor(plat::Color::gray());
    labelPlaceholder->setBackgroundColor(plat::Color::clear());
    labelPlaceholder->setEnabled(false);
    // The label lies over the text view, so touches must pass through it to the field.
    labelPlaceholder->setUserInteractionEnabled(false);
    labelPlaceholder->setText(QStringLiteral("请输入动态内容"));
    labelPlaceholder->sizeToFit();

    txtCountLabel = new plat::Label(QRect(280, 135, 80, 30), root);
    txtCountLabel->setText(QStringLiteral("140"));

    // The keyboard's bar: cancel and done above the keys while the text is edited.
    keyboardBar = new plat::View(QRect(0, 0, 320, 30));
    keyboardBar->setBackgroundColor(plat::Color::rgb(240, 240, 242));
    keyboardCancel = new plat::Button(QRect(5, 0, 60, 30), keyboardBar);
    keyboardCancel->setTitle(QStringLiteral("取消"));
    keyboardCancel->setTitleColor(plat::Color::systemBlue());
    keyboardCancel->addTarget([this] { dismissKeyBoard(); });
    keyboardDone = new plat::Button(QRect(255, 0, 60, 30), keyboardBar);
    keyboardDone->setTitle(QStringLiteral("完成"));
    keyboardDone->setTitleColor(plat::Color::systemBlue());
    keyboardDone->titleLabel()->setFont(plat::Font::boldSystemFont(16));
    keyboardDone->addTarget([this] { saveKeyBoard(); });
    keyboardBar->hide();
    textView->setInputAccessoryView(keyboardBar);

    auto* strip = new plat::View(QRect(20, newSystem ? 210 : 190, 280, 100), root);
    strip->setBorder(1, plat::Color::lightGray());
    strip->setCornerRadius(6);
    for (int n = 0; n < 3; ++n) {
        innerBorder[n] = new plat::ImageView(QRect(kSlotX[n], 7, 80, 80), strip);
        innerBorder[n]->setBorder(1, plat::Color::lightGray());
        innerBorder[n]->setContentMode(plat::ImageView::ContentMode::ScaleAspectFill);
        innerBorder[n]->setClipsToBounds(true);
        addImageButton[n] = new plat::Button(QRect(kSlotX[n] + 1, 6, 78, 78), strip);
        addImageButton[n]->setImage(plat::Image::named(QStringLiteral("newdongtimage")));
        // Slots are numbered from 1 in the tags and method arguments, while the arrays count from
        // 0.
        addImageButton[n]->setTag(n + 1);
        addImageButton[n]->addTarget([this] { onAddImage(); });
    }
    for (int n = 0; n < 3; ++n) {
        // These sit on the root view, not in the strip, so that they can straddle its top edge: y
        // 200 to 215 against a strip starting at 210. The extra 20 is the strip's own x, which
        // puts the first button at 31, the left edge of its add button.
        deleteImageButton[n] = new plat::Button(QRect(kSlotX[n] + 1 + 20, newSystem ? 200 : 180, 15, 15), root);
        deleteImageButton[n]->setImage(plat::Image::named(QStringLiteral("ic_homework_delete_btn")));
        deleteImageButton[n]->setTag(n + 1);
        deleteImageButton[n]->addTarget([this, n] { onDelImage(n + 1); });
        deleteImageButton[n]->hide();
    }

    recordButton = new plat::Button(QRect(100, 325, 120, 40), root);
    recordButton->setImage(plat::Image::named(QStringLiteral("speak")));
    // Press and hold: touching down starts the recording, lifting inside the button keeps it, and
    // sliding off cancels it.
    recordButton->addTarget([this] { onRecording(); }, plat::ControlEvent::TouchDown);
    recordButton->addTarget([this] { onFinish(); }, plat::ControlEvent::TouchUpInside);
    recordButton->addTarget([this] { onCancel(); }, plat::ControlEvent::TouchDragExit);
    // Remembered because acceptClip moves the button and onDelVoice has to put it back.
    recordButtonHome_ = recordButton->frame();

    deleteVoiceButton = new plat::Button(QRect(45, 358, 20, 20), root);
    deleteVoiceButton->setImage(plat::Image::named(QStringLiteral("ic_homework_delete_btn")));
    deleteVoiceButton->addTarget([this] { onDelVoice(); });
    deleteVoiceButton->hide();

    imageView = newLevelPicture();
}

// The recording panel's level picture, kept hidden by the screen (which
// owns it) until a panel takes it.
plat::ImageView* DongtaiPublishViewController::newLevelPicture()
{
    auto* picture = new plat::ImageView(QRect(0, 0, 37, 55), view());
    picture->hide();
    picture->setImage(plat::Image::named(QStringLiteral("record_animate_01")));
    return picture;
}

QWidget* DongtaiPublishViewController::stackView()
{
    // The navigation controller's view is preferred, so that sheets and panels are laid over the
    // whole of it and not just this screen's part.
    if (plat::NavigationController* nav = navigationController())
        return nav->view();
    return view();
}

void DongtaiPublishViewController::showMessage(const QString& text)
{
    GlowboxHelper::showMsg(text, view());
}

// --- text ---------------------------------------------------------------

bool DongtaiPublishViewController::shouldChangeTextInRange(plat::TextView*, const plat::Range& range, const QString&)
{
    // Looks only at where the edit starts. Typing after 140 characters starts at 140 and is
    // refused, deleting the last one starts at 139 and passes, and a long paste at 5 passes too
    // and is cut in updateCounter.
    if (range.location >= kMaxLength) {
        plat::AlertView::show(QStringLiteral("提示"), QStringLiteral("您已输入140个字"), QStringLiteral("返回"));
        return false;
    }
    return true;
}

void DongtaiPublishViewController::textViewDidChange(plat::TextView*)
{
    updateCounter();
}

void DongtaiPublishViewController::updateCounter()
{
    QString text = textView->text();
    if (text.isEmpty()) {
        labelPlaceholder->setText(QStringLiteral("请输入动态内容"));
        txtCountLabel->setText(QStringLiteral("140"));
        return;
    }
    labelPlaceholder->setText(QString());
    if (text.size() > kMaxLength) {
        // A paste inside the text can pass the limit: the end is cut.
        text.truncate(kMaxLength);
        textView->setText(text);
    }
    // The characters still free: 25 typed leave 115, and a text just cut to the limit leaves 0.
    txtCountLabel->setText(QString::number(kMaxLength - text.size()));
}

void DongtaiPublishViewController::textViewDidBeginEditing(plat::TextView*)
{
    labelPlaceholder->setText(QString());
}

void DongtaiPublishViewController::textViewDidEndEditing(plat::TextView*)
{
    if (textView->text().isEmpty())
        labelPlaceholder->setText(QStringLiteral("请输入动态内容"));
}

void DongtaiPublishViewController::saveKeyBoard()
{
    // context_ is the text that gets sent. onSend calls this method again, so edits made after a
    // tap on done are included.
    context_ = textView->text();
    textView->resignFirstResponder();
}

void DongtaiPublishViewController::dismissKeyBoard()
{
    textView->setText(QString());
    txtCountLabel->setText(QStringLiteral("140"));
    textView->resignFirstResponder();
}

// --- pictures -----------------------------------------------------------

void DongtaiPublishViewController::onAddImage()
{
    auto* sheet = new plat::ActionSheet(QStringLiteral("上传图片"), nullptr, QStringLiteral("取消"), QString(),
                                        {QStringLiteral("拍照"), QStringLiteral("从相册上传")});
    // The sheet's handler can run after this screen is gone, so it holds a guarded pointer instead
    // of `this`.
    QPointer<DongtaiPublishViewController> guard(this);
    sheet->setClickedHandler([guard](int index) {
        if (guard)
            guard->choosePictureSource(index);
    });
    sheet->showInView(stackView());
}

void DongtaiPublishViewController::choosePictureSource(int index)
{
    using Picker = plat::ImagePickerController;
    // 0 is the camera and 1 the album, in the order of the titles given to the sheet; other
    // indexes, such as a cancel, do nothing.
    if (index != 0 && index != 1)
        return;
    const Picker::SourceType source = index == 0 ? Picker::SourceType::Camera : Picker::SourceType::PhotoLibrary;
    if (!Picker::isSourceTypeAvailable(source)) {
        plat::AlertView::show(QStringLiteral("提示"), QStringLiteral("当前设备不支持此功能"), QStringLiteral("确定"));
        return;
    }
    auto* picker = new Picker();
    picker->setSourceType(source);
    picker->setAllowsEditing(false);
    picker->setDelegate(this);
    presentViewController(picker, true);
}

void DongtaiPublishViewController::didFinishPickingMediaWithInfo(plat::ImagePickerController* picker,
                                                                 const QVariantMap& info)
{
    // If the key is missing or holds no picture, the image is null and the handler below stops
    // without a notice or an upload.
    chooseImage_ = info.value(QString::fromLatin1(plat::ImagePickerController::OriginalImageKey)).value<QImage>();
    QPointer<DongtaiPublishViewController> guard(this);
    picker->dismissViewControllerAnimated(true, [guard] {
        if (!guard || guard->chooseImage_.isNull())
            return;
        // The notice covers the controls until the upload ends.
        plat::ProgressHUD* hud = plat::ProgressHUD::showHUDAddedTo(guard->view(), true);
        hud->setMode(plat::ProgressHUD::Mode::Text);
        hud->setLabelText(QStringLiteral("正在上传"));
        hud->setMargin(10);
        hud->setYOffset(150);
        hud->setRemoveFromSuperViewOnHide(true);
        hud->setUserInteractionEnabled(true);
        guard->uphud = hud;
        // The upload starts a second later. chooseImage_ stays a member meanwhile, so uploadimage
        // sees it if onDelImage has cleared it.
        plat::after(
            1000,
            [guard] {
                if (guard)
                    guard->uploadimage();
            },
            guard);
    });
}

void DongtaiPublishViewController::imagePickerControllerDidCancel(plat::ImagePickerController* picker)
{
    picker->dismissViewControllerAnimated(true);
}

void DongtaiPublishViewController::setSlot(int slot, const QImage& picture)
{
    slotPictures_[slot - 1] = picture;
    innerBorder[slot - 1]->setImage(QPixmap::fromImage(picture));
    addImageButton[slot - 1]->hide();
    deleteImageButton[slot - 1]->show();
}

void DongtaiPublishViewController::emptySlot(int slot)
{
    slotPictures_[slot - 1] = QImage();
    // The id goes with the picture; left behind, it would still be listed by imageIdText and sent
    // with the item.
    imageids_[slot - 1] = 0;
    innerBorder[slot - 1]->setImage(QPixmap());
    addImageButton[slot - 1]->show();
    deleteImageButton[slot - 1]->hide();
}

int DongtaiPublishViewController::lastFilledSlot() const
{
    // Searches from the end, and 0 means that no slot holds a picture.
    for (int slot = 3; slot >= 1; --slot)
        if (!slotPictures_[slot - 1].isNull())
            return slot;
    return 0;
}

void DongtaiPublishViewController::uploadimage()
{
    int slot = 0;
    for (int n = 1; n <= 3 && slot == 0; ++n)
        if (slotPictures_[n - 1].isNull())
            slot = n;
    // With three pictures in place, or none waiting, there is nothing to upload, and the notice
    // has to be taken down here because no reply will do it.
    if (slot == 0 || chooseImage_.isNull()) {
        if (uphud)
            uphud->hide(true);
        return;
    }
    // The picture takes the first empty slot before the upload has succeeded; pictureUploadEnded
    // empties the slot again on a refusal.
    setSlot(slot, chooseImage_);
    const QByteArray bytes = pictureBytes(chooseImage_);
    // Counted before the request is made, so that even an immediate reply has a matching count to
    // take off.
    ++uploadsRunning_;
    QPointer<DongtaiPublishViewController> guard(this);
    HomeworkClient::sharedClient().uploadAttachment(
        bytes, randomName("png"), QStringLiteral("image/png"), QStringLiteral("0"), QString(),
        [guard, slot](int fileId, const QString& desc, bool transport) {
            // A reply after the screen has closed changes nothing.
            if (guard)
                guard->pictureUploadEnded(slot, fileId != 0, fileId, desc, transport);
        });
}

void DongtaiPublishViewController::pictureUploadEnded(int slot, bool accepted, int fileId, const QString& desc,
                                                      bool transport)
{
    // Taken off before uploadEnded is called, as that method acts only when the count is zero.
    --uploadsRunning_;
    if (uphud)
        uphud->hide(true);
    // The notice covered the strip, so the slot is still the last filled one.
    const int target = lastFilledSlot() >= slot ? slot : lastFilledSlot();
    if (accepted) {
        // A slot above the last filled one falls back to that one: slot 3 with two pictures left
        // gives 2. With none left the target is 0 and the id is dropped.
        if (target > 0)
            imageids_[target - 1] = fileId;
        uploadEnded();
        return;
    }
    if (target > 0)
        emptySlot(target);
    // The item waiting for the picture is no longer the item the user sent.
    sendWhenUploaded_ = false;
    // Comes after the flag is cleared; with it still set, the last reply would call onSend without
    // the picture.
    uploadEnded();
    showMessage(transport ? QStringLiteral("通信错误") : desc);
}

void DongtaiPublishViewController::uploadEnded()
{
    // Pictures and clips share the count: with two uploads running, the first reply stops here and
    // the second goes on.
    if (uploadsRunning_ > 0)
        return;
    if (waitHUD_)
        waitHUD_->hide(true);
    if (sendWhenUploaded_) {
        // Cleared before the call, so one tap on send leads to one delayed send.
        sendWhenUploaded_ = false;
        onSend();
    }
}

void DongtaiPublishViewController::onDelImage(int slot)
{
    if (slot < 1 || slot > 3)
        return;
    // Drops a picture whose one-second delay is still running; uploadimage then finds a null image
    // and gives up.
    chooseImage_ = QImage();
    const int last = lastFilledSlot();
    if (slot > last)
        return;
    // Closes the gap so that the pictures stay in the first slots. Removing 1 of 3 moves 2 to 1
    // and 3 to 2, each with its id, and slot 3 is then emptied.
    for (int n = slot; n < last; ++n) {
        slotPictures_[n - 1] = slotPictures_[n];
        imageids_[n - 1] = imageids_[n];
        innerBorder[n - 1]->setImage(QPixmap::fromImage(slotPictures_[n - 1]));
    }
    emptySlot(last);
}

QString DongtaiPublishViewController::imageIdText() const
{
    // Only ids that came back: a pending or failed upload leaves no empty
    // place (",7") in the list.
    QStringList ids;
    // Ids 12, 0 and 7 give "12,7". With no ids the text is empty, which onSend takes as having no
    // pictures.
    for (int id : imageids_)
        if (id != 0)
            ids << QString::number(id);
    return ids.join(QLatin1Char(','));
}

// --- voice --------------------------------------------------------------

void DongtaiPublishViewController::onRecording()
{
    if (isRecording_)
        return;
    isRecording_ = true;
    // Each press gets the full number of retries; recordingFailed counts them up.
    recordingRetries_ = 0;
    plat::ProgressHUD* hud = plat::ProgressHUD::showHUDAddedTo(stackView(), true);
    imageView->setImage(plat::Image::named(QStringLiteral("record_animate_01")));
    hud->setCustomView(imageView);
    // The HUD owns the level picture now; a new one is made for the next panel.
    imageView = newLevelPicture();
    hud->setMode(plat::ProgressHUD::Mode::CustomView);
    hud->setLabelText(QStringLiteral("手指上划,取消发送"));
    hud->setRemoveFromSuperViewOnHide(true);
    HUD = hud;
    // Set before the start, so that a failure to start reaches recordingFailed here.
    RecorderManager::sharedManager()->setDelegate(this);
    RecorderManager::sharedManager()->startRecording();
}

void DongtaiPublishViewController::onFinish()
{
    // Sliding off the button has already cancelled, so coming back and lifting the finger finds no
    // recording and must not stop one.
    if (!isRecording_)
        return;
    // Cleared before the recorder is stopped, so a failure reported from now on is ignored by
    // recordingFailed and brings no retry.
    isRecording_ = false;
    RecorderManager::sharedManager()->stopRecording();
    if (HUD)
        HUD->hide(true);
}

void DongtaiPublishViewController::onCancel()
{
    if (!isRecording_)
        return;
    isRecording_ = false;
    RecorderManager::sharedManager()->cancelRecording();
    if (HUD)
        HUD->hide(true);
}

QString DongtaiPublishViewController::levelImageName(float level)
{
    if (level <= 0)
        return QStringLiteral("record_animate_01.png");
    static const float thresholds[] = {0.06f, 0.13f, 0.20f, 0.27f, 0.34f, 0.41f,
                                       0.48f, 0.55f, 0.62f, 0.69f, 0.76f, 0.83f};
    // A level above zero starts at frame 2 and gains one for each threshold passed: 0.30 passes
    // 0.06, 0.13, 0.20 and 0.27 and gives "record_animate_06.png". Past 0.83 it is 14, the
    // highest.
    int frame = 2;
    for (float threshold : thresholds)
        if (level > threshold)
            ++frame;
    return QStringLiteral("record_animate_%1.png").arg(frame, 2, 10, QLatin1Char('0'));
}

void DongtaiPublishViewController::levelMeterChanged(float level)
{
    QPointer<DongtaiPublishViewController> guard(this);
    plat::mainQueue().async([guard, level] {
        if (!guard || !guard->HUD)
            return;
        // The picture is looked up inside the HUD, because the imageView member already points to
        // the one made for the next panel.
        if (auto* picture = qobject_cast<plat::ImageView*>(guard->HUD->findChild<plat::ImageView*>()))
            picture->setImage(plat::Image::named(levelImageName(level)));
    });
}

void DongtaiPublishViewController::recordingFinishedWithFileName(const QString& path, double seconds)
{
    // Arrives on the writer's thread: everything happens on the main queue.
    QPointer<DongtaiPublishViewController> guard(this);
    plat::mainQueue().async([guard, path, seconds] {
        if (guard)
            guard->acceptClip(path, seconds);
    });
}

void DongtaiPublishViewController::acceptClip(const QString& path, double seconds)
{
    // One clip at a time: the file of an earlier one is deleted from disk before the new path is
    // taken.
    if (!currentSpxFile_.isEmpty()) {
        QFile::remove(currentSpxFile_);
        currentSpxFile_.clear();
        currentInterval_ = 0;
    }
    // Too short a clip is turned away before the buttons change, so the record button stays ready
    // for another try.
    if (seconds < 1.0) {
        PubllicMaskViewHelper::showTipViewWith(QStringLiteral("录音时间太短，请重试！"), stackView(), 1);
        return;
    }
    deleteVoiceButton->show();
    currentSpxFile_ = path;
    currentInterval_ = seconds;
    if (!voiceButton) {
        const QRect home = recordButtonHome_;
        // Moves the button from y 325 to 370, that is 325 + 40 + 5, and only when no clip was
        // shown before, so the step is not repeated.
        recordButton->setFrame(home.translated(0, home.height() + 5));
    }
    delete voiceButton.data();
    // The length is rounded to whole seconds for the caption: 12.4 shows as "12s".
    auto* button = new audioPlayButton(QRect(70, 355, 75, 25), QString::asprintf("%0.0fs", seconds), view());
    button->setAudiourl(path);
    button->addTarget([this] { onPlayVoice(); });
    button->show();
    voiceButton = button;
    recordButton->hide();
    startVoiceUpload();
}

void DongtaiPublishViewController::startVoiceUpload()
{
    QFile file(currentSpxFile_);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcFeed).noquote() << "recorded clip cannot be read:" << currentSpxFile_;
        showMessage(QStringLiteral("通信错误"));
        // A clip that cannot be read gets no id, so it is removed and the record button comes
        // back. No upload was counted yet, so uploadEnded is not needed.
        onDelVoice();
        return;
    }
    const QByteArray bytes = file.readAll();
    // The number marks this upload. If it is 1, deleting the clip makes the counter 2 and a new
    // recording 3, so a late reply for 1 no longer matches.
    const quint64 clip = ++clipNumber_;
    ++uploadsRunning_;
    QPointer<DongtaiPublishViewController> guard(this);
    HomeworkClient::sharedClient().uploadAttachment(
        bytes, randomName("spx"), QStringLiteral("audio/ogg"), QStringLiteral("1"),
        QString::asprintf("%0.0f", currentInterval_) + QLatin1Char('"'),
        [guard, clip](int fileId, const QString& desc, bool transport) {
            if (!guard)
                return;
            // Taken off before the clip is checked, because a reply for a removed clip must still
            // release a send that waits for the count.
            --guard->uploadsRunning_;
            // The clip was removed (or replaced) while it uploaded: its id
            // must not reach the item.
            if (clip != guard->clipNumber_ || !guard->voiceButton) {
                guard->uploadEnded();
                return;
            }
            if (fileId != 0) {
                // The id becomes known before uploadEnded, which may send the item at once.
                guard->audioidlist_ = QString::number(fileId);
                guard->uploadEnded();
                return;
            }
            // Without an id the clip could never be sent: take it away, as
            // a refusal does, so the user can record it again.
            guard->onDelVoice();
            // Has to precede uploadEnded, or the waiting item would go out without its clip.
            guard->sendWhenUploaded_ = false;
            guard->uploadEnded();
            guard->showMessage(transport ? QStringLiteral("通信错误") : desc);
        });
}

void DongtaiPublishViewController::recordingTimeout(const QString& path)
{
    qCInfo(lcFeed).noquote() << "recording passed 60 s:" << path;
}

void DongtaiPublishViewController::recordingStopped()
{
    qCInfo(lcFeed) << "recording stopped";
}

void DongtaiPublishViewController::recordingFailed(const QString& message)
{
    QPointer<DongtaiPublishViewController> guard(this);
    // Handled on the main queue, where isRecording_ is checked: if the user has already let go,
    // the failure is dropped without a message.
    plat::mainQueue().async([guard, message] {
        if (!guard || !guard->isRecording_)
            return;
        if (guard->recordingRetries_ >= kMaxRecordingRetries) {
            // The recorder will not start: stop trying, and say so.
            qCWarning(lcFeed).noquote() << "recorder cannot start:" << message;
            // Ends the press from this side, so lifting the finger later does nothing in onFinish.
            guard->isRecording_ = false;
            if (guard->HUD)
                guard->HUD->hide(true);
            PubllicMaskViewHelper::showTipViewWith(message, guard->stackView(), 1);
            return;
        }
        // isRecording_ stays true during the 100 ms pause, which keeps onRecording from starting a
        // second recording and lets onFinish or onCancel end this one.
        ++guard->recordingRetries_;
        plat::after(
            100,
            [guard] {
                if (guard)
                    guard->retryRecording();
            },
            guard);
    });
}

void DongtaiPublishViewController::retryRecording()
{
    // The finger may have been lifted or moved off during the pause, and recording must not start
    // after that.
    if (!isRecording_)
        return;
    // The failed attempt is given up before the recorder is started again.
    RecorderManager::sharedManager()->cancelRecording();
    RecorderManager::sharedManager()->setDelegate(this);
    RecorderManager::sharedManager()->startRecording();
}

void DongtaiPublishViewController::onPlayVoice()
{
    PlayerManager* player = PlayerManager::sharedManager();
    // Detaches whoever was listening before playback is started again; this screen is then handed
    // to the player with the new request.
    player->setDelegate(nullptr);
    if (!voiceButton)
        return;
    voiceButton->stopplay();
    player->playAudioWithFileName(voiceButton->audiourl(), this);
    voiceButton->startplay();
}

void DongtaiPublishViewController::playingStoped()
{
    QPointer<DongtaiPublishViewController> guard(this);
    // The button is checked only when the queued step runs, since the clip may have been deleted
    // in between.
    plat::mainQueue().async([guard] {
        if (guard && guard->voiceButton)
            guard->voiceButton->stopplay();
    });
}

void DongtaiPublishViewController::onDelVoice()
{
    if (voiceButton) {
        plat::View::removeFromSuperview(voiceButton);
        // Cleared at once, so a pending upload reply and a queued playingStoped both see that the
        // clip is gone.
        voiceButton = nullptr;
    }
    deleteVoiceButton->hide();
    recordButton->show();
    currentSpxFile_.clear();
    currentInterval_ = 0;
    audioidlist_.clear();
    // Makes the reply of an upload still running count as stale in startVoiceUpload, so its id
    // cannot fill audioidlist_ again.
    ++clipNumber_;
    // Playback is stopped only when it belongs to this screen, as the player is shared.
    if (PlayerManager::sharedManager()->delegate() == this)
        PlayerManager::sharedManager()->stopPlaying();
    recordButton->setFrame(recordButtonHome_);
}

// --- sending ------------------------------------------------------------

void DongtaiPublishViewController::onBack()
{
    // Leaving during a recording counts as a cancel, which also takes the panel off the shared
    // navigation view.
    if (isRecording_)
        onCancel();
    textView->resignFirstResponder();
    dismissViewControllerAnimated(true);
}

void DongtaiPublishViewController::onSend()
{
    // A second tap while a request is running would otherwise publish the item twice.
    if (sending_)
        return;
    if (uploadsRunning_ > 0) {
        // An attachment still on its way would be lost from the item: it
        // goes once the uploads are in, and the user is told so.
        saveKeyBoard();
        sendWhenUploaded_ = true;
        // Further taps while waiting reuse the notice already shown; uploadEnded hides it.
        if (!waitHUD_) {
            plat::ProgressHUD* hud = plat::ProgressHUD::showHUDAddedTo(view(), true);
            hud->setLabelText(QStringLiteral("正在上传…"));
            hud->setRemoveFromSuperViewOnHide(true);
            waitHUD_ = hud;
        }
        return;
    }
    saveKeyBoard();
    const QString ids = imageIdText();
    // Spaces are removed from a copy just for the emptiness check: "  " counts as empty, while "a
    // b" is sent with its space. A picture or clip id is enough for an item without text.
    QString withoutSpaces = context_;
    withoutSpaces.remove(QLatin1Char(' '));
    if (withoutSpaces.isEmpty() && ids.isEmpty() && audioidlist_.isEmpty()) {
        plat::AlertView::show(QStringLiteral("提示"), QStringLiteral("消息不能为空"), QStringLiteral("确定"));
        return;
    }
    plat::ProgressHUD* hud = plat::ProgressHUD::showHUDAddedTo(view(), true);
    hud->setLabelText(QStringLiteral("发布中..."));
    QPointer<plat::ProgressHUD> progress(hud);
    QPointer<DongtaiPublishViewController> guard(this);
    // Set before the request, and reset in both replies so that the screen can send again after a
    // failure.
    sending_ = true;
    HomeworkClient::sharedClient().sendHomeworkWithMode(
        ids, context_, videoidlist_, audioidlist_,
        [guard, progress](const QString&) {
            if (progress)
                progress->hide(true);
            // Shown in the window because this screen is about to be dismissed and would take the
            // message with it.
            if (plat::Window* window = plat::Window::keyWindow())
                GlowboxHelper::showMsg(QStringLiteral("发送成功"), window);
            if (guard) {
                guard->sending_ = false;
                guard->dismissViewControllerAnimated(true);
            }
            // Posted even if the screen has closed in the meantime, since the item was published
            // all the same.
            plat::NotificationCenter::defaultCenter().postNotificationName(kReloadDynamicList);
        },
        [guard, progress](const QString& message) {
            if (progress)
                progress->hide(true);
            if (!guard)
                return;
            // The text, pictures and clip are left in place after a failure, so another tap sends
            // the same item without new uploads.
            guard->sending_ = false;
            guard->showMessage(message);
        });
}
