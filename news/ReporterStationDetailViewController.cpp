/*
 * Shows one school news item in two steps. viewDidLoad lays out the views, fills title and date
 * from the user defaults at once, and then calls getListData, whose reply brings the author, the
 * text and perhaps a picture. The defaults must therefore be written before the view loads. While
 * the page is on screen it also listens for a notification that presents another page over it.
 */
#include "news/ReporterStationDetailViewController.h"

#include "news/SchoolNewsClinet.h"

#include "app/screens/LoadFailureNotice.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Values.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RemoteImageView.h"
#include "platform/ui/TextView.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcNews)

namespace {
const QString kShowNotifition = QStringLiteral("ShowNotifition");
}

ReporterStationDetailViewController::ReporterStationDetailViewController() = default;

ReporterStationDetailViewController::~ReporterStationDetailViewController()
{
    // The handler added in viewDidAppear captures a bare `this`, so no registration may outlive
    // the page, even if it is destroyed without viewWillDisappear having run.
    plat::NotificationCenter::defaultCenter().removeObserver(this);
}

void ReporterStationDetailViewController::viewDidLoad()
{
    plat::ViewController::viewDidLoad();
    const int width = view()->width();
    view()->setBackgroundColor(plat::Color::white());

    news_title = new plat::Label(QRect(15, 10, width - 30, 44), view());
    news_title->setFont(plat::Font::boldSystemFont(18));
    news_title->setNumberOfLines(2);
    news_title->setTextAlignment(Qt::AlignHCenter);
    news_date = new plat::Label(QRect(15, 58, (width - 30) / 2, 20), view());
    news_date->setFont(plat::Font::systemFont(12));
    news_date->setTextColor(plat::Color::gray());
    // Date and author share one line, half each. On a view 320 wide both are 145 wide: the date
    // runs from 15 to 160, the author from 160 to 305, right-aligned to the title's edge.
    news_user = new plat::Label(QRect(width / 2, 58, (width - 30) / 2, 20), view());
    news_user->setFont(plat::Font::systemFont(12));
    news_user->setTextColor(plat::Color::gray());
    news_user->setTextAlignment(Qt::AlignRight);
    news_pic = new plat::RemoteImageView(QRect(15, 86, width - 30, 110), view());
    news_pic->setContentMode(plat::ImageView::ContentMode::ScaleAspectFit);
    news_content = new plat::TextView(QRect(10, 206, width - 20, 180), view());
    news_content->setFont(plat::Font::systemFont(15));
    news_content->setEditable(false);

    plat::UserDefaults& defaults = plat::UserDefaults::standard();
    news_title->setText(defaults.stringForKey(QStringLiteral("news_name")));
    news_date->setText(defaults.stringForKey(QStringLiteral("Insert_time")));

    auto* back = new plat::Button(QRect(0, 0, 30, 30), nullptr);
    back->setImage(plat::Image::named(QStringLiteral("back.png")));
    back->addTarget([this] { backPage(); });
    navigationItem()->setLeftBarButtonItem(new plat::BarButtonItem(back));

    // Hidden until a reply names a picture, so no empty frame shows while loading or after a
    // failure.
    news_pic->setHidden(true);
    // On a screen exactly 568 high the text view gets 280 instead of 180 and ends at 486 instead
    // of 386. This has to come before getListData, because the reply may move the frame starting
    // from the values set here.
    if (plat::screenBounds().height() == 568) {
        QRect frame = view()->frame();
        frame.setHeight(568);
        view()->setFrame(frame);
        QRect content = news_content->frame();
        content.setHeight(280);
        news_content->setFrame(content);
    }
    getListData(defaults.stringForKey(QStringLiteral("news_id")));
}

void ReporterStationDetailViewController::viewDidAppear(bool animated)
{
    plat::ViewController::viewDidAppear(animated);
    plat::NotificationCenter& center = plat::NotificationCenter::defaultCenter();
    // Removing first keeps the page at one registration even if it appears twice in a row; with
    // two, a single notification would present two pages.
    center.removeObserver(this, kShowNotifition);
    center.addObserver(this, kShowNotifition, [this](const plat::Notification&) { ShowNotifitionPage(); });
}

