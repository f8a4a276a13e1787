/*
 * Runs a chat screen: the message list, the input bar, the panels that replace the keyboard, and
 * voice recording. Messages enter through addMessage or insertOldMessages, which change the list
 * and the table together on the main thread; the table then asks back for counts, heights and
 * cells. User input leaves through the delegate with the sender and the current time, and does not
 * enter the list by itself. Keyboard and panels both lift the bar by its translation and the table
 * by its bottom inset. Recorder callbacks are queued to the main thread before they touch the
 * screen.
 */
#include "chat/socketchat/TavoMessageTableViewController.h"

#include "chat/socketchat/TavoMessageBubbleView.h"

#include "app/base/LocalImageHelper.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/AppFolders.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"

#include <QDateTime>
#include <QDir>

namespace {

const QString kCellIdentifier = QStringLiteral("TavoMessageTableViewCell");
// The cell posts this same name when the user taps beside a bubble, so both strings have to stay
// equal.
const QString kChatKeyboardWillHide = QStringLiteral("chatkeyboardwillhide");
const QColor kPanelGrey = QColor::fromRgbF(0.961f, 0.961f, 0.961f);

} // namespace

TavoMessageTableViewController::TavoMessageTableViewController()
{
    // Voice clips are the signed-in user's files, kept in that user's folder.
    RecorderManager::sharedManager()->setStoredFilePath([] { return LocalImageHelper::getStoredFilePath(true); });
    setup();
}

TavoMessageTableViewController::~TavoMessageTableViewController()
{
    // The views go before this object's own end: no keyboard news may reach
    // the screen while they do.
    plat::NotificationCenter::defaultCenter().removeObserver(this);
    // The table belongs to the view and can still be alive after this destructor's body, so it is
    // cut off from a data source and delegate that are about to go.
    if (messageTableView_) {
        messageTableView_->setDataSource(nullptr);
        messageTableView_->setDelegate(nullptr);
    }
    // The recorder is shared. It is released only if it still reports here, because another screen
    // may have taken it over in the meantime.
    RecorderManager* recorder = RecorderManager::sharedManager();
    if (recorder->delegate() == this)
        recorder->setDelegate(nullptr);
}

void TavoMessageTableViewController::setup()
{
    // A phone: the panels are as high as its keyboard.
    keyboardViewHeight_ = plat::Keyboard::kSystemKeyboardHeight;
    allowsPanToDismissKeyboard_ = allowsSendVoice_ = allowsSendMultiMedia_ = allowsSendFace_ = true;
    inputViewStyle_ = 1;
    // The screen starts as its own delegate and data source, so the table code asks through the
    // same two pointers whether or not an owner puts in other objects.
    // recordingFinishedOnMainThread depends on being able to recognise this default.
    delegate_ = this;
    dataSource_ = this;
}

void TavoMessageTableViewController::viewDidLoad()
{
    initilzer();
    // The font is class-wide, so this reaches the bubbles of every screen and not just this
    // table's.
    TavoMessageBubbleView::setClassFont(plat::Font::systemFont(16));
}

void TavoMessageTableViewController::initilzer()
{
    isUserScrolling_ = false;
    textViewInputViewType_ = InputText;
    plat::View* root = view();
    root->setBackgroundColor(Qt::white);

    auto* table = new plat::TableView(root->bounds(), plat::TableViewStyle::Plain, root);
    table->setDataSource(this);
    table->setDelegate(this);
    table->setSeparatorStyle(plat::TableViewCellSeparatorStyle::None);
    table->setSeparatorColor(Qt::transparent);
    table->setBackgroundColor(Qt::white);
    messageTableView_ = table;
    auto* d = delegate_.get();
    // The answer has three states, and no answer differs from false: the header is left out only
    // on an explicit false. scrollViewDidScroll is stricter and asks for more messages only on an
    // explicit true.
    if (!d || d->shouldLoadMoreMessagesScrollToTop() != std::optional<bool>(false)) {
        auto* header = new plat::View(QRect(0, 0, root->width(), kHeaderHeight));
        header->setBackgroundColor(table->backgroundColor());
        auto* spinner = new plat::ActivityIndicatorView(plat::ActivityIndicatorView::Style::Gray, header);
        spinner->setCenter(QPoint(header->width() / 2, kHeaderHeight / 2));
        spinner->setHidesWhenStopped(true);
        loadMoreActivityIndicatorView_ = spinner;
        headerContainerView_ = header;
        table->setTableHeaderView(header);
    }
    root->sendSubviewToBack(table);
    // The navigation bar lies above this view, so nothing hides under it.
    const int barHeight = inputViewStyle_ == 1 ? kInputBarHeight : 40;
    // The inset equals the bar's height, so the last row can be scrolled clear of the bar that
    // lies over the table.
    table->setContentInset(plat::EdgeInsets{0, 0, barHeight, 0});

    auto* bar = new ChatMessageInputView(QRect(0, root->height() - barHeight, root->width(), barHeight), root);
    bar->setDelegate(this);
    bar->setMaxTextCount(100);
    root->bringSubviewToFront(bar);
    inputViewchat_ = bar;

    auto& centre = plat::NotificationCenter::defaultCenter();
    centre.addObserver(this, plat::Keyboard::WillShowNotification,
                       [this](const plat::Notification& n) { keyboardShow(n); });
    centre.addObserver(this, plat::Keyboard::WillHideNotification,
                       [this](const plat::Notification& n) { keyboardHide(n); });
    // A tap beside a bubble ends in the same handler as the keyboard's own hiding, so the bar and
    // the inset are reset in one place.
    centre.addObserver(this, kChatKeyboardWillHide, [this](const plat::Notification& n) { keyboardHide(n); });

    // The level picture is made ahead of time and stays hidden; onRecording hands it to the
    // overlay.
    imageView_ = new plat::ImageView(plat::Image::named(QStringLiteral("record_animate_01")));
    imageView_->setFrame(QRect(0, 0, 37, 55));
    imageView_->setParent(root);
    imageView_->hide();
}

