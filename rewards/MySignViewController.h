#pragma once

#include "rewards/MyCalendarItem.h"

#include "app/base/NewestReply.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

#include <QDate>
#include <QPointer>
#include <QStringList>
#include <QVariant>

// "我的签到": the user signs in for the day and looks, month by month, at
// the days signed in. A month title with two arrows, the month calendar with
// the signed days marked, and the sign button: "立即签到" signs in,
// "今日已签到" does nothing. Every opening starts from the current month.
class MySignViewController : public plat::ViewController {
    Q_OBJECT
public:
    MySignViewController();

    // What the screen shows (for tests and the shell).
    QDate comunData() const { return comunData_; }
    MyCalendarItem* calendarView() const { return calendarView_; }
    plat::Label* headlabel() const { return headlabel_; }
    plat::Button* lastButton() const { return lastButton_; }
    plat::Button* nextButton() const { return nextButton_; }
    plat::Button* sendButton() const { return sendButton_; }
    // Whether the sign button says "今日已签到".
    bool showsSignedToday() const { return signedToday_; }

protected:
    void viewDidLoad() override;

private:
    void load();
    void requestMonth(bool first);
    void buildTitleAndCalendar(const QStringList& days);
    void askSignState();
    void buildSendButton();
    void makeArrows();
    void signIn();
    void changeMonth(int step);
    QSize viewSize();

    QDate comunData_;
    QVariant buttonType_;
    bool signedToday_ = false;
    // The month the calendar on screen was drawn for; a reply for any other
    // month than the one shown when it arrives is dropped.
    NewestReply monthAsked_;
    QPointer<plat::Label> headlabel_;
    QPointer<MyCalendarItem> calendarView_;
    QPointer<plat::Button> lastButton_;
    QPointer<plat::Button> nextButton_;
    QPointer<plat::Button> sendButton_;
    bool signing_ = false;
};