void ReporterStationDetailViewController::viewWillDisappear(bool animated)
{
    plat::ViewController::viewWillDisappear(animated);
    // Once the page leaves the screen it no longer reacts, so nothing is presented from a page
    // that is not showing. Coming back registers it again in viewDidAppear.
    plat::NotificationCenter::defaultCenter().removeObserver(this, kShowNotifition);
}

void ReporterStationDetailViewController::getListData(const QString& newsId)
{
    plat::ProgressHUD* hud = plat::ProgressHUD::showHUDAddedTo(view(), true);
    hud->setLabelText(QStringLiteral("加载中..."));
    hud->setMode(plat::ProgressHUD::Mode::Indeterminate);
    // The client is shared and outlives this page, so either block may run after the page is gone.
    // Both test this pointer before they touch a member.
    QPointer<ReporterStationDetailViewController> self(this);
    SchoolNewsClinet::sharedClient().getSchoolNewsDetail(
        newsId,
        [self](const SchoolNewsDetail& detail) {
            if (!self)
                return;
            // Taken down before the reply is looked at, so that each of the returns below leaves
            // the page without a spinner.
            plat::ProgressHUD::hideHUDForView(self->view(), true);
            // `result` is a QVariant holding whatever type the server sent, so it is compared by
            // its text. On a refusal `desc` becomes the alert's message and the page keeps just
            // its title and date.
            if (plat::description(detail.result) != QLatin1String("1")) {
                plat::AlertView::show(QStringLiteral("获取数据失败"), plat::description(detail.desc),
                                      QStringLiteral("确定"));
                return;
            }
            // A success without an item leaves the page as it is.
            if (detail.list.isEmpty()) {
                qCInfo(lcNews) << "school news detail without an item";
                return;
            }
            const SchoolNewsDetailInfo& info = detail.list.first();
            // The views are held by QPointer, which turns null when a view is destroyed, hence a
            // test before each use.
            if (self->news_user)
                self->news_user->setText(plat::description(info.User_name));
            const QString imageUrl = plat::description(info.Image_url);
            // `Image_url` is kept as received, and a JSON null turned into text reads "<null>".
            // Other texts are taken as the picture's address.
            if (imageUrl == QLatin1String("<null>")) {
                // No picture: the text takes its room.
                if (self->news_content) {
                    QRect frame = self->news_content->frame();
                    // Moves the text up to where the picture would start: top 206 becomes 86, and
                    // height 180 becomes 280, so the bottom goes from 386 to 366. With the taller
                    // view of the 568 screen the height goes from 280 to 380. The shift is
                    // relative to the current frame and so fits one reply per page; viewDidLoad
                    // asks once.
                    frame.moveTop(frame.top() - 120);
                    frame.setHeight(frame.height() + 100);
                    self->news_content->setFrame(frame);
                }
            } else if (self->news_pic) {
                self->news_pic->setHidden(false);
                self->news_pic->setImageURL(plat::URLWithString(imageUrl));
            }
            // The item's text, once.
            if (self->news_content)
                self->news_content->setText(plat::description(info.News_content));
        },
        [self](const plat::HttpError& error) {
            // Logged before the page is tested, so a failure is on record even when the page has
            // already gone.
            qCInfo(lcNews).noquote() << "school news detail failed:" << error.code << error.description;
            if (!self)
                return;
            plat::ProgressHUD::hideHUDForView(self->view(), true);
            // Said where the news text would be, under the title and date.
            LoadFailureNotice::showInEmptyView(QStringLiteral("通讯失败"), self->news_content, self->view());
        });
}

void ReporterStationDetailViewController::showMsg(const QString& text)
{
    plat::ProgressHUD* hud = plat::ProgressHUD::showHUDAddedTo(view(), true);
    hud->setMode(plat::ProgressHUD::Mode::Text);
    hud->setLabelText(text);
    hud->setMargin(10);
    hud->setYOffset(150);
    hud->setRemoveFromSuperViewOnHide(true);
    // The hide takes effect after one second; with the removal set above, the message then also
    // leaves the view, so repeated messages do not pile up.
    hud->hide(true, 1);
}

void ReporterStationDetailViewController::backPage()
{
    // Dismisses and does not pop, so the page relies on having been presented, by itself or inside
    // a navigation stack.
    dismissViewControllerAnimated(true);
}

void ReporterStationDetailViewController::ShowNotifitionPage()
{
    auto* empty = new plat::ViewController();
    presentViewController(new plat::NavigationController(empty), true);
}