void TavoMessageTableViewController::viewDidLayoutSubviews()
{
    // The table fills the view; the bar keeps to its bottom edge (moved by
    // its translation while it rides on the keyboard or a panel).
    const QRect bounds = view()->bounds();
    if (messageTableView_)
        messageTableView_->setFrame(bounds);
    if (inputViewchat_) {
        // The current height is kept rather than the starting one, since the bar grows with its
        // text. In a view 600 high, a bar of 80 lifted by 216 goes to 600 - 80 - 216 = 304.
        const int height = inputViewchat_->height();
        inputViewchat_->setFrame(
            QRect(0, bounds.height() - height, bounds.width(), height).translated(inputViewchat_->translation()));
    }
}

void TavoMessageTableViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // This is the height of a single line, the base against which the first text change is
    // measured.
    previousTextViewContentHeight_ = 30;
    // The flag keeps the signal connected once, even if the view is announced twice without
    // disappearing in between.
    if (inputViewchat_ && !observingTextHeight_) {
        observingTextHeight_ = true;
        connect(inputViewchat_->textView(), &plat::TextView::textDidChange, this,
                &TavoMessageTableViewController::layoutAndAnimateMessageInputTextView);
    }
}

void TavoMessageTableViewController::viewWillDisappear(bool animated)
{
    if (inputViewchat_) {
        inputViewchat_->textView()->resignFirstResponder();
        // Text changes made while the screen is away no longer resize the bar. Clearing the flag
        // afterwards lets the next appearance connect again.
        disconnect(inputViewchat_->textView(), &plat::TextView::textDidChange, this,
                   &TavoMessageTableViewController::layoutAndAnimateMessageInputTextView);
    }
    observingTextHeight_ = false;
    view()->endEditing(true);
    ViewController::viewWillDisappear(animated);
}

// ---- the list ---------------------------------------------------------

void TavoMessageTableViewController::addMessage(const TavoMessagePtr& message)
{
    if (!message)
        return;
    // The list and the table change together, on the main thread only, in
    // the order the messages were handed over.
    if (!plat::isMainThread()) {
        // The queued call may run after the screen is gone, so it holds a guarded pointer to the
        // screen but a shared one to the message, which keeps the message alive until then.
        QPointer<TavoMessageTableViewController> self(this);
        plat::mainQueue().async([self, message] {
            if (self)
                self->addMessage(message);
        });
        return;
    }
    // The list grows before the table hears of the new row, because the table takes its row count
    // from the list. Without a table yet, storing the message is enough: the table reads the list
    // once it exists.
    messages_.append(message);
    if (!messageTableView_)
        return;
    const plat::IndexPath last = plat::IndexPath::forRow(int(messages_.size()) - 1, 0);
    messageTableView_->insertRowsAtIndexPaths({last}, plat::TableViewRowAnimation::None);
    scrollToBottomAnimated(true);
}

void TavoMessageTableViewController::removeMessageAtIndexPath(const plat::IndexPath& indexPath)
{
    // An index path from before an earlier change may point outside the list; it is ignored.
    if (indexPath.row < 0 || indexPath.row >= messages_.size())
        return;
    // As with adding, the list changes first so that the table's count matches when the row is
    // deleted.
    messages_.removeAt(indexPath.row);
    if (messageTableView_)
        messageTableView_->deleteRowsAtIndexPaths({indexPath}, plat::TableViewRowAnimation::Automatic);
}

