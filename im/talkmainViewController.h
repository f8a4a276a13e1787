#pragma once

#include "app/screens/EScrollerView.h"
#include "im/IMServerManager.h"
#include "services/ConversationRow.h"
#include "services/Imagelist.h"

#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewController.h"

#include <QList>
#include <QPointer>

// The messages tab: under a banner of pictures, the news row, the
// service-notice row and one row per stored conversation, newest activity
// first. It rebuilds its rows from the store whenever it comes into view,
// a message arrives while it holds the chat delegate slot, the notice
// counts change, the contacts tab rebuilt its lists or the contact sync
// ended; it drops the chats of groups that are gone. A tap on its title
// opens the tab's menu, whose "家校互动" presents the family-school boxes.
class talkmainViewController : public plat::TableViewController,
                               public IMServerManagerDelegate,
                               public EScrollerViewDelegate,
                               public plat::ActionSheetDelegate {
    Q_OBJECT
public:
    static constexpr int kFixedRows = 2; // news, service notices
    static constexpr int kRowHeight = 60;

    talkmainViewController();
    ~talkmainViewController() override;

    // The conversations shown from row 2 on.
    const QList<ConversationRow>& conversations() const { return conversations_; }

    // Rebuilds the rows from the store.
    void getDataList();
    // The user pressed the row of a chat: asks whether to delete it.
    void longPressedMessageCell(const QString& chatId);
    // Drops the stored chats of groups not in `groupChatIds` (the groups the
    // contact sync has just stored), then rebuilds.
    void updateContacts(const QStringList& groupChatIds);
    // A group was dissolved (push payload: aps.alert, id).
    void deleteGroup(const QVariantMap& payload);
    // The "有新资讯" strip over the status bar.
    void showInfoOnStatusBar();
    plat::Label* newsStrip() const { return newsStrip_; }
    // The banner's close button: the banner goes for good.
    void closrheader();
    EScrollerView* banner() const { return banner_; }
    // The title in the navigation bar, which opens the menu.
    plat::Button* titleButton() const { return titleButton_; }
    void showMenu();
    // The menu's "家校互动": the inbox and sent box, presented in a
    // navigation stack of their own.
    void openFamilySchool();
    // The menu's "动态发布": the feed's publish screen, presented the same
    // way. Its "上传图片" takes a picture into an album the user chooses.
    void openPublish();

    // Table.
    int numberOfRowsInSection(plat::TableView* tableView, int section) override;
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    qreal heightForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;

    void onReceivedNewMessageCallback(const ADTChatMessage& message) override;
    void EScrollerViewDidClicked(const QString& link) override;
    void clickedButtonAtIndex(plat::ActionSheet* actionSheet, int buttonIndex) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void showBanner(const Imagelist& list);
    void closeNewsNoti();
    void closeGroupScreens();
    void push(plat::ViewController* screen);

    QList<ConversationRow> conversations_;
    QPointer<EScrollerView> banner_;
    bool bannerClosed_ = false;
    QPointer<plat::Label> newsStrip_;
    QPointer<plat::Button> titleButton_;
};
