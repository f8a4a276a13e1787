#pragma once

#include "app/screens/BaseViewController.h"
#include "chat/ChatMainView.h"
#include "im/IMServerManager.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/RefreshComponent.h"
#include "services/ADTChatMessage.h"
#include "services/ADTIMGroup.h"

#include <QPointer>

#include <optional>

namespace plat {
class View;
}

// The screen of one conversation, one-to-one or in a group. It shows the
// stored messages of the chat, sends texts, pictures from the album and
// hold-to-talk voice through the chat sign-in manager, stores what the
// manager accepted and follows the send states; it resends a failed
// message, copies or keeps a text, opens notices, contact cards and the
// group's information.
//
// Opened with a row naming the conversation: a person's chat id ("1023_" +
// user id; a bare user id gets the prefix) with chat type 0, or a group
// chat id ("1023" + group id) with chat type 1. While it is on display it
// holds the manager's delegate slot; when it goes it gives the slot back,
// only if it still holds it.
class ChatMainViewController : public BaseViewController,
                               public ChatMainViewDelegate,
                               public IMServerManagerDelegate,
                               public plat::ImagePickerControllerDelegate,
                               public plat::ActionSheetDelegate,
                               public plat::RefreshComponentDelegate {
    Q_OBJECT
public:
    explicit ChatMainViewController(const ADTChatMessage& msg);
    ~ChatMainViewController() override;

    // The row the screen was opened with (ids made whole), or the failed
    // message being resent.
    const ADTChatMessage& msg() const { return m_currentMsg; }
    bool isGroup() const { return isGroup_; }
    const ADTIMGroup& m_group() const { return group_; }
    // The conversation: the person's or the group's chat id.
    QString chatId() const;
    ChatMainView* m_mainView() const { return mainView_; }
    // The hint over an empty conversation while it is shown.
    plat::View* backgroundView() const { return backgroundView_; }
    // The bubble of the last long press; the text actions work on it.
    ChatBaseTableViewCell* m_reSendCell() const { return reSendCell_; }
    // The picture last asked for full screen (a file path or an address).
    QString m_expandPhoto() const { return expandPhoto_; }

    // Reads the chat's newest page from the store into the table, marks the
    // chat read, and asks the kit for a page of history (which is not shown). A store that
    // cannot be read leaves the table as it was and says so in a tip.
    void refreshView();
    // The pull header's page: reads the page before the oldest row shown and
    // hands it to the view. Answers how many rows came (0 on a failed read,
    // which a tip tells).
    int loadEarlierPage();
    // Whether the last read of a page failed.
    bool pageReadFailed() const { return pageReadFailed_; }
    // The picture is sent: m_image on a copy of the opening row.
    void sendPicture(const QImage& image);

    // ChatMainViewDelegate
    void backBtnClicked() override;
    void OnEnterGroupSet(const ADTIMGroup& group) override;
    void sendMsgWith(const ADTChatMessage& message) override;
    void selectEmotionBtn() override;
    void selectTakePhotoBtn() override;
    void selectPhotoBtn() override;
    void onRemoveTipView() override;
    void startRecord() override;
    void endRecordAndSend() override;
    void cancenRecord() override {}
    void ChatTextTableViewLongPressed(ChatTextTableViewCell* cell) override;
    void ChatPictureTableViewCellLongPressed(ChatPictureTableViewCell* cell) override;
    void ChatAudioTableViewCellLongPressed(ChatAudioTableViewCell* cell) override;
    void onSeeCurrentImageIdBigPic(const QString& address) override;
    void onInfoBtnClicked(const ADTChatMessage& message) override;
    void headClicked(const QString& memberId) override;
    void clickFailedIcon(const ADTChatMessage& message) override;

    // IMServerManagerDelegate
    void onReceivedNewMessageCallback(const ADTChatMessage& message) override;
    void OnGetHistoryMessages(const QList<ADTChatMessage>&) override {}
    void Msg(const VYMessagePtr& message, int sendStatus, float progress) override;
    void levelMeterChanged(int level) override;

    // ImagePickerControllerDelegate
    void didFinishPickingMediaWithInfo(plat::ImagePickerController* picker, const QVariantMap& info) override;
    void imagePickerControllerDidCancel(plat::ImagePickerController* picker) override;

    // ActionSheetDelegate: the text actions "取消", "复制", "收藏".
    void clickedButtonAtIndex(plat::ActionSheet* actionSheet, int buttonIndex) override;

    // The pull header was released: the page before the oldest row shown
    // comes on top.
    void refreshViewBeginRefreshing(plat::RefreshComponent* refreshView) override;

    // The account was signed in elsewhere: back to the login page.
    void loginOut();

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    // Stamps an outgoing row with the time and its time-header key.
    static void stampTime(ADTChatMessage& message);
    // Sends a picture or voice row: refused while chat is down (a tip),
    // stored in state 0 and shown at once.
    void sendMedia(ADTChatMessage message);
    // What becomes of a row sent: stored as being sent, and shown on
    // `screen` while it is there.
    static IMServerManager::Taken takenBy(ChatMainViewController* screen);
    // A row sent changed (a picture's files made, a send failed before it
    // went): its bubble follows while `screen` is there.
    static IMServerManager::Changed changedFor(ChatMainViewController* screen);
    void showTip(const QString& text);
    // A page read from the store, or nothing (with the failure tip shown).
    std::optional<QList<ADTChatMessage>> readPage(const ADTChatMessage* oldest, bool newest);
    void removeTableviewBg();
    void showTableviewBg();
    void favourite(const ADTChatMessage& message);
    void resend(const ADTChatMessage& message);

    ADTChatMessage m_currentMsg;
    bool isGroup_ = false;
    ADTIMGroup group_;
    QPointer<ChatMainView> mainView_;
    QPointer<ChatBaseTableViewCell> reSendCell_;
    QString expandPhoto_;
    bool pageReadFailed_ = false;
    QPointer<plat::View> backgroundView_;
    QPointer<plat::ViewController> loginPage_;
};