void TavoMessageTableViewController::insertOldMessages(const QList<TavoMessagePtr>& oldMessages)
{
    if (oldMessages.isEmpty())
        return;
    if (!plat::isMainThread()) {
        QPointer<TavoMessageTableViewController> self(this);
        plat::mainQueue().async([self, oldMessages] {
            if (self)
                self->insertOldMessages(oldMessages);
        });
        return;
    }
    // The old messages go in front in the order given, so the caller passes the earliest first: A,
    // B before C gives A, B, C, with A and B as rows 0 and 1.
    messages_ = oldMessages + messages_;
    if (!messageTableView_)
        return;
    // The rows in view stay where they are: the offset moves down by the
    // height of what came in above them.
    QPoint offset = messageTableView_->contentOffset();
    QList<plat::IndexPath> rows;
    for (int i = 0; i < oldMessages.size(); ++i) {
        const plat::IndexPath path = plat::IndexPath::forRow(i, 0);
        rows << path;
        // Each height includes the time stamp if that row shows one, and the delegate is asked by
        // row number. The list must therefore already hold the old messages here. With an offset
        // of 10 and new rows of 86 and 61, the offset becomes 157.
        offset.ry() += calculateCellHeightWithMessage(oldMessages[i], path);
    }
    // Rows and offset change within one update and without animation, so that the shift of the
    // content is not seen as a jump.
    messageTableView_->beginUpdates();
    messageTableView_->insertRowsAtIndexPaths(rows, plat::TableViewRowAnimation::None);
    messageTableView_->setContentOffset(offset, false);
    messageTableView_->endUpdates();
}

void TavoMessageTableViewController::setLoadingMoreMessage(bool loading)
{
    // The flag is kept even before the spinner exists, since scrollViewDidScroll uses it to hold
    // back further requests.
    loadingMoreMessage_ = loading;
    if (!loadMoreActivityIndicatorView_)
        return;
    if (loading)
        loadMoreActivityIndicatorView_->startAnimating();
    else
        loadMoreActivityIndicatorView_->stopAnimating();
}

bool TavoMessageTableViewController::shouldAllowScroll()
{
    // Scrolling is held back only while a finger drags the list and the delegate explicitly says
    // true; no answer allows it.
    if (isUserScrolling_) {
        auto* d = delegate_.get();
        if (d && d->shouldPreventScrollToBottomWhileUserScrolling() == std::optional<bool>(true))
            return false;
    }
    return true;
}

void TavoMessageTableViewController::scrollToBottomAnimated(bool animated)
{
    if (!shouldAllowScroll() || !messageTableView_)
        return;
    // The table's own count is used, as that is what it can scroll to. An empty table is left
    // alone, because row -1 does not exist.
    const int rows = messageTableView_->numberOfRowsInSection(0);
    if (rows > 0)
        messageTableView_->scrollToRowAtIndexPath(plat::IndexPath::forRow(rows - 1, 0),
                                                  plat::TableViewScrollPosition::Bottom, animated);
}

void TavoMessageTableViewController::scrollToRowAtIndexPath(const plat::IndexPath& indexPath,
                                                            plat::TableViewScrollPosition position, bool animated)
{
    if (shouldAllowScroll() && messageTableView_)
        messageTableView_->scrollToRowAtIndexPath(indexPath, position, animated);
}

void TavoMessageTableViewController::setBackgroundColor(const QColor& color)
{
    view()->setBackgroundColor(color);
    if (messageTableView_)
        messageTableView_->setBackgroundColor(color);
}

void TavoMessageTableViewController::setBackgroundImage(const QPixmap& image)
{
    if (!messageTableView_)
        return;
    auto* background = new plat::ImageView(image, messageTableView_);
    background->setFrame(messageTableView_->bounds());
    background->lower();
}

// ---- sending ----------------------------------------------------------

void TavoMessageTableViewController::didSendMessageWithText(const QString& text)
{
    // Nothing is added to the list here. A delegate that wants the message shown passes it to
    // addMessage, and this holds for the other kinds of message too.
    if (auto* d = delegate_.get())
        d->didSendText(text, messageSender_, QDateTime::currentDateTime());
}

void TavoMessageTableViewController::didSendMessageWithPhoto(const QImage& photo)
{
    if (auto* d = delegate_.get()) {
        d->didSendPhoto(photo, messageSender_, QDateTime::currentDateTime());
        // The keyboard goes and the bar settles after a photo.
        if (inputViewchat_) {
            inputViewchat_->textView()->resignFirstResponder();
            inputViewchat_->setTranslation(QPoint(0, 5));
        }
    }
}

void TavoMessageTableViewController::didSendMessageWithVideoConverPhoto(const QImage& videoConverPhoto,
                                                                        const QString& videoPath)
{
    if (auto* d = delegate_.get())
        d->didSendVideoConverPhoto(videoConverPhoto, videoPath, messageSender_, QDateTime::currentDateTime());
}

void TavoMessageTableViewController::didSendMessageWithVoice(const QString& voicePath, const QString& voiceDuration)
{
    if (auto* d = delegate_.get())
        d->didSendVoice(voicePath, voiceDuration, messageSender_, QDateTime::currentDateTime());
}

