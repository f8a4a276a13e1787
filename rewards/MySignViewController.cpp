/*
 * Shows one month of sign-ins and lets the user sign in for today. comunData_ holds the month on
 * screen: opening, signing and the arrows all end in requestMonth(), whose reply builds the title
 * and calendar for it. The load on opening or after signing then also asks for the sign state,
 * which decides the button, and makes the arrows. Replies to months no longer wanted are dropped
 * by ticket, so fast paging cannot draw old days under a new title.
 */
#include "rewards/MySignViewController.h"

#include "rewards/MyCalendarItem.h"
#include "rewards/RewardsClient.h"

#include "app/screens/LoadFailureNotice.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSign, "vz.rewards.sign")

namespace {

// The layout is drawn on the whole screen; this view starts under the
// navigation bar.
constexpr int kTitleTop = 84 - plat::kTopBarHeight;

// The top of the sign button in this view. A kScreenHeight of 480 puts it at 480 - 120 = 360 on
// the screen, one of 568 at 568 - 200 = 368; the bar's height then comes off because the view
// starts below it.
int signButtonBase()
{
    const int onScreen = plat::kScreenHeight == 480 ? plat::kScreenHeight - 120 : plat::kScreenHeight - 200;
    return onScreen - plat::kTopBarHeight;
}

QStringList textsOf(const QVariantList& list)
{
    QStringList texts;
    for (const QVariant& entry : list) {
        // Entries that are not texts carry no day.
        if (entry.typeId() == QMetaType::QString)
            texts << entry.toString();
    }
    return texts;
}

} // namespace

MySignViewController::MySignViewController()
{
    setTitle(QStringLiteral("我的签到"));
    auto* back = new plat::Button(QRect(0, 0, 25, 25), nullptr);
    back->setImage(plat::Image::named(QStringLiteral("title_btn_back")));
    back->addTarget([this] {
        if (navigationController())
            navigationController()->popViewControllerAnimated(true);
    });
    navigationItem()->setLeftBarButtonItem(new plat::BarButtonItem(back));
}

void MySignViewController::viewDidLoad()
{
    plat::ViewController::viewDidLoad();
    view()->setBackgroundColor(plat::Color::white());
    // Has to be set before load(), which asks for the month this date lies in.
    comunData_ = MyCalendarItem::today();
    load();
}

// While the view has no size yet, the screen's size stands in, so that centred parts do not end up
// around zero.
QSize MySignViewController::viewSize()
{
    const QSize size = view()->size();
    return size.isEmpty() ? plat::screenBounds().size() : size;
}

void MySignViewController::load()
{
    requestMonth(true);
}

// Asks for the signed days of the month shown. `first` is the load (on
// opening and after signing): it goes on to the sign state and the arrows.
void MySignViewController::requestMonth(bool first)
{
    // Each request takes a new ticket, and only the latest is accepted. After two quick taps on an
    // arrow the first month's reply is ignored. Since changeMonth() asks again whenever it changes
    // comunData_, an accepted reply belongs to the month comunData_ names.
    const quint64 ticket = monthAsked_.ask();
    const QDate month = comunData_;
    QPointer<MySignViewController> self(this);
    // Year and month go out as plain numbers without padding, so March is "3".
    RewardsClient::gethistoryList(
        QString(), QString::number(month.year()), QString::number(month.month()),
        [self, ticket, first](const std::optional<QVariantList>& list, const std::optional<plat::HttpError>& error) {
            if (!self || !self->monthAsked_.answered(ticket))
                return; // the screen is gone, or another month was asked for since
            if (error || !list) {
                qCInfo(lcSign) << "signed days not loaded";
                if (error)
                    LoadFailureNotice::showInEmptyView(LoadFailureNotice::networkFailedText(), self->view());
                return;
            }
            LoadFailureNotice::clear(self->view());
            self->buildTitleAndCalendar(textsOf(*list));
            if (first) {
                // These follow the calendar because makeArrows() takes its positions from the
                // title label, which buildTitleAndCalendar() creates.
                self->askSignState();
                self->makeArrows();
            }
        });
}

// The title label is made once and gets new text; the calendar is replaced each time, because a
// MyCalendarItem builds its cells for a single month.
void MySignViewController::buildTitleAndCalendar(const QStringList& days)
{
    const QSize size = viewSize();
    if (!headlabel_) {
        headlabel_ = new plat::Label(nullptr);
        plat::View::setFrameOf(headlabel_, QRect(size.width() / 2 - 50, kTitleTop, 100, 40));
        headlabel_->setFont(plat::Font::systemFont(16));
        headlabel_->setTextColor(plat::Color::lightGray());
        headlabel_->setTextAlignment(Qt::AlignCenter);
        view()->addSubview(headlabel_);
    }
    headlabel_->setText(QStringLiteral("%1年%2月").arg(comunData_.year()).arg(comunData_.month()));
    // signIn() hides the label, so it has to be shown again here after a successful sign-in.
    headlabel_->show();

    if (calendarView_) {
        // Hidden at once because deleteLater() only deletes back in the event loop, and the old
        // calendar would show until then.
        calendarView_->hide();
        calendarView_->deleteLater();
    }
    const QRect title = plat::View::frameOf(headlabel_);
    // The calendar divides its height by eight, so 200 gives rows of 25.
    auto* calendar = new MyCalendarItem(QRect(0, title.top() + 40, size.width(), 200), nullptr);
    calendar->setMyDayArray(days);
    calendar->setCalendarBlock(
        [](int day, int month, int year) { qCInfo(lcSign) << year << "-" << month << "-" << day; });
    // Last of the setters, since it builds the cells from the frame and the signed days as they
    // are then.
    calendar->setDate(comunData_);
    view()->addSubview(calendar);
    calendarView_ = calendar;
}

