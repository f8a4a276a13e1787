#pragma once

#include "chat/ChatAnswerAtTableViewCell.h"
#include "chat/ChatAudioTableViewCell.h"
#include "chat/ChatPictureTableViewCell.h"
#include "chat/ChatTextTableViewCell.h"
#include "chat/InputAndUploadView.h"
#include "chat/SelectFileView.h"
#include "emoji/SelectEmojiScrollerView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"
#include "platform/ui/WeakDelegate.h"
#include "services/ADTChatMessage.h"
#include "services/ADTIMGroup.h"

#include <QList>
#include <QPointer>
#include <QVector>

class ExpanedImageView;
class RecordTipView;
class SpeCommonTableView;

namespace plat {
class Button;
class ImageView;
class Label;
class RefreshHeader;
} // namespace plat

// What the chat view asks of the chat screen. The view does no storing and
// no sending: every action of the user comes here.
class ChatMainViewDelegate {
public:
    virtual ~ChatMainViewDelegate() = default;
    // "返回" (all voice playback has already stopped).
    virtual void backBtnClicked() {}
    // "设置" of a group chat.
    virtual void OnEnterGroupSet(const ADTIMGroup& group) {}
    // A text to send: body (with emoji codes), m_isFromSelf 1, content type
    // 1, chat id and chat type of the conversation; the screen stamps,
    // sends and stores it, then hands it back with addNewMsg().
    virtual void sendMsgWith(const ADTChatMessage& message) {}
    // The "more" panel: the screen answers "表情" with showSelectEmojiView()
    // and opens the camera or the album for the others.
    virtual void selectEmotionBtn() {}
    virtual void selectTakePhotoBtn() {}
    virtual void selectPhotoBtn() {}
    // The keyboard came up (the screen drops its empty-chat hint).
    virtual void onRemoveTipView() {}
    // Hold-to-talk: start the kit's recording (IMServerManager::StartRecord),
    // send it (the key was released inside; while chat is signed out the
    // view has already discarded the recording), or nothing more (released
    // outside: the view has already discarded it).
    virtual void startRecord() {}
    virtual void endRecordAndSend() {}
    virtual void cancenRecord() {}
    // Long presses on bubbles (the keyboard is already down for a text).
    virtual void ChatTextTableViewLongPressed(ChatTextTableViewCell* cell) {}
    virtual void ChatPictureTableViewCellLongPressed(ChatPictureTableViewCell* cell) {}
    virtual void ChatAudioTableViewCellLongPressed(ChatAudioTableViewCell* cell) {}
    // A picture was tapped; the view has already opened it full screen.
    virtual void onSeeCurrentImageIdBigPic(const QString& address) {}
    // A notice card was tapped: its message (the body is its JSON).
    virtual void onInfoBtnClicked(const ADTChatMessage& message) {}
    // The avatar of someone else in a group chat: their member id.
    virtual void headClicked(const QString& memberId) {}
    // The failed mark of a message: the screen asks "重发消息？".
    virtual void clickFailedIcon(const ADTChatMessage& message) {}
    virtual void onSeeInfo(const QString& msgId) {}
};