void TavoMessageTableViewController::didSendEmotionMessageWithEmotionPath(const QString& emotionPath)
{
    if (auto* d = delegate_.get())
        d->didSendEmotion(emotionPath, messageSender_, QDateTime::currentDateTime());
}

void TavoMessageTableViewController::didSendGeolocationsMessageWithGeolocaltions(
    const QString& geolocations, const std::optional<plat::Location>& location)
{
    // The picture is a fixed drawing from the app's images; the place itself travels in the text
    // and the optional location.
    if (auto* d = delegate_.get())
        d->didSendGeoLocationsPhoto(plat::Image::named(QStringLiteral("Fav_Cell_Loc")).toImage(), geolocations,
                                    location, messageSender_, QDateTime::currentDateTime());
}

// ---- the table --------------------------------------------------------

bool TavoMessageTableViewController::displaysTimestamp(const plat::IndexPath& indexPath)
{
    auto* d = delegate_.get();
    // With no delegate or no answer, the time is shown.
    const std::optional<bool> answer = d ? d->shouldDisplayTimestampForRowAtIndexPath(indexPath) : std::nullopt;
    return answer.value_or(true);
}

int TavoMessageTableViewController::calculateCellHeightWithMessage(const TavoMessagePtr& message,
                                                                   const plat::IndexPath& indexPath)
{
    // A row without a message takes no height, which matches the null that
    // messageForRowAtIndexPath can return.
    if (!message)
        return 0;
    return TavoMessageTableViewCell::calculateCellHeightWithMessage(*message, displaysTimestamp(indexPath));
}

int TavoMessageTableViewController::numberOfRowsInSection(plat::TableView*, int)
{
    return int(messages_.size());
}

TavoMessagePtr TavoMessageTableViewController::messageForRowAtIndexPath(const plat::IndexPath& indexPath)
{
    // value() gives a null pointer for a row outside the list, where at() or an index would be an
    // error.
    return messages_.value(indexPath.row);
}

plat::TableViewCell* TavoMessageTableViewController::cellForRowAtIndexPath(plat::TableView* tableView,
                                                                           const plat::IndexPath& indexPath)
{
    auto* source = dataSource_.get();
    const TavoMessagePtr message = source ? source->messageForRowAtIndexPath(indexPath) : nullptr;
    const bool timestamp = displaysTimestamp(indexPath);
    // The cast gives null both when no cell is waiting for reuse and when the waiting one is of
    // another class; either way a new cell is made.
    auto* cell = qobject_cast<TavoMessageTableViewCell*>(tableView->dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell) {
        cell = new TavoMessageTableViewCell(message, timestamp, kCellIdentifier);
        // The delegate is set once per cell, as reused cells come back to the same table. The
        // index path and the message differ from row to row and are set on each pass below.
        cell->setDelegate(this);
    }
    cell->setIndexPath(indexPath);
    cell->configureCellWithMessage(message, timestamp);
    cell->setBackgroundColor(tableView->backgroundColor());
    // The delegate comes last, so its changes to the cell are not overwritten by the configuring
    // and colouring above.
    if (auto* d = delegate_.get())
        d->configureCell(cell, indexPath);
    return cell;
}

qreal TavoMessageTableViewController::heightForRowAtIndexPath(plat::TableView*, const plat::IndexPath& indexPath)
{
    auto* source = dataSource_.get();
    // Height and cell take the message from the same source and ask the same time stamp question,
    // so the row has the height its content was measured for.
    return calculateCellHeightWithMessage(source ? source->messageForRowAtIndexPath(indexPath) : nullptr, indexPath);
}

void TavoMessageTableViewController::scrollViewDidScroll(plat::ScrollView* scrollView)
{
    auto* d = delegate_.get();
    if (!d || d->shouldLoadMoreMessagesScrollToTop() != std::optional<bool>(true))
        return;
    const int y = scrollView->contentOffset().y();
    // More messages are asked for while the offset lies between 0 and the header's height, and not
    // while the list is pulled past its top. Each scroll event in that range asks again until the
    // loading flag is set, so it has to be raised as soon as loading starts.
    if (y >= 0 && y <= kHeaderHeight && !loadingMoreMessage_)
        d->loadMoreMessagesScrollTotop();
}

void TavoMessageTableViewController::scrollViewWillBeginDragging(plat::ScrollView*)
{
    isUserScrolling_ = true;
    // The menu is anchored to a bubble that is about to move away from under it.
    if (plat::MenuController::sharedMenuController().isMenuVisible())
        plat::MenuController::sharedMenuController().setMenuVisible(false, true);
    if (textViewInputViewType_ == InputEmotion || textViewInputViewType_ == InputShareMenu)
        layoutOtherMenuViewHiden(true);
    if (inputViewchat_) {
        inputViewchat_->textView()->resignFirstResponder();
        inputViewchat_->setTranslation(QPoint(0, 5));
    }
}

