/*
 * Shows the traffic boxes at once with placeholders and completes the screen as two independent
 * requests answer. The traffic reply stores three values and builds the boxes again. The task
 * reply stores the list, then builds the tile strip and, from the strip's frame, the history
 * button. The replies may come in either order, so neither building step relies on the other
 * reply. A failure of either request ends in one shared notice area, whose place depends on
 * whether the history button exists yet.
 */
#include "rewards/MyGiftViewController.h"

#include "rewards/ExchangeHistoryViewController.h"
#include "rewards/RewardsClient.h"
#include "rewards/RewardsLook.h"
#include "rewards/SubMyTaskViewController.h"

#include "app/screens/LoadFailureNotice.h"
#include "app/screens/ViewUtil.h"

#include "platform/foundation/Values.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"

namespace {

// These heights place everything further down: the exchange buttons start at 110 + 30 = 140 and,
// being 40 high, leave the strip to start at 140 + 40 + 30 = 210. The 40 is written out both in
// CreatMView() and in stripFrame(), so the two must change together.
constexpr int kBoxHeight = 110;
constexpr int kButtonGap = 30;
constexpr int kTileHeight = 80;

// A traffic value as the box shows it: the value followed by "M" (a value
// the reply lacked as "0M"); "--" while the gift box has not told it.
QString trafficText(const QVariant& value)
{
    if (!value.isValid())
        return QStringLiteral("--");
    const QString text = plat::stringValue(value);
    return (text.isEmpty() ? QStringLiteral("0") : text) + QLatin1Char('M');
}

// An empty title leaves the button as a bare picture, which is how the history button uses it.
plat::Button* pictureButton(const QRect& frame, QWidget* parent, const QString& picture, const QString& title)
{
    auto* button = new plat::Button(frame, parent);
    button->setBackgroundImage(plat::Image::named(picture));
    if (!title.isEmpty()) {
        button->setTitle(title);
        button->setTitleColor(plat::Color::white());
        button->titleLabel()->setFont(plat::Font::systemFont(14));
    }
    // Qt keeps a child hidden when it is added to a parent already on screen, and some of these
    // buttons are made only when a reply comes.
    button->show();
    return button;
}

} // namespace

MyGiftViewController::MyGiftViewController()
{
    setTitle(QStringLiteral("我的礼品"));
    // The controller is looked up at the tap, not here, because this screen has not been pushed
    // yet while its constructor runs.
    navigationItem()->setLeftBarButtonItem(ViewUtil::backButtonItemWithTarget([this] {
        if (navigationController())
            navigationController()->popViewControllerAnimated(true);
    }));
}

void MyGiftViewController::viewDidLoad()
{
    plat::ViewController::viewDidLoad();
    taskArray_.clear();
    view()->setBackgroundColor(RewardsLook::groundGrey());
    getGainLiuLiangTaskListHttpRequest();
    getMyGiftTaskListHttpRequest();
    // Runs without waiting for the requests, so the boxes and exchange buttons are there from the
    // start, with "--" for values not yet stored.
    CreatMView();
}

void MyGiftViewController::getGainLiuLiangTaskListHttpRequest()
{
    // The reply can come after the user has left; the guarded pointer is then null and the reply
    // is dropped instead of touching a deleted screen.
    QPointer<MyGiftViewController> self(this);
    RewardsClient::getGainLiuLiangTaskList(QStringLiteral("2"), [self](const std::optional<QVariantList>& values,
                                                                       const std::optional<plat::HttpError>& error) {
        if (!self)
            return;
        // Positions 0 to 2 are read below, so a list of fewer than three values counts as a failed
        // load and leaves the boxes untouched.
        if (error || !values || values->size() < 3) {
            self->showLoadFailure();
            return;
        }
        // The reply's order is remaining, used, total; the boxes show them the other way round,
        // with the total on the left.
        self->data_remaining_ = values->at(0);
        self->data_usage_ = values->at(1);
        self->totaldata_ = values->at(2);
        self->CreatMView();
    });
}

void MyGiftViewController::getMyGiftTaskListHttpRequest()
{
    taskArray_.clear();
    QPointer<MyGiftViewController> self(this);
    RewardsClient::getMyGiftTaskList(QString(), [self](const std::optional<QList<giftTaskItem>>& tasks,
                                                       const std::optional<plat::HttpError>& error) {
        if (!self)
            return;
        // An empty list is not a failure: it gives a strip without tiles, and the history button
        // still appears.
        if (error || !tasks) {
            self->showLoadFailure();
            return;
        }
        self->taskArray_ = *tasks;
        self->CreatTaskScrolowView();
    });
}