// Needs no ticket, as the sign state does not depend on the month shown. A failed or empty reply
// leaves the button area as it is.
void MySignViewController::askSignState()
{
    QPointer<MySignViewController> self(this);
    RewardsClient::getsignStateList(
        QString(), [self](const std::optional<QVariantList>& list, const std::optional<plat::HttpError>& error) {
            if (!self || error || !list || list->isEmpty())
                return;
            self->buttonType_ = list->first();
            self->buildSendButton();
        });
}

void MySignViewController::buildSendButton()
{
    const QSize size = viewSize();
    const int base = signButtonBase();
    if (sendButton_) {
        sendButton_->hide();
        sendButton_->deleteLater();
    }
    // Any number but 0 means signed; a text that is not a number converts to 0 and so offers
    // signing in.
    signedToday_ = buttonType_.toInt() != 0;
    plat::Button* button = nullptr;
    if (signedToday_) {
        // The signed picture is slightly larger than the sign-in one, so it starts 2 further left
        // and higher. It gets no target, and a tap on it does nothing.
        button = new plat::Button(QRect(size.width() / 4 - 2, base - 2, 175, 44), nullptr);
        button->setImage(plat::Image::named(QStringLiteral("今日已签到")));
    } else {
        button = new plat::Button(QRect(size.width() / 4, base, 170, 40), nullptr);
        button->setImage(plat::Image::named(QStringLiteral("立即签到")));
        button->addTarget([this] { signIn(); });
    }
    view()->addSubview(button);
    sendButton_ = button;
}

void MySignViewController::makeArrows()
{
    // Loading again after a sign-in comes through here too; the arrows already there are kept.
    if (lastButton_ || !headlabel_)
        return;
    const QRect title = plat::View::frameOf(headlabel_);
    lastButton_ = new plat::Button(QRect(title.left() - 15, title.top() + 12, 10, 15), nullptr);
    lastButton_->setImage(plat::Image::named(QStringLiteral("left")));
    lastButton_->addTarget([this] { changeMonth(-1); });
    view()->addSubview(lastButton_);
    // Both arrows stand 5 away from the title: in a view 320 wide the title spans 110 to 210, the
    // left arrow 95 to 105, and the right one starts at 215.
    nextButton_ = new plat::Button(QRect(title.right() + 1 + 5, title.top() + 12, 10, 15), nullptr);
    nextButton_->setImage(plat::Image::named(QStringLiteral("right")));
    nextButton_->addTarget([this] { changeMonth(1); });
    view()->addSubview(nextButton_);
}

void MySignViewController::signIn()
{
    // Further taps are ignored until the reply, so one sign-in is under way at a time.
    if (signing_)
        return;
    signing_ = true;
    if (calendarView_)
        calendarView_->hide();
    if (headlabel_)
        headlabel_->hide();
    QPointer<MySignViewController> self(this);
    RewardsClient::getsign(
        QString(), [self](const std::optional<QVariantList>& list, const std::optional<plat::HttpError>& error) {
            if (!self)
                return;
            // Cleared before the outcome is looked at, so signing can be tried again after a
            // failure.
            self->signing_ = false;
            if (error || !list || list->isEmpty()) {
                // The sign-in did not go through: the month stays as it was.
                if (self->calendarView_)
                    self->calendarView_->show();
                if (self->headlabel_)
                    self->headlabel_->show();
                return;
            }
            // The button changes straight from this reply, without waiting for the load below.
            self->buttonType_ = list->first();
            self->buildSendButton();
            // Reload the month on screen, so its days are drawn on their own month.
            self->load();
        });
}

// A negative step goes back a month, otherwise forward. The title changes at once, while the days
// follow with the reply.
void MySignViewController::changeMonth(int step)
{
    if (calendarView_) {
        calendarView_->hide();
        calendarView_->deleteLater();
        // Forgotten here so that signIn() cannot show or hide a calendar already due for deletion.
        calendarView_ = nullptr;
    }
    // A day the new month lacks becomes its last day, so 31 January leads to the end of February
    // and then to March, with no month skipped.
    comunData_ = step < 0 ? MyCalendarItem::lastMonth(comunData_) : MyCalendarItem::nextMonth(comunData_);
    if (headlabel_)
        headlabel_->setText(QStringLiteral("%1年%2月").arg(comunData_.year()).arg(comunData_.month()));
    // Passing false leaves the sign button and the arrows alone, as neither changes with the
    // month.
    requestMonth(false);
}