void TavoMessageTableViewController::scrollViewDidEndDragging(plat::ScrollView*, bool)
{
    isUserScrolling_ = false;
}

// ---- input bar, keyboard and panels -----------------------------------

void TavoMessageTableViewController::chatmessageInputViewSend(ChatMessageInputView* bar, const QString& text)
{
    didSendMessageWithText(text);
    bar->textView()->setText(QString());
}

void TavoMessageTableViewController::chatmessageInputViewNeedPhotoType(ChatMessageInputView*, int type)
{
    // 1 opens the camera and 0 the photo library; other values do nothing.
    if (type == 1)
        snapImage();
    else if (type == 0)
        pickImage();
}

void TavoMessageTableViewController::didSelectedMultipleMediaAction()
{
    // The kind of input is set before the layout call, which reads it to decide which panel rises.
    textViewInputViewType_ = InputShareMenu;
    layoutOtherMenuViewHiden(false);
}

void TavoMessageTableViewController::inputTextViewWillBeginEditing(plat::TextView*)
{
    // With this kind set, keyboardShow moves the table along with the bar.
    textViewInputViewType_ = InputText;
}

void TavoMessageTableViewController::inputTextViewDidBeginEditing(plat::TextView*)
{
    // Zero stands for not measured yet. viewWillAppear normally sets 30 first.
    if (previousTextViewContentHeight_ == 0)
        previousTextViewContentHeight_ = getTextViewContentH();
}

void TavoMessageTableViewController::didSendTextAction(const QString& text)
{
    if (auto* d = delegate_.get())
        d->didSendText(text, messageSender_, QDateTime::currentDateTime());
}

void TavoMessageTableViewController::didSendFaceAction(bool sendFace)
{
    // True swaps the keyboard for the emotion panel; false gives the text view the focus again,
    // which brings the keyboard back.
    if (sendFace) {
        textViewInputViewType_ = InputEmotion;
        layoutOtherMenuViewHiden(false);
    } else if (inputViewchat_) {
        inputViewchat_->textView()->becomeFirstResponder();
    }
}

void TavoMessageTableViewController::didChangeSendVoiceAction(bool changed)
{
    // With text as the current input there is no panel to take down.
    if (changed && textViewInputViewType_ != InputText)
        layoutOtherMenuViewHiden(true);
}

void TavoMessageTableViewController::presentPicker(plat::ImagePickerController::SourceType source)
{
    // A device may lack a source, such as a camera, so this is tested before a picker is made.
    if (!plat::ImagePickerController::isSourceTypeAvailable(source)) {
        showUnsupportedSourceAlert();
        return;
    }
    auto* picker = new plat::ImagePickerController;
    picker->setSourceType(source);
    picker->setAllowsEditing(false);
    picker->setDelegate(this);
    presentViewController(picker, true);
}

void TavoMessageTableViewController::snapImage()
{
    presentPicker(plat::ImagePickerController::SourceType::Camera);
}

void TavoMessageTableViewController::pickImage()
{
    presentPicker(plat::ImagePickerController::SourceType::PhotoLibrary);
}

void TavoMessageTableViewController::showUnsupportedSourceAlert()
{
    auto* alert = new plat::AlertView(QStringLiteral("提示"), QStringLiteral("当前设备不支持此功能"), this,
                                      QStringLiteral("确定"));
    alert->show();
}

void TavoMessageTableViewController::didFinishPickingMediaWithInfo(plat::ImagePickerController* picker,
                                                                   const QVariantMap& info)
{
    didSendMessageWithPhoto(info.value(QLatin1String(plat::ImagePickerController::OriginalImageKey)).value<QImage>());
    picker->dismissViewControllerAnimated(true);
}

void TavoMessageTableViewController::imagePickerControllerDidCancel(plat::ImagePickerController* picker)
{
    picker->dismissViewControllerAnimated(true);
}

TavoShareMenuView* TavoMessageTableViewController::shareMenuView()
{
    if (!shareMenuView_) {
        // The menu is made on first use, just below the view's lower edge and fully transparent,
        // so that creating it shows nothing; showPanel moves it into view.
        auto* menu = new TavoShareMenuView(QRect(0, view()->height(), view()->width(), keyboardViewHeight_), view());
        menu->setDelegate(this);
        menu->setBackgroundColor(kPanelGrey);
        menu->setAlpha(0);
        menu->setShareMenuItems(shareMenuItems_);
        menu->reloadData();
        shareMenuView_ = menu;
    }
    view()->bringSubviewToFront(shareMenuView_);
    return shareMenuView_;
}