// Called on opening and again when the traffic values come. The three boxes are replaced each
// time, while the exchange buttons are made once and kept.
void MyGiftViewController::CreatMView()
{
    const int width = view()->width();
    // Whole pixels: a view 320 wide gives boxes of 106, starting at 0, 106 and 212.
    const int boxWidth = width / 3;
    struct Box {
        QPointer<plat::View>* view;
        QPointer<plat::Label>* value;
        const char* picture;
        QString title;
        QVariant amount;
    };
    // Each row points at the members that hold a box and its value label, so one loop can remove
    // the old box and store the new one in the right place.
    const Box boxes[] = {
        {&FirstView_, &gainLabel_, "icon_flow_all", QStringLiteral("获得总流量"), totaldata_},
        {&SecondView_, &hasGaindLabel_, "icon_flow_exchanged", QStringLiteral("已兑换流量"), data_usage_},
        {&ThirdView_, &canGainLabel_, "icon_flow_residue", QStringLiteral("可兑换流量"), data_remaining_},
    };
    for (int i = 0; i < 3; ++i) {
        const Box& box = boxes[i];
        // The area is built again over the old one when the values come.
        if (*box.view)
            (*box.view)->removeFromSuperview();
        auto* area = new plat::View(QRect(i * boxWidth, 0, boxWidth, kBoxHeight), view());
        area->setBackgroundColor(plat::Color::white());
        auto* picture = new plat::ImageView(QRect(8, 8, 50, 50), area);
        picture->setImage(plat::Image::named(QString::fromLatin1(box.picture)));
        auto* title = new plat::Label(QRect(8, 62, boxWidth - 8, 22), area);
        title->setFont(plat::Font::systemFont(15));
        title->setTextColor(plat::Color::black());
        title->setText(box.title);
        auto* value = new plat::Label(QRect(boxWidth / 2, 86, boxWidth / 2, 18), area);
        value->setFont(plat::Font::systemFont(12));
        value->setTextColor(plat::Color::lightGray());
        value->setText(trafficText(box.amount));
        area->show();
        *box.view = area;
        *box.value = value;
    }

    if (!FirstButton_) {
        const int top = kBoxHeight + kButtonGap;
        FirstButton_ = pictureButton(QRect(20, top, 100, 40), view(), QStringLiteral("icon_btn_green_normal"),
                                     QStringLiteral("兑换30MB"));
        FirstButton_->addTarget([this] { firstClick(); });
        // Starting at width - 120 and being 100 wide, it ends 20 short of the right edge, matching
        // the left button's margin.
        SecondButton_ = pictureButton(QRect(width - 120, top, 100, 40), view(), QStringLiteral("icon_btn_blue_normal"),
                                      QStringLiteral("兑换50MB"));
        SecondButton_->addTarget([this] { secondClick(); });
    }
}

QString MyGiftViewController::notEnoughText(int megabytes)
{
    return QStringLiteral("亲,当前条件不足兑换%1MB哟>.<!").arg(megabytes);
}

// The limit is inclusive: 29 brings up the message, 30 does not. A tap before the traffic reply
// has come counts as too little.
void MyGiftViewController::firstClick()
{
    // Missing or not a number reads as 0.
    if (plat::intValue(data_remaining_) <= 29)
        showMsg(notEnoughText(30));
}

void MyGiftViewController::secondClick()
{
    if (plat::intValue(data_remaining_) <= 49)
        showMsg(notEnoughText(50));
}

void MyGiftViewController::showMsg(const QString& text)
{
    plat::ProgressHUD* hud = plat::ProgressHUD::showHUDAddedTo(view(), true);
    hud->setMode(plat::ProgressHUD::Mode::Text);
    hud->setLabelText(text);
    hud->setMargin(10);
    // Each tap makes a new HUD, so a hidden one has to leave the view or they would pile up.
    hud->setRemoveFromSuperViewOnHide(true);
    hud->hide(true, 1.0);
}

void MyGiftViewController::showLoadFailure()
{
    // The values stay "--" and the tasks missing: the text stays on the
    // screen to say why, where nothing else is shown.
    placeFailureArea();
    // Both requests can fail, and the second failure finds the text already there and adds no
    // second notice.
    if (LoadFailureNotice::textIn(failureArea_).isEmpty())
        LoadFailureNotice::showInEmptyView(LoadFailureNotice::networkFailedText(), failureArea_, view());
}

// Called on a failure and again when the history button is made, so a notice raised before the
// task list came moves out of the strip's way.
void MyGiftViewController::placeFailureArea()
{
    // In the task strip's place (white, as the strip) while there is none;
    // on the ground under the history button once the strip has come.
    if (!failureArea_) {
        failureArea_ = new plat::View(QRect(), view());
        failureArea_->show();
    }
    if (ExChangeButton_) {
        // QRect's bottom() is the last row inside the rectangle, so the first free row is one
        // below it. The area takes all the height left from there.
        const int top = plat::View::frameOf(ExChangeButton_).bottom() + 1;
        failureArea_->setFrame(QRect(0, top, view()->width(), view()->height() - top));
        failureArea_->setBackgroundColor(plat::Color::clear());
    } else {
        failureArea_->setFrame(stripFrame());
        failureArea_->setBackgroundColor(plat::Color::white());
    }
}

