#pragma once

#include "chat/socketchat/TavoMessageTableViewController.h"

#include "services/ChatDetailInfo.h"
#include "services/IMClientGroupList.h"
#include "voice/PlayerManager.h"

#include "platform/ui/ActionSheet.h"

#include <QPointer>

#include <optional>

namespace plat {
class ActivityIndicatorView;
}

// A one-to-one or group chat of the web-socket IM: the conversation comes
// from the chat-detail store, texts go out through the IM client, pictures
// and recorded voice clips are uploaded first, received clips play through
// the Speex player, and group chats offer their group's actions.
// Nothing opens this screen today: the app's chat is ChatMainViewController,
// over the messaging kit (imkit/); this one stays for the web-socket IM.
class MessageDisplayViewController : public TavoMessageTableViewController,
                                     public PlayingDelegate,
                                     public plat::ActionSheetDelegate {
    Q_OBJECT
public:
    enum ChatType { GroupChat = 0, OneToOneChat = 1 };
    // How far a message is from the one before it before its time shows.
    static constexpr qint64 kTimeGapSeconds = 300;

    MessageDisplayViewController();
    ~MessageDisplayViewController() override;

    QString contact_id() const { return contact_id_; }
    void setContact_id(const QString& id) { contact_id_ = id; }
    int type() const { return type_; }
    void setType(int type) { type_ = type; }
    void setTitle(const QString& title) override;
    QList<IMClientGroupList> grouplist() const { return grouplist_; }
    void setGrouplist(const QList<IMClientGroupList>& groups) { grouplist_ = groups; }
    void setSelfimage(const QImage& image) { selfimage_ = image; }
    void setSendimage(const QImage& image) { sendimage_ = image; }
    void setNumberid(const QString& id) { numberid_ = id; }
    void setAvatorUrl(const QString& url) { avatorUrl_ = url; }

    std::optional<IMClientGroupList> currentGroup() const { return gp_; }
    qint64 currentMessageIndex() const { return currentMessageIndex_; }
    TavoMessageTableViewCell* currentSelectedCell() const { return currentSelectedCell_; }
    // The sheet or alert the screen shows now, if any.
    plat::ActionSheet* groupSheet() const { return sheet_; }

    // A stored row as the chat shows it; none for a kind it does not show.
    TavoMessagePtr messageOfRow(const ChatDetailInfo& row) const;

    void getDataList();
    void onBack();
    void onActiveSheet();
    void onDelete();
    void trancemsg(const plat::Notification& notification);
    QString queryEmotionText(const QString& code);

    // The base's delegate and data-source calls.
    void didSendText(const QString& text, const QString& sender, const QDateTime& date) override;
    void didSendPhoto(const QImage& photo, const QString& sender, const QDateTime& date) override;
    void didSendVideoConverPhoto(const QImage& videoConverPhoto, const QString& videoPath, const QString& sender,
                                 const QDateTime& date) override;
    void didSendVoice(const QString& voicePath, const QString& voiceDuration, const QString& sender,
                      const QDateTime& date) override;
    void didSendEmotion(const QString& emotionPath, const QString& sender, const QDateTime& date) override;
    void didSendGeoLocationsPhoto(const QImage& geoLocationsPhoto, const QString& geolocations,
                                  const std::optional<plat::Location>& location, const QString& sender,
                                  const QDateTime& date) override;
    std::optional<bool> shouldDisplayTimestampForRowAtIndexPath(const plat::IndexPath& indexPath) override;
    std::optional<bool> shouldPreventScrollToBottomWhileUserScrolling() override { return true; }
    std::optional<bool> shouldLoadMoreMessagesScrollToTop() override { return true; }
    void loadMoreMessagesScrollTotop() override {}

    // The cells.
    void multiMediaMessageDidSelectedOnMessage(const TavoMessagePtr& message, const plat::IndexPath& indexPath,
                                               TavoMessageTableViewCell* cell) override;
    void didDoubleSelectedOnTextMessage(const TavoMessagePtr& message, const plat::IndexPath& indexPath) override;
    void didSelectedAvatorOnMessage(const TavoMessagePtr& message, const plat::IndexPath& indexPath) override;

    // The emotion panel.
    int numberOfEmotionManagers() override { return int(emotionManagers_.size()); }
    const TavoEmotionManager* emotionManagerForColumn(int column) override;
    QList<TavoEmotionManager> emotionManagersAtManager() override { return emotionManagers_; }

    void playingStoped() override;

    void clickedButtonAtIndex(plat::ActionSheet* actionSheet, int buttonIndex) override;
    void clickedButtonAtIndex(plat::AlertView* alertView, int buttonIndex) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void recordingFinishedOnMainThread(const QString& filePath, double time) override;

private:
    bool isGroupChat() const { return type_ == GroupChat; }
    QString groupIdOfChat() const { return isGroupChat() ? contact_id_ : QString(QLatin1String("")); }
    ChatDetailInfo rowToSend(const QString& contentType, const QString& content) const;
    QString ownAvatorUrl(const QString& id) const;
    void findCurrentGroup();
    void quitOrDissolve(bool dissolve);
    void groupActionAnswered(bool dissolve, const QVariant& reply, bool failed);
    void showMessage(const QString& text);
    void stopCurrentCell();
    void playVoice(const QString& path, TavoMessageTableViewCell* cell);
    void addLocalOnlyMessage(const TavoMessagePtr& message, qint64 mediaType);

    QString contact_id_;
    int type_ = OneToOneChat;
    QList<IMClientGroupList> grouplist_;
    QImage selfimage_;
    QImage sendimage_;
    QString numberid_;
    QString avatorUrl_;
    std::optional<IMClientGroupList> gp_;
    qint64 currentMessageIndex_ = 0;
    QList<TavoEmotionManager> emotionManagers_;
    QPointer<TavoMessageTableViewCell> currentSelectedCell_;
    QPointer<plat::ActivityIndicatorView> voiceSpinner_;
    QPointer<plat::ActionSheet> sheet_;
    bool shown_ = false;
};