// The view of one chat: its navigation bar, the message table (one section
// a message, a bubble cell by content type, a time header over the first
// message of each minute) and the input bar with its "more" and emoji
// panels and the recording tip.
//
// The screen reads the rows from the store a page at a time and hands them
// over: setSourceDataAndRefreshView() shows the chat's newest page,
// insertEarlierPage() (on the pull header) puts the page before it on top,
// keeping the rows in view where they were. Sent and received rows are appended with addNewMsg(); send
// states reach a row with updateCelllWithCid(), an uploaded picture's
// address with updateFileCelllWithCid(), a resent row's new id with
// updateResentMsg().
//
// Geometry (H = screen height, W = width; the screen puts the view 20
// below the top): navigation bar 44; table from 44, H - 124 high; the input
// bar below it (80 high, 90 in a group chat, its lower 20 below the view);
// the "more" panel under the bar, sliding up 90 with the bar 80; the emoji
// panel in the keyboard's place (216). Keyboard notifications move the bar.
class ChatMainView : public plat::View,
                     public plat::TableViewDataSource,
                     public plat::TableViewDelegate,
                     public ChatTextTableViewCellDelegate,
                     public ChatPictureTableViewCellDelegate,
                     public ChatAudioTableViewCellDelegate,
                     public ChatAnswerAtTableViewCellDelagate,
                     public ChatBaseTableViewCellDelegate,
                     public InputAndUploadViewDelegate,
                     public SelectFileViewDelegate,
                     public SelectEmojiScrollerViewDelegate {
    Q_OBJECT
public:
    static constexpr int kPageSize = 30;
    static constexpr int kEmojiPanelHeight = 216;
    static constexpr int kMorePanelLift = 80;

    // A one-to-one chat with the peer of `message` (its m_chatId).
    ChatMainView(const QRect& frame, const ADTChatMessage& message, QWidget* parent = nullptr);
    // A group chat.
    ChatMainView(const QRect& frame, const ADTIMGroup& group, QWidget* parent = nullptr);
    ~ChatMainView() override;

    void setDelegate(ChatMainViewDelegate* delegate) { m_delegate = delegate; }
    ChatMainViewDelegate* delegate() const { return m_delegate.get(); }

    // The conversation: the peer's id or the group chat id.
    QString chatId() const;
    bool isGroup() const { return isGroup_; }

    // --- rows ---------------------------------------------------------------
    // Replaces the rows, ends the pull header's refreshing, scrolls to the newest.
    void setSourceDataAndRefreshView(const QList<ADTChatMessage>& messages);
    void reloadView();
    void reloadDeals();
    // Puts the page before the oldest row shown (as the screen read it) on
    // top, keeping the rows in view where they were; ends the pull header's
    // refreshing. Answers how many rows came.
    int insertEarlierPage(QList<ADTChatMessage> page);
    // The oldest row shown when it was read from the store (the key of the
    // page before it), else nullptr.
    const ADTChatMessage* oldestStoredRow() const;
    // How many rows shown are rows the chat's pages list.
    int storedRowsShown() const;
    // How many rows shown are rows the chat's pages list.
    // Appends a stored (sent or received) message and scrolls to it.
    void addNewMsg(const ADTChatMessage& message);
    void scrollToBottom();
    // A send state (1 sent, -1 failed) of the row with that store id.
    void updateCelllWithCid(const QString& cid, int status);
    // The remote address of an own picture whose upload finished.
    void updateFileCelllWithCid(const QString& cid, const QString& url);
    // A resent row took a new kit id and state.
    void updateResentMsg(const QString& oldCid, const ADTChatMessage& message);
    const QList<ADTChatMessage>& m_arrMsg() const { return messages_; }
    int hightOfCell(int section);
    static QString returnAnalyzedString(const QString& text);

    // --- input --------------------------------------------------------------
    void showSelectEmojiView();
    void hideSelectEmojiView();
    void removeSelectEmojiView();
    void hideKeyboard();
    bool isKeyBoardApperared() const;
    bool isFileSelectViewAppeared() const;
    // A recording level 1 to 10 for the tip (applied on the next turn).
    void setVolumeIndex(int level);
    void adjustInputView(bool closePanel, int offset);

    // InputAndUploadViewDelegate
    void uploadComment(const QString& text) override;
    void startRecord() override;
    void endRecordAndSend() override;
    void cancenRecord() override;
    void setAudioRecprdingTipViewStateIn(bool outside) override;
    void setUploadAudioBtnWithState(bool selected) override;
    void setUploadPicBtnWithState(bool selected) override;
    bool isInputEmjiing() override { return isInputEmojiing_; }
    void setInputFlagToNo() override { isInputEmojiing_ = false; }
    // SelectFileViewDelegate
    void selectEmotionBtn() override;
    void selectTakePhotoBtn() override;
    void selectPhotoBtn() override;
    // SelectEmojiScrollerViewDelegate
    void selectedOriEmoji(const QString& imageCode, const QString& textCode, int index) override;

    // Table
    int numberOfSectionsInTableView(plat::TableView* tableView) override;
    int numberOfRowsInSection(plat::TableView* tableView, int section) override;
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    qreal heightForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    qreal heightForHeaderInSection(plat::TableView*, int) override { return 0; }
    qreal heightForFooterInSection(plat::TableView*, int) override { return 0; }
    void didSelectRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    void scrollViewDidScroll(plat::ScrollView* scrollView) override;
    void scrollViewWillBeginDragging(plat::ScrollView* scrollView) override;

    // Bubbles
    void ChatTextTableViewCellLongPressed(ChatTextTableViewCell* cell) override;
    void ChatPictureTableViewCellLongPressed(ChatPictureTableViewCell* cell) override;
    void ChatAudioTableViewCellLongPressed(ChatAudioTableViewCell* cell) override;
    void onInfoBtnClicked(const ADTChatMessage& message) override;
    void onSeeCurrentImageIdBigPic(const QString& address) override;
    void headClicked(const QString& chaterId) override;
    void clickFailedIcon(const ADTChatMessage& message) override;
    void onSeeInfo(const QString& msgId) override;

    // Parts, for the screen and for tests.
    SpeCommonTableView* m_table = nullptr;
    plat::ImageView* m_navi = nullptr;
    plat::Label* m_titleLab = nullptr;
    plat::Button* m_backBtn = nullptr;
    plat::Button* m_setBtn = nullptr; // group chats only
    InputAndUploadView* m_input = nullptr;
    SelectFileView* m_selectFileView = nullptr;
    SelectEmojiScrollerView* m_selectEmojiView() const { return emojiView_; }
    RecordTipView* m_tipView() const;
    ExpanedImageView* expandedImageView() const;
    plat::RefreshHeader* refreshHeader() const;
    const ADTChatMessage& m_oppositeChater() const { return oppositeChater_; }
    const ADTIMGroup& m_group() const { return group_; }
    int m_lastKeyboardOffset() const { return lastKeyboardOffset_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void build(const QRect& frame);
    void buildNavigationBar();
    void keyboardWillShow(int height);
    void keyboardWillHidden();
    void removeTipView();
    int barHeight() const;
    int barTop(int offset) const;
    int tableHeight(int offset) const;
    void resetHeights();
    // A picture file's size became known: the rows showing it are laid out
    // again (once for all that came in one pass of the main queue).
    void pictureSizeKnown(const QString& path);
    // Lays the rows out again once the main queue comes round, keeping the
    // row in view where it is.
    void askRelayout();
    void relayoutMeasuredAgain();
    // A row's message changed: the row is shown anew, and the rows laid out
    // again when its height changed.
    void showChangedRow(int section);
    int indexOfCid(const QString& cid) const;

    bool isGroup_ = false;
    ADTChatMessage oppositeChater_;
    ADTIMGroup group_;
    QList<ADTChatMessage> messages_;
    QVector<int> heights_; // per row, -1 until measured
    bool relayoutAsked_ = false;
    bool isInputEmojiing_ = false;
    bool panelOpen_ = false;
    int lastKeyboardOffset_ = 0;
    QPointer<SelectEmojiScrollerView> emojiView_;
    QPointer<RecordTipView> tipView_;
    QPointer<ExpanedImageView> expanded_;
    plat::WeakDelegate<ChatMainViewDelegate> m_delegate;
};
