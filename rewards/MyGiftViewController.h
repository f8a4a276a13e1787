#pragma once

#include "rewards/RewardRecords.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <QPointer>
#include <QVariant>

// "我的礼品": the user's data traffic (gained, exchanged, exchangeable), the
// 30 MB and 50 MB exchange buttons, the tasks as a strip of tiles that open
// the task, and a button to the exchange history.
class MyGiftViewController : public plat::ViewController, public plat::ScrollViewDelegate {
    Q_OBJECT
public:
    MyGiftViewController();

    // The exchange buttons: with too little exchangeable traffic a short
    // message says so. There is no exchange command, so with enough they
    // do nothing.
    void firstClick();
    void secondClick();
    void ExChangeButtonClick();
    void taskButtonClick(int tag);

    QList<giftTaskItem> taskArray() const { return taskArray_; }
    plat::Label* gainLabel() const { return gainLabel_; }
    plat::Label* hasGaindLabel() const { return hasGaindLabel_; }
    plat::Label* canGainLabel() const { return canGainLabel_; }
    plat::Button* FirstButton() const { return FirstButton_; }
    plat::Button* SecondButton() const { return SecondButton_; }
    // None until the task list has come.
    plat::ScrollView* myTaskScrollView() const { return myTaskScrollView_; }
    plat::Button* ExChangeButton() const { return ExChangeButton_; }
    // The tile of task `index` on the strip; none when there is none.
    plat::Button* taskTile(int index) const;

    // The messages of the exchange buttons.
    static QString notEnoughText(int megabytes);

protected:
    void viewDidLoad() override;

private:
    void getGainLiuLiangTaskListHttpRequest();
    void getMyGiftTaskListHttpRequest();
    void CreatMView();
    void CreatTaskScrolowView();
    void CreatMakeChangeButton();
    void showMsg(const QString& text);
    void showLoadFailure();
    void placeFailureArea();
    QRect stripFrame();

    QList<giftTaskItem> taskArray_;
    QPointer<plat::View> FirstView_;
    QPointer<plat::View> SecondView_;
    QPointer<plat::View> ThirdView_;
    QPointer<plat::Label> gainLabel_;
    QPointer<plat::Label> hasGaindLabel_;
    QPointer<plat::Label> canGainLabel_;
    QPointer<plat::Button> FirstButton_;
    QPointer<plat::Button> SecondButton_;
    QPointer<plat::ScrollView> myTaskScrollView_;
    QPointer<plat::Button> ExChangeButton_;
    QPointer<plat::View> failureArea_;
    QVariant data_remaining_;
    QVariant data_usage_;
    QVariant totaldata_;
    QList<QPointer<plat::Button>> taskTiles_;
};
