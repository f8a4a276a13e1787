/*
 * Declares a chat screen that stands between a message table, an input bar, media panels, an image
 * picker and the voice recorder, plus two interfaces through which it asks for rows and reports
 * what was sent. The screen implements both interfaces itself, so a subclass can answer by
 * overriding, or another object can be set as delegate or data source. User actions arrive through
 * the input, menu, emotion and picker callbacks and leave through the didSend calls with a sender
 * and a time. Recorder reports may start on another thread, so the outcome passes to a main-thread
 * hook before a subclass sends it.
 */
#pragma once

#include "chat/socketchat/ChatMessageInputView.h"
#include "chat/socketchat/TavoEmotionManagerView.h"
#include "chat/socketchat/TavoLocationHelper.h"
#include "chat/socketchat/TavoMessage.h"
#include "chat/socketchat/TavoMessageInputView.h"
#include "chat/socketchat/TavoMessageTableViewCell.h"
#include "chat/socketchat/TavoPhotographyHelper.h"
#include "chat/socketchat/TavoShareMenuView.h"

#include "voice/RecorderManager.h"

#include "platform/foundation/Location.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WeakDelegate.h"

#include <QList>
#include <QPointer>

#include <memory>
#include <optional>

class QTimer;

namespace plat {
// A forward declaration is enough because the keyboard handlers only take the notification by
// reference.
struct Notification;
} // namespace plat

// Where the web-socket chat screen's rows come from.
class TavoMessageTableViewControllerDataSource {
public:
    virtual ~TavoMessageTableViewControllerDataSource() = default;
    // The one pure virtual call here, so a class that implements this interface has to supply it
    // before it can be instantiated.
    virtual TavoMessagePtr messageForRowAtIndexPath(const plat::IndexPath& indexPath) = 0;
};

// What the web-socket chat screen tells and asks its owner. A question
// answered with no value counts as not answered.
class TavoMessageTableViewControllerDelegate {
public:
    virtual ~TavoMessageTableViewControllerDelegate() = default;
    // Like the other reports in this interface, this has an empty body, so an owner overrides just
    // the kinds of message it handles and silently drops the rest.
    virtual void didSendText(const QString& text, const QString& sender, const QDateTime& date) {}
    virtual void didSendPhoto(const QImage& photo, const QString& sender, const QDateTime& date) {}
    // Carries a still picture for the bubble together with the path of the video itself; the
    // video's contents are not passed.
    virtual void didSendVideoConverPhoto(const QImage& videoConverPhoto, const QString& videoPath,
                                         const QString& sender, const QDateTime& date)
    {
    }
    // The duration travels as text, while recordingFinishedWithFileName gives it as a number of
    // seconds.
    virtual void didSendVoice(const QString& voicePath, const QString& voiceDuration, const QString& sender,
                              const QDateTime& date)
    {
    }
    virtual void didSendEmotion(const QString& emotionPath, const QString& sender, const QDateTime& date) {}
    // The location is optional, so an implementer must check it before use; the picture and the
    // place text come as separate arguments.
    virtual void didSendGeoLocationsPhoto(const QImage& geoLocationsPhoto, const QString& geolocations,
                                          const std::optional<plat::Location>& location, const QString& sender,
                                          const QDateTime& date)
    {
    }
    // The default of no value keeps "not answered" apart from an explicit false, which a plain
    // bool could not do.
    virtual std::optional<bool> shouldDisplayTimestampForRowAtIndexPath(const plat::IndexPath& indexPath)
    {
        return std::nullopt;
    }
    virtual void configureCell(TavoMessageTableViewCell* cell, const plat::IndexPath& indexPath) {}
    virtual std::optional<bool> shouldPreventScrollToBottomWhileUserScrolling() { return std::nullopt; }
    virtual std::optional<bool> shouldLoadMoreMessagesScrollToTop() { return std::nullopt; }
    virtual void loadMoreMessagesScrollTotop() {}
    // A finished recording: the voice file and its length in seconds.
    virtual void recordingFinishedWithFileName(const QString& filePath, double time) {}
};

