/*
 * Declares a table screen that implements the callback interfaces of its table, refresh component,
 * input bar and face board itself, so events from all these views arrive in one object and work on
 * the same members. The rows come from one list, and a ticket counter beside it decides which
 * answer may fill that list.
 */
#pragma once

#include "chat/MessageInputView.h"
#include "emoji/FaceBoard.h"
#include "emoji/LomRichTextView.h"

#include "services/AlbumRecords.h"

#include "app/base/NewestReply.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/RefreshComponent.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <QList>

namespace plat {
class RefreshHeader;
}

// The comments of one photo through the signed community calls, newest
// first, with pull-to-refresh, and a one-line input with the face keyboard
// to add one. Comment texts show their emoji as pictures.
class PhotoCommentListViewController : public plat::ViewController,
                                       public plat::TableViewDataSource,
                                       public plat::TableViewDelegate,
                                       public plat::RefreshComponentDelegate,
                                       public MessageInputViewDelegate,
                                       public FaceBoardDelegate,
                                       public LomRichTextViewDelegate {
    Q_OBJECT
public:
    static constexpr int MaxTextCount = 140;

    PhotoCommentListViewController();
    ~PhotoCommentListViewController() override;

    // A plain public member: assigning it loads nothing by itself, so a caller that changes it has
    // to ask for the comments separately.
    QString pid;
    QList<PhotoCommentModel> arrayList;
    // The view pointers start null, so code that can run before they are assigned has to test them
    // first.
    plat::TableView* tableView = nullptr;
    plat::RefreshHeader* refreshHeaderView = nullptr;
    bool reloading = false;
    MessageInputView* inputView = nullptr;
    quint64 inputViewType = 0;
    FaceBoard* faceBoard = nullptr;
    double previousTextViewContentHeight = 30;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void onBack();
    void loadComments();

    // Row count, height and cell must describe the same list state; an index the table kept from
    // an earlier count may lie outside a list that has since shrunk.
    int numberOfRowsInSection(plat::TableView* tableView, int section) override;
    qreal heightForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    void refreshViewBeginRefreshing(plat::RefreshComponent* refreshView) override;

    void messageInputViewChangeType(MessageInputView* view, quint64 inputType) override;
    void messageInputViewSend(MessageInputView* view, const QString& text) override;
    void didSelectedEmonji(FaceBoard* board, const QString& text) override;
    void faceBoardDidTapBackSpace(FaceBoard* board) override;

private:
    // The input bar follows the height of its text.
    void textViewContentHeightChanged();
    // One handler serves both directions of the keyboard; `showing` tells them apart.
    void keyboardMoved(const plat::Notification& notification, bool showing);
    void showMsg(const QString& text);
    NewestReply listAsked_; // the list's requests: only the newest answer is shown
};
