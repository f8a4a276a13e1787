#pragma once

#include "rewards/RewardRecords.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

#include <QList>
#include <QPointer>

// One action of a task: "Share  已完成[3/3]".
class detailTaskTableViewCell : public plat::TableViewCell {
    Q_OBJECT
public:
    explicit detailTaskTableViewCell(const QString& reuseIdentifier);

    plat::Label* descLabel = nullptr;
};

// One task: its description page, its actions with their counts, and a
// button to the gift box. The opener sets the address, the task id and the
// title before showing it.
class SubMyTaskViewController : public plat::ViewController,
                                public plat::TableViewDataSource,
                                public plat::TableViewDelegate {
    Q_OBJECT
public:
    SubMyTaskViewController();

    void setWebUrl(const QString& webUrl) { webUrl_ = webUrl; }
    void setTaskid(const QString& taskid) { taskid_ = taskid; }
    void setTitleName(const QString& titleName) { titleName_ = titleName; }
    QString webUrl() const { return webUrl_; }
    QString taskid() const { return taskid_; }
    QString titleName() const { return titleName_; }

    QList<taskDetailItem> taskDetailArray() const { return taskDetailArray_; }
    plat::WebView* webView() const { return webView_; }
    // None until the actions have come.
    plat::TableView* tableView() const { return tableView_; }
    plat::Button* giftButton() const { return giftButton_; }

    // The gift button: the gift box, pushed.
    void giftClick();

    // The row text of an action.
    static QString actionText(const taskDetailItem& action);

    int numberOfRowsInSection(plat::TableView* tableView, int section) override;
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    qreal heightForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;

private:
    void loadActions();
    void showActions(const QList<taskDetailItem>& actions);

    QString webUrl_;
    QString taskid_;
    QString titleName_;
    QList<taskDetailItem> taskDetailArray_;
    QPointer<plat::WebView> webView_;
    QPointer<plat::TableView> tableView_;
    QPointer<plat::Button> giftButton_;
};