TavoEmotionManagerView* TavoMessageTableViewController::emotionManagerView()
{
    if (!emotionManagerView_) {
        auto* panel =
            new TavoEmotionManagerView(QRect(0, view()->height(), view()->width(), keyboardViewHeight_), view());
        panel->setDelegate(this);
        panel->setDataSource(this);
        panel->setBackgroundColor(kPanelGrey);
        panel->setAlpha(0);
        emotionManagerView_ = panel;
    }
    // The panel is raised to the front on every call, since other subviews may have been added or
    // raised since it was made.
    view()->bringSubviewToFront(emotionManagerView_);
    return emotionManagerView_;
}

void TavoMessageTableViewController::showPanel(plat::View* panel, bool shown)
{
    QRect frame = panel->frame();
    // In a view 600 high with panels of 216, a shown panel has its top at 384 and a hidden one at
    // 600, just outside.
    frame.moveTop(shown ? view()->height() - keyboardViewHeight_ : view()->height());
    panel->setFrame(frame);
    panel->setAlpha(shown ? 1 : 0);
    panel->setVisible(shown);
}

void TavoMessageTableViewController::layoutOtherMenuViewHiden(bool hide)
{
    // The chosen panel rises where the keyboard would be and the bar sits on
    // it; hiding takes both panels down and the bar back to the bottom.
    const bool emotion = !hide && textViewInputViewType_ == InputEmotion;
    const bool share = !hide && textViewInputViewType_ == InputShareMenu;
    // The accessor creates the panel, so the pointer is tested first: hiding must not build a
    // panel that was never opened. When one panel rises, this same step takes the other down.
    if (emotion || emotionManagerView_)
        showPanel(emotionManagerView(), emotion);
    if (share || shareMenuView_)
        showPanel(shareMenuView(), share);
    const int lift = emotion || share ? keyboardViewHeight_ : 0;
    if (inputViewchat_) {
        // The accessors have just raised a panel to the front, so the bar has to be put above it
        // again.
        view()->bringSubviewToFront(inputViewchat_);
        inputViewchat_->setTranslation(QPoint(0, -lift));
    }
    if (messageTableView_) {
        // The inset covers the bar and what lies under it, so the last message stays reachable.
        // The list goes to its end only when something rises; on hiding, the reader keeps the
        // place.
        messageTableView_->setContentInset(plat::EdgeInsets{0, 0, kInputBarHeight + lift, 0});
        if (lift)
            scrollToBottomAnimated(false);
    }
}

void TavoMessageTableViewController::keyboardShow(const plat::Notification& notification)
{
    // The observers live as long as the controller, so a keyboard opened for another screen is
    // reported here too and has to be ignored.
    if (!inputViewchat_ || !view()->isVisible())
        return;
    const QRect keyboard = notification.userInfo.value(plat::Keyboard::FrameEndUserInfoKey).toRect();
    inputViewchat_->setTranslation(QPoint(0, -keyboard.height()));
    // For emotion or share input just the bar follows the keyboard; the inset and the scrolling
    // belong to text input.
    if (textViewInputViewType_ == InputText) {
        if (messageTableView_)
            messageTableView_->setContentInset(plat::EdgeInsets{0, 0, kInputBarHeight + keyboard.height(), 0});
        scrollToBottomAnimated(false);
        if (inputViewchat_->textView()->isFirstResponder()) {
            // The panels become transparent but keep their frames; the next
            // layoutOtherMenuViewHiden call places them anew.
            if (shareMenuView_)
                shareMenuView_->setAlpha(0);
            if (emotionManagerView_)
                emotionManagerView_->setAlpha(0);
        }
    }
}

void TavoMessageTableViewController::keyboardHide(const plat::Notification&)
{
    if (!inputViewchat_)
        return;
    // This is what closes the keyboard when the call comes from a tap beside a bubble, because
    // then the keyboard is still up.
    inputViewchat_->textView()->resignFirstResponder();
    inputViewchat_->setTranslation(QPoint());
    if (messageTableView_)
        messageTableView_->setContentInset(plat::EdgeInsets{0, 0, kInputBarHeight, 0});
}

double TavoMessageTableViewController::getTextViewContentH() const
{
    // The text view is 30 high for one line; it grows with more.
    return inputViewchat_ ? std::max(30, inputViewchat_->textView()->contentHeight()) : 30;
}

void TavoMessageTableViewController::layoutAndAnimateMessageInputTextView()
{
    if (!inputViewchat_)
        return;
    const double height = getTextViewContentH();
    // The bar grows upwards. If the text goes from 30 to 48, the change is 18, and a bar at y 550
    // with height 50 becomes y 532 with height 68, so its lower edge stays at 600. A negative
    // change shrinks it the same way.
    const int change = int(height - previousTextViewContentHeight_);
    if (change == 0)
        return;
    QRect frame = inputViewchat_->frame();
    inputViewchat_->setFrame(QRect(0, frame.y() - change, frame.width(), frame.height() + change));
    // The new height becomes the base for the next change; otherwise the same growth would be
    // added at every keystroke.
    previousTextViewContentHeight_ = height;
}

