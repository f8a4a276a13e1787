#pragma once

#include "familyschool/ContactGroup.h"

#include "app/base/NewestReply.h"
#include "app/screens/PullRefreshTableViewController.h"

#include "platform/ui/AlertView.h"

#include <QMap>
#include <QStringList>

namespace plat {
class Button;
class Label;
} // namespace plat

// Picks the recipients of a family-school message from the contact groups
// of a group kind: each group shows how many of its members are picked and
// opens its member list; a teacher also gets a select-all strip. "完成"
// hands the picks back as ShowContactNotification and in the shared picker
// state, and closes the picker.
class ContactViewController : public PullRefreshTableViewController, public plat::AlertViewDelegate {
    Q_OBJECT
public:
    ContactViewController();
    ~ContactViewController() override;

    QString sendType; // the group kind requested ("2" parents, "1" office)

    QList<ContactGroupList> groups;
    QMap<QString, QStringList> recvidsDict;   // group id -> picked member ids
    QMap<QString, int> recvnumforgroup;       // group id -> number picked
    QMap<QString, QStringList> recvnamesDict; // group id -> picked names
    QString recvid;
    QString recvname;
    QString recvallname;
    int recvNum = 0;
    QStringList testArray;   // names picked by the select-all strip
    QStringList testIDArray; // their ids
    QString totalNum;
    plat::Button* AllSelectButton = nullptr;
    plat::Label* AllSelectLabel = nullptr;

    void refresh() override;
    void getContactGroupData(const QString& kind, const QString& grouptype);
    void gotoShowList(const QList<ContactGroupList>& shown);
    void contactSelectFinish(const QVariantList& picked);
    void finishSelectContact();
    void selectClick();
    void backPage();
    void showMsg(const QString& text);

    // The text of a group's row: "<name>(<picked>/<members>)".
    QString rowText(const ContactGroupList& group) const;

    int numberOfRowsInSection(plat::TableView* tableView, int section) override;
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    qreal heightForRowAtIndexPath(plat::TableView*, const plat::IndexPath&) override { return 54; }
    void didSelectRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

private:
    void CreatselectButton();
    void updateSelectLabel();
    void close();
    NewestReply listAsked_; // the list's requests: only the newest answer is shown
};
