#pragma once

#include "services/ADTIMGroup.h"
#include "services/GroupMember.h"

#include "app/base/NewestReply.h"

#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <QPointer>

namespace plat {
class ProgressHUD;
}

// One chat group: its name, its member count with the way into the member
// grid, the invitation (owner), deleting the group's messages on the phone,
// and dissolving (owner, role "1000") or quitting (member, role "1") the
// group. Opened over the group's chat in a navigation stack of its own;
// after deleting messages, dissolving or quitting it closes itself and then
// the chat. The members are fetched each time the screen comes into view.
class ChatGroupInfoViewController : public plat::ViewController,
                                    public plat::TableViewDataSource,
                                    public plat::TableViewDelegate {
    Q_OBJECT
public:
    // What the footer button does (its tag).
    enum FooterAction { Dissolve = 0, Quit = 1 };

    explicit ChatGroupInfoViewController(const ADTIMGroup& group);

    // Presents the screen for `group`, as the root of a navigation stack of
    // its own, over `chat` (the screen the closing goes back past).
    static ChatGroupInfoViewController* presentFrom(plat::ViewController* chat, const ADTIMGroup& group);

    // The back button: closes this screen's stack only.
    void backBtnClicked();
    // Fetches the members; a spinner covers the screen meanwhile.
    void reloadData();
    // The footer button: asks to confirm dissolving or quitting.
    void deleteCurrentGroup(int tag);

    const ADTIMGroup& group() const { return group_; }
    const QList<GroupMember>& members() const { return members_; }
    plat::TableView* tableView() const { return tableView_; }
    // The footer's dissolve or quit button while it is in view; none for a
    // role that may do neither.
    plat::Button* footerButton() const { return footerButton_; }

    // Table.
    int numberOfSectionsInTableView(plat::TableView* tableView) override { return 2; }
    int numberOfRowsInSection(plat::TableView* tableView, int section) override;
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    qreal heightForHeaderInSection(plat::TableView* tableView, int section) override;
    qreal heightForFooterInSection(plat::TableView* tableView, int section) override;
    QWidget* viewForHeaderInSection(plat::TableView* tableView, int section) override;
    QWidget* viewForFooterInSection(plat::TableView* tableView, int section) override;
    void didSelectRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    bool isOwner() const;
    bool isMember() const;
    void membersArrived(quint64 fetch, const QVariant& reply);
    void membersFailed(quint64 fetch);
    void confirmDeleteMessages();
    void deleteMessages();
    void dissolve();
    void quit();
    // Closes this screen's stack, then the screen that presented it (the
    // chat); never the tab frame.
    void closeBothScreens();
    // From now on the screen takes no touch (it is about to close).
    void freeze();
    void hideSpinner();

    ADTIMGroup group_;
    QList<GroupMember> members_;
    QPointer<plat::ViewController> opener_;
    plat::TableView* tableView_ = nullptr;
    QPointer<plat::Button> footerButton_;
    QPointer<plat::ProgressHUD> spinner_;
    // Only the reply of the newest member fetch counts.
    NewestReply membersAsked_; // only the newest answer is shown
};