void TavoMessageTableViewController::didSelecteShareMenuItem(const TavoShareMenuItem&, int index)
{
    if (index != 0 && index != 1)
        return;
    // The helper is a member because the picker answers long after this method has returned. It is
    // made once and used again.
    if (!photographyHelper_)
        photographyHelper_ = std::make_unique<TavoPhotographyHelper>();
    const auto source = index == 0 ? plat::ImagePickerController::SourceType::PhotoLibrary
                                   : plat::ImagePickerController::SourceType::Camera;
    QPointer<TavoMessageTableViewController> self(this);
    photographyHelper_->showOnPickerViewControllerSourceType(
        source, this, [self](const QImage& image, const QVariantMap& mediaInfo) {
            if (!self)
                return;
            // The image handed over directly goes first, and the one in the media info is the
            // fallback. If both are empty, nothing is sent.
            if (!image.isNull()) {
                self->didSendMessageWithPhoto(image);
                return;
            }
            const QImage picked =
                mediaInfo.value(QLatin1String(plat::ImagePickerController::OriginalImageKey)).value<QImage>();
            if (!picked.isNull())
                self->didSendMessageWithPhoto(picked);
        });
}

void TavoMessageTableViewController::didSelecteEmotion(const EmojiManager::Emotion& emotion, const plat::IndexPath&)
{
    // A chosen emotion puts its text code into the input bar and sends nothing yet; it leaves with
    // the rest of the text. An entry without a picture is ignored.
    if (!emotion.picturePath.isEmpty())
        didSendEmotionMessageWithEmotion(emotion.text);
}

void TavoMessageTableViewController::didSendEmotionMessageWithEmotion(const QString& text)
{
    if (inputViewchat_ && !text.isEmpty())
        inputViewchat_->textView()->insertText(text);
}

// ---- recording --------------------------------------------------------

QString TavoMessageTableViewController::levelPictureName(double peak)
{
    // The limits rise, so the first one that is not below the peak decides. A peak of 0 gives
    // picture 01, 0.10 stops at 0.13 and gives 03, and anything above 0.83 keeps the preset 14.
    // The order of the values must stay ascending.
    static const double kUpper[] = {0, 0.06, 0.13, 0.20, 0.27, 0.34, 0.41, 0.48, 0.55, 0.62, 0.69, 0.76, 0.83};
    int picture = 14;
    for (int i = 0; i < 13; ++i) {
        if (peak <= kUpper[i]) {
            picture = i + 1;
            break;
        }
    }
    // The number is padded to two digits to match the picture names, as in record_animate_03.png.
    return QStringLiteral("record_animate_%1.png").arg(picture, 2, 10, QLatin1Char('0'));
}

void TavoMessageTableViewController::detectionVoice(double peak)
{
    // The level pictures are drawings: the name without its ".png" finds them.
    if (imageView_)
        imageView_->setImage(plat::Image::named(levelPictureName(peak).chopped(4)));
}

void TavoMessageTableViewController::updateLevelMeter(double peak)
{
    if (imageView_)
        detectionVoice(peak);
}

void TavoMessageTableViewController::didStartRecordingVoiceAction()
{
    onRecording();
}
void TavoMessageTableViewController::didFinishRecoingVoiceAction()
{
    onFinish();
}
void TavoMessageTableViewController::didCancelRecordingVoiceAction()
{
    onCancel();
}

void TavoMessageTableViewController::onRecording()
{
    // A second start during a recording would put up another overlay and restart the shared
    // recorder.
    if (isPlaying_ || isRecording_)
        return;
    isRecording_ = true;
    // Each new recording gets its full number of retries.
    recordingRetries_ = 0;
    // Inside a navigation controller the overlay goes on that controller's view, so it also covers
    // the navigation bar.
    QWidget* host = navigationController() ? static_cast<QWidget*>(navigationController()->view()) : view();
    auto* hud = new plat::ProgressHUD(host);
    // The overlay owns the picture while it shows and takes it along when it
    // goes; a new recording makes a new one.
    if (!imageView_)
        imageView_ = new plat::ImageView;
    imageView_->setImage(plat::Image::named(QStringLiteral("record_animate_01")));
    imageView_->setFrame(QRect(0, 0, 37, 55));
    hud->setMode(plat::ProgressHUD::Mode::CustomView);
    hud->setCustomView(imageView_);
    hud->setLabelText(QStringLiteral("手指上划,取消发送"));
    hud->setRemoveFromSuperViewOnHide(true);
    hud->show(true);
    HUD_ = hud;
    RecorderManager* recorder = RecorderManager::sharedManager();
    // The delegate is set before the start, so that a failure reported straight away reaches this
    // screen.
    recorder->setDelegate(this);
    recorder->startRecording();
}

