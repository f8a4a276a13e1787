#pragma once

#include "rewards/RewardRecords.h"

#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <QPointer>

namespace plat {
class ImageView;
class Label;
} // namespace plat

// One task row: its title, the progress "完成进度[2/5]" and the reward
// "30M" on a red badge, on the row's card picture.
class MyTaskTableViewCell : public plat::TableViewCell {
    Q_OBJECT
public:
    explicit MyTaskTableViewCell(const QString& reuseIdentifier);

    plat::ImageView* BgImage = nullptr;
    plat::Label* titleLable = nullptr;
    plat::Label* finishLable = nullptr;
    plat::ImageView* awardImage = nullptr;
    plat::Label* awardLable = nullptr;
};

// "我的任务": the user's tasks with their progress and reward; a row opens
// the task. It stores the begin date of the first task received under
// KEY_MYTASK_LASTEST_UPDATE_TIME for the app's task poll.
class MyTaskViewController : public plat::ViewController,
                             public plat::TableViewDataSource,
                             public plat::TableViewDelegate {
    Q_OBJECT
public:
    MyTaskViewController();

    QList<giftTaskItem> myTaskArray() const { return myTaskArray_; }
    // The task table; none until the list has come.
    plat::TableView* tableView() const { return tableView_; }

    // The back button. A list that the push routing presented in a stack of
    // its own takes that stack away and sets both launch-from-push keys to
    // "0"; a list pushed onto the personal page goes back to its root.
    void onBack();
    void dismissController() { onBack(); }

    // The row texts of a task.
    static QString progressText(const giftTaskItem& task);
    static QString awardText(const giftTaskItem& task);

    int numberOfRowsInSection(plat::TableView* tableView, int section) override;
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    qreal heightForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;

private:
    void loadTasks();
    void showTasks(const QVariant& reply);
    void makeTable();

    QList<giftTaskItem> myTaskArray_;
    QPointer<plat::TableView> tableView_;
};