// Shared by the strip and the failure area, so the notice fills exactly the place the strip would
// have. A view of 320 by 504 gives a top of 210 and a height of 504 / 2 - 120 = 132.
QRect MyGiftViewController::stripFrame()
{
    const QSize area = view()->size();
    return QRect(0, kBoxHeight + kButtonGap + 40 + kButtonGap, area.width(), area.height() / 2 - 120);
}

void MyGiftViewController::CreatTaskScrolowView()
{
    const QSize area = view()->size();
    if (myTaskScrollView_)
        myTaskScrollView_->removeFromSuperview();
    // The tiles belong to the strip just removed; the list is filled anew so that position i is
    // again the tile of task i.
    taskTiles_.clear();
    auto* strip = new plat::ScrollView(stripFrame(), view());
    strip->setBackgroundColor(plat::Color::white());
    strip->setPagingEnabled(true);
    strip->setShowsHorizontalScrollIndicator(false);
    strip->setDelegate(this);
    const int tasks = int(taskArray_.size());
    strip->setContentSize(QSize((tasks / 3) * 320 + 320, area.height() / 2 - 70));
    // In an area 320 wide a tile is 106 wide, and task 4 starts at 1 * 320 + 1 * 106 = 426, the
    // middle tile of the second page.
    const int tileWidth = area.width() / 3;
    for (int i = 0; i < tasks; ++i) {
        const giftTaskItem& task = taskArray_.at(i);
        // Three tiles a page, each in its own third: a name as wide as its
        // tile then stays on the page.
        const int x = (i / 3) * area.width() + (i % 3) * tileWidth;
        auto* tile = new plat::Button(QRect(x, 20, tileWidth, kTileHeight), strip);
        // Only a finish value that reads as 1 gets the completed picture; whatever else it holds
        // shows the task as open.
        const bool done = plat::intValue(task.finish) == 1;
        tile->setImage(plat::Image::named(done ? QStringLiteral("icon_complete") : QStringLiteral("icon_uncomplete")));
        tile->setTag(i);
        // The tile keeps the task's position, not the task itself, so the tap reads whatever
        // taskArray_ holds at that moment.
        tile->addTarget([this, i] { taskButtonClick(i); });
        tile->show();
        auto* name = new plat::Label(QRect(x, 20 + kTileHeight + 5, tileWidth, 18), strip);
        name->setFont(plat::Font::systemFont(13));
        name->setTextAlignment(Qt::AlignCenter);
        name->setText(task.taskName);
        // A name wider than its tile is drawn a little smaller.
        name->setAdjustsFontSizeToFitWidth(true);
        // The 13 point name shrinks to 9.75 at the smallest.
        name->setMinimumScaleFactor(0.75);
        name->show();
        taskTiles_.append(tile);
    }
    strip->show();
    myTaskScrollView_ = strip;
    // Must come after myTaskScrollView_ is set, as the button takes its place from that strip's
    // frame.
    CreatMakeChangeButton();
}

// A tile that has been deleted since also gives none, because the list holds guarded pointers.
plat::Button* MyGiftViewController::taskTile(int index) const
{
    return index >= 0 && index < taskTiles_.size() ? taskTiles_.at(index).data() : nullptr;
}

void MyGiftViewController::CreatMakeChangeButton()
{
    if (ExChangeButton_)
        ExChangeButton_->removeFromSuperview();
    const QRect strip = plat::View::frameOf(myTaskScrollView_);
    ExChangeButton_ = pictureButton(QRect((view()->width() - 100) / 2, strip.bottom() + 1 + 20, 100, 40), view(),
                                    QStringLiteral("icon_btn_exchanged_record_normal"), QString());
    ExChangeButton_->addTarget([this] { ExChangeButtonClick(); });
    // Now that the button exists, a notice already showing goes below it and loses its white
    // ground.
    if (failureArea_)
        placeFailureArea();
}

void MyGiftViewController::taskButtonClick(int tag)
{
    // The position is checked because taskArray_ can be emptied or replaced after a tile was made.
    // The controller is checked before the detail screen is created, so none is made that nobody
    // would take over.
    if (tag < 0 || tag >= taskArray_.size() || !navigationController())
        return;
    const giftTaskItem& task = taskArray_.at(tag);
    auto* detail = new SubMyTaskViewController();
    // The task's describe field is what the detail screen gets as its web address.
    detail->setWebUrl(task.describe);
    detail->setTaskid(task.taskid);
    detail->setTitleName(task.taskName);
    navigationController()->pushViewController(detail, true);
}

void MyGiftViewController::ExChangeButtonClick()
{
    if (navigationController())
        navigationController()->pushViewController(new ExchangeHistoryViewController(), true);
}