void TavoMessageTableViewController::onFinish()
{
    // The flag goes down first, so a retry or a failure that is still waiting finds no recording
    // and does nothing. The finished file arrives later through recordingFinishedWithFileName.
    isRecording_ = false;
    RecorderManager::sharedManager()->stopRecording();
    if (HUD_)
        HUD_->hide(true);
}

void TavoMessageTableViewController::onCancel()
{
    // Cancelling takes the place of stopping here. A failure reported meanwhile is queued, so it
    // runs after the flag below has been cleared.
    RecorderManager::sharedManager()->cancelRecording();
    if (HUD_)
        HUD_->hide(true);
    isRecording_ = false;
}

void TavoMessageTableViewController::retry()
{
    // A retry that comes due after the finger was lifted starts nothing.
    if (!isRecording_)
        return;
    RecorderManager* recorder = RecorderManager::sharedManager();
    // The failed attempt is dropped before a new one starts, and the delegate is set again in case
    // the shared recorder has been given another one.
    recorder->cancelRecording();
    recorder->setDelegate(this);
    recorder->startRecording();
}

void TavoMessageTableViewController::recordingFailed(const QString& message)
{
    QPointer<TavoMessageTableViewController> self(this);
    // The message is copied into the queued call, which may run after the caller's string has
    // gone.
    plat::mainQueue().async([self, message] {
        if (self)
            self->recordingFailedOnMainThread(message);
    });
}

void TavoMessageTableViewController::recordingFailedOnMainThread(const QString& message)
{
    // A failure that arrives after the finger was lifted or the recording was cancelled needs
    // neither a retry nor a message.
    if (!isRecording_)
        return;
    // The first start is not counted as a retry: with a limit of 3 there would be four attempts
    // before the message appears.
    if (recordingRetries_ < kMaxRecordingRetries) {
        ++recordingRetries_;
        plat::after(
            kRetryDelayMs, [this] { retry(); }, this);
        return;
    }
    // The microphone does not start: say so instead of trying for ever.
    isRecording_ = false;
    if (HUD_) {
        // The overlay already on screen turns from picture to text and stays a little longer, so
        // the message can be read.
        HUD_->setMode(plat::ProgressHUD::Mode::Text);
        HUD_->setLabelText(message);
        HUD_->hide(true, 1.5);
    }
}

void TavoMessageTableViewController::levelMeterChanged(float level)
{
    QPointer<TavoMessageTableViewController> self(this);
    // The level is passed by value to the main thread, where the picture may be changed.
    plat::mainQueue().async([self, level] {
        if (self)
            self->updateLevelMeter(level);
    });
}

void TavoMessageTableViewController::recordingFinishedWithFileName(const QString& filePath, double time)
{
    QPointer<TavoMessageTableViewController> self(this);
    plat::mainQueue().async([self, filePath, time] {
        if (self)
            self->recordingFinishedOnMainThread(filePath, time);
    });
}

void TavoMessageTableViewController::recordingFinishedOnMainThread(const QString& filePath, double time)
{
    auto* d = delegate_.get();
    // When the screen is its own delegate, this call would land in recordingFinishedWithFileName
    // above, which queues this method again without end. The comparison breaks that circle, so a
    // recording is passed on only to another object.
    if (d && d != static_cast<TavoMessageTableViewControllerDelegate*>(this))
        d->recordingFinishedWithFileName(filePath, time);
}

void TavoMessageTableViewController::didDragOutsideAction()
{
    // The recording is dropped as soon as the finger leaves the button. The overlay stays up with
    // the cancel picture until the finish or cancel action hides it.
    RecorderManager::sharedManager()->cancelRecording();
    if (imageView_)
        imageView_->setImage(plat::Image::named(QStringLiteral("RecordCancel")));
}

void TavoMessageTableViewController::didDragInsideAction()
{
    // The chat's own recording overlay, which pauses here, is never shown on
    // this screen: nothing starts the chat's recorder.
}

QString TavoMessageTableViewController::getRecorderPath()
{
    // The hour on a 12-hour clock, without the half-day mark.
    const QDateTime now = QDateTime::currentDateTime();
    // Hours 0 and 12 both become 12, and 15 becomes 3, padded to 03 in the name.
    const int hour = now.time().hour() % 12 == 0 ? 12 : now.time().hour() % 12;
    // The stamp is put together from parts because the hour is worked out by hand; 15:07:09 ends
    // it with 03-07-09.
    const QString stamp = now.toString(QStringLiteral("yyyy-MM-dd-"))
                          + QStringLiteral("%1").arg(hour, 2, 10, QLatin1Char('0'))
                          + now.toString(QStringLiteral("-mm-ss"));
    return QStringLiteral("%1/Documents/%2-MySound.caf").arg(plat::AppFolders::home(), stamp);
}