// A chat screen of web-socket chat messages: the table of bubbles, the input
// bar at the bottom with its face board and media panel, the share menu and
// emotion panels, and hold-to-talk recording. It holds no conversation of
// its own: a subclass fills `messages` and answers the delegate calls.
class TavoMessageTableViewController : public plat::ViewController,
                                       public RecordingDelegate,
                                       public ChatMessageInputViewDelegate,
                                       public plat::ImagePickerControllerDelegate,
                                       public plat::TableViewDataSource,
                                       public plat::TableViewDelegate,
                                       public plat::AlertViewDelegate,
                                       public TavoMessageTableViewControllerDelegate,
                                       public TavoMessageTableViewControllerDataSource,
                                       public TavoMessageInputViewDelegate,
                                       public TavoMessageTableViewCellDelegate,
                                       public TavoShareMenuViewDelegate,
                                       public TavoEmotionManagerViewDelegate,
                                       public TavoEmotionManagerViewDataSource {
    Q_OBJECT
public:
    // The underlying type is unsigned and the enum is unscoped, so its values go into
    // textViewInputViewType_ without a cast.
    enum TextViewInputViewType : unsigned { InputNone = 0, InputText = 1, InputEmotion = 2, InputShareMenu = 3 };
    static constexpr int kInputBarHeight = 45;
    static constexpr int kHeaderHeight = 44;
    // Recording restarts after a failed start at most this often.
    static constexpr int kMaxRecordingRetries = 3;
    // In milliseconds. With kMaxRecordingRetries at 3, waiting this long before each retry adds up
    // to 300 ms.
    static constexpr int kRetryDelayMs = 100;

    TavoMessageTableViewController();
    ~TavoMessageTableViewController() override;

    // The rows, oldest first. Change them only through the list operations
    // below (on the main thread), which keep the table in step.
    const QList<TavoMessagePtr>& messages() const { return messages_; }
    // Swaps the stored list and does not touch the table, so a caller with rows already on screen
    // has to reload the table for the two to agree.
    void setMessages(const QList<TavoMessagePtr>& messages) { messages_ = messages; }

    // Rows run oldest first, so a new message belongs at the end, where it leaves the index paths
    // of earlier rows valid.
    void addMessage(const TavoMessagePtr& message);
    // Rows after the removed one move up by one: once row 3 is gone, the former row 4 is row 3, so
    // index paths kept from before must not be reused.
    void removeMessageAtIndexPath(const plat::IndexPath& indexPath);
    // Older messages belong ahead of row 0 and shift what is already there: after 20 are inserted,
    // the former row 0 is row 20. Index paths held across the call therefore point at other
    // messages.
    void insertOldMessages(const QList<TavoMessagePtr>& oldMessages);
    // Does nothing here; a subclass overrides it to act once a message of the given media type has
    // been sent.
    virtual void finishSendMessageWithBubbleMessageType(qint64 mediaType) {}
    bool loadingMoreMessage() const { return loadingMoreMessage_; }
    void setLoadingMoreMessage(bool loading);
    // The last row is messages().size() - 1: 9 for ten messages, but -1, which is no row, for an
    // empty list.
    void scrollToBottomAnimated(bool animated);
    void scrollToRowAtIndexPath(const plat::IndexPath& indexPath, plat::TableViewScrollPosition position,
                                bool animated);
    bool shouldAllowScroll();
    void setBackgroundColor(const QColor& color);
    void setBackgroundImage(const QPixmap& image);

    // Sends, through the delegate, with the sender and the time now.
    void didSendMessageWithText(const QString& text);
    void didSendMessageWithPhoto(const QImage& photo);
    void didSendMessageWithVideoConverPhoto(const QImage& videoConverPhoto, const QString& videoPath);
    // Takes the duration as text, so a subclass passing on a finished recording has to format the
    // seconds first, for example 3.5 as a string.
    void didSendMessageWithVoice(const QString& voicePath, const QString& voiceDuration);
    void didSendEmotionMessageWithEmotionPath(const QString& emotionPath);
    // The matching delegate call also carries a picture, which is not a parameter here and has to
    // be supplied inside the method.
    void didSendGeolocationsMessageWithGeolocaltions(const QString& geolocations,
                                                     const std::optional<plat::Location>& location);

    int calculateCellHeightWithMessage(const TavoMessagePtr& message, const plat::IndexPath& indexPath);

    // Pictures.
    void snapImage();
    void pickImage();

    // Hold-to-talk.
    void onRecording();
    void onFinish();
    void onCancel();
    void retry();
    // The recording picture for a peak level from 0 to 1.
    static QString levelPictureName(double peak);
    void detectionVoice(double peak);
    void updateLevelMeter(double peak);
    bool isRecording() const { return isRecording_; }
    bool isPlaying() const { return isPlaying_; }
    // Null before a HUD exists and again once it has been destroyed, since the member behind it is
    // a QPointer. The other getters that return a QPointer member follow the same rule.
    plat::ProgressHUD* recordingHUD() const { return HUD_; }
    plat::ImageView* recordingImageView() const { return imageView_; }
    // Where the chat's own recorder would write: Documents/<time>-MySound.caf.
    static QString getRecorderPath();

    // The panels and the keyboard.
    void layoutOtherMenuViewHiden(bool hide);
    void layoutAndAnimateMessageInputTextView();
    double getTextViewContentH() const;

    QString messageSender() const { return messageSender_; }
    void setMessageSender(const QString& sender) { messageSender_ = sender; }
    // Returns a copy, so editing the result changes nothing on the screen; pass the edited list to
    // setShareMenuItems.
    QList<TavoShareMenuItem> shareMenuItems() const { return shareMenuItems_; }
    // Only stores the items. A share menu that has already been built is not told about the change
    // here.
    void setShareMenuItems(const QList<TavoShareMenuItem>& items) { shareMenuItems_ = items; }
    TavoMessageTableViewControllerDelegate* delegate() const { return delegate_.get(); }
    // This class implements the interface too, so the screen may be set as its own delegate; the
    // same holds for setDataSource.
    void setDelegate(TavoMessageTableViewControllerDelegate* delegate) { delegate_ = delegate; }
    TavoMessageTableViewControllerDataSource* dataSource() const { return dataSource_.get(); }
    void setDataSource(TavoMessageTableViewControllerDataSource* dataSource) { dataSource_ = dataSource; }

    plat::TableView* messageTableView() const { return messageTableView_; }
    ChatMessageInputView* inputViewchat() const { return inputViewchat_; }
    TavoShareMenuView* shareMenuView();
    TavoEmotionManagerView* emotionManagerView();
    plat::View* headerContainerView() const { return headerContainerView_; }
    plat::ActivityIndicatorView* loadMoreActivityIndicatorView() const { return loadMoreActivityIndicatorView_; }
    unsigned textViewInputViewType() const { return textViewInputViewType_; }
    double previousTextViewContentHeight() const { return previousTextViewContentHeight_; }
    bool isUserScrolling() const { return isUserScrolling_; }
    int keyboardViewHeight() const { return keyboardViewHeight_; }

    // Table.
    int numberOfRowsInSection(plat::TableView* tableView, int section) override;
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    qreal heightForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    void scrollViewDidScroll(plat::ScrollView* scrollView) override;
    void scrollViewWillBeginDragging(plat::ScrollView* scrollView) override;
    void scrollViewDidEndDragging(plat::ScrollView* scrollView, bool willDecelerate) override;

    // Own answers as data source and delegate.
    TavoMessagePtr messageForRowAtIndexPath(const plat::IndexPath& indexPath) override;
    // Replaces the interface's "not answered" with a firm yes, so a screen acting as its own
    // delegate holds back scrolling to the bottom while the user scrolls, unless a subclass
    // overrides this again.
    std::optional<bool> shouldPreventScrollToBottomWhileUserScrolling() override { return true; }

    // The input bar.
    void chatmessageInputViewSend(ChatMessageInputView* bar, const QString& text) override;
    void chatmessageInputViewNeedPhotoType(ChatMessageInputView* bar, int type) override;
    void didStartRecordingVoiceAction() override;
    void didCancelRecordingVoiceAction() override;
    void didFinishRecoingVoiceAction() override;
    void didSelectedMultipleMediaAction() override;

    // The chat's own input bar interface (no bar of this screen sends it).
    void inputTextViewWillBeginEditing(plat::TextView* textView) override;
    void inputTextViewDidBeginEditing(plat::TextView* textView) override;
    void didSendTextAction(const QString& text) override;
    void didSendFaceAction(bool sendFace) override;
    void didChangeSendVoiceAction(bool changed) override;
    void didDragOutsideAction() override;
    void didDragInsideAction() override;

    // The picker.
    void didFinishPickingMediaWithInfo(plat::ImagePickerController* picker, const QVariantMap& info) override;
    void imagePickerControllerDidCancel(plat::ImagePickerController* picker) override;

    // The share menu and the emotion panel.
    void didSelecteShareMenuItem(const TavoShareMenuItem& item, int index) override;
    void didSelecteEmotion(const EmojiManager::Emotion& emotion, const plat::IndexPath& indexPath) override;
    void didSendEmotionMessageWithEmotion(const QString& text);

    // The recorder (reports may come from its threads).
    void levelMeterChanged(float level) override;
    // Also overrides the empty call with the same signature in
    // TavoMessageTableViewControllerDelegate. When the screen is its own delegate, reporting a
    // recording through delegate_ would come straight back into this method.
    void recordingFinishedWithFileName(const QString& filePath, double time) override;
    // Timeout and stop reports are ignored at this level; a subclass that needs them overrides
    // these two.
    void recordingTimeout(const QString& filePath) override {}
    void recordingStopped() override {}
    // The text arrives by reference, so handing it to the main thread needs a copy: the caller's
    // string may be gone by the time that code runs.
    void recordingFailed(const QString& message) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // The recording's outcome on the main thread; the subclass sends it.
    virtual void recordingFinishedOnMainThread(const QString& filePath, double time);
    // The keyboard's notifications.
    void keyboardShow(const plat::Notification& notification);
    void keyboardHide(const plat::Notification& notification);

private:
    void initilzer();
    void setup();
    bool displaysTimestamp(const plat::IndexPath& indexPath);
    void showUnsupportedSourceAlert();
    void presentPicker(plat::ImagePickerController::SourceType source);
    void showPanel(plat::View* panel, bool shown);
    // The main-thread half of recordingFailed, where views and the retry count can be touched
    // without racing the recorder's threads.
    void recordingFailedOnMainThread(const QString& message);

    QList<TavoMessagePtr> messages_;
    // A QPointer does not own its view. It turns null when the view is destroyed, so check it
    // before use, above all in code that runs late, such as timers and recorder reports.
    QPointer<plat::View> headerContainerView_;
    QPointer<plat::ActivityIndicatorView> loadMoreActivityIndicatorView_;
    bool loadingMoreMessage_ = false;
    QPointer<TavoShareMenuView> shareMenuView_;
    QPointer<TavoEmotionManagerView> emotionManagerView_;
    // Solely owned by the screen and destroyed with it; empty until a helper is assigned.
    std::unique_ptr<TavoPhotographyHelper> photographyHelper_;
    // Held by value, so it is built with the screen whether or not a location is ever sent.
    TavoLocationHelper locationHelper_;
    QPointer<plat::TableView> messageTableView_;
    // This and the three switches for voice, media and faces all start on.
    bool allowsPanToDismissKeyboard_ = true;
    bool allowsSendVoice_ = true;
    bool allowsSendMultiMedia_ = true;
    bool allowsSendFace_ = true;
    int inputViewStyle_ = 1;
    bool isUserScrolling_ = false;
    plat::WeakDelegate<TavoMessageTableViewControllerDelegate> delegate_;
    plat::WeakDelegate<TavoMessageTableViewControllerDataSource> dataSource_;
    double previousTextViewContentHeight_ = 0;
    QList<TavoShareMenuItem> shareMenuItems_;
    QString messageSender_;
    QPointer<ChatMessageInputView> inputViewchat_;
    QPointer<plat::ProgressHUD> HUD_;
    QPointer<plat::ImageView> imageView_;
    bool isRecording_ = false;
    bool isPlaying_ = false;
    // Counts towards kMaxRecordingRetries, so it must go back to 0 for a new recording: if it
    // stayed at 2, the next one would have a single retry left.
    int recordingRetries_ = 0;
    // Starts above zero so that a panel laid out before any keyboard notification still has a
    // height to use.
    int keyboardViewHeight_ = 216;
    // Starts as InputText, not InputNone, so the initial value does not mean that no input is
    // active.
    unsigned textViewInputViewType_ = InputText;
    bool observingTextHeight_ = false;
};
