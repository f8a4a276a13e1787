/*
 * Shows the user's past exchanges as cards along a vertical timeline. viewDidLoad() lays down the
 * ground, the line with its clock and then the clear table over them, and asks for the list last,
 * as the reply handler works on that table. A good reply replaces exchangeArray_, which the data
 * source methods read; a failed one leaves it untouched. The line belongs to the view and the dots
 * to the cells, so their fixed x positions must be changed together.
 */
#include "rewards/ExchangeHistoryViewController.h"

#include "rewards/RewardsClient.h"
#include "rewards/RewardsLook.h"

#include "app/screens/LoadFailureNotice.h"
#include "app/screens/ViewUtil.h"

#include "platform/foundation/Values.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

namespace {

constexpr int kRowHeight = 85;
constexpr int kCellWidth = 320;
// The timeline is placed on the whole screen; this view starts under the
// navigation bar.
constexpr int kTop = plat::kTopBarHeight;

} // namespace

enchangeTableViewCell::enchangeTableViewCell(const QString& reuseIdentifier)
    : plat::TableViewCell(plat::TableViewCellStyle::Default, reuseIdentifier)
{
    setFrame(QRect(0, 0, kCellWidth, kRowHeight));
    CreatCell();
}

void enchangeTableViewCell::CreatCell()
{
    setBackgroundColor(plat::Color::clear());
    contentView()->setBackgroundColor(plat::Color::clear());
    tagView = new plat::ImageView(QRect(36, (kRowHeight - 10) / 2, 10, 10), contentView());
    tagView->setImage(plat::Image::named(QStringLiteral("point")));
    // The card is 240 wide and starts at 60, so it ends at 300; its height of 80 in a row of 85
    // leaves a gap of 5 between cards.
    const int cardWidth = kCellWidth - 80;
    BgImage = new plat::ImageView(QRect(60, 0, cardWidth, 80), contentView());
    BgImage->setImage(plat::Image::named(QStringLiteral("框")));
    titleLable = RewardsLook::label(QRect(14, 12, 120, 20), BgImage, 14, plat::Color::lightGray());
    finishLable = RewardsLook::label(QRect(14, 42, 120, 20), BgImage, 13, plat::Color::lightGray());
    awardImage = new plat::ImageView(QRect(cardWidth - 62, 15, 50, 50), BgImage);
    awardImage->setImage(plat::Image::named(QStringLiteral("icon_big_red")));
    awardLable = RewardsLook::label(QRect(0, 0, 50, 50), awardImage, 13, plat::Color::white());
    awardLable->setTextAlignment(Qt::AlignCenter);
    // x is 240 - 62 - 38 = 140, right of the text labels, which end at 134; the label's end at 174
    // stays 4 short of the picture at 178.
    textxLabel = RewardsLook::label(QRect(cardWidth - 62 - 38, 30, 34, 20), BgImage, 14, plat::Color::black());
    textxLabel->setText(QStringLiteral("兑换"));
}

ExchangeHistoryViewController::ExchangeHistoryViewController()
{
    setTitle(QStringLiteral("兑换记录"));
    navigationItem()->setLeftBarButtonItem(ViewUtil::backButtonItemWithTarget([this] {
        if (navigationController())
            navigationController()->popViewControllerAnimated(true);
    }));
}

void ExchangeHistoryViewController::viewDidLoad()
{
    plat::ViewController::viewDidLoad();
    exchangeArray_.clear();
    RewardsLook::setPatternGround(view(), QStringLiteral("bg222"));
    CreatLineView();
    CreatExchangeView();
    HttpRequest();
}

void ExchangeHistoryViewController::CreatLineView()
{
    const int height = view()->height();
    // Positions are counted from the top of the screen, hence the kTop terms. They cancel out at
    // the lower end: in a view 500 high the line stops at 500 - 79 = 421, whatever kTop is.
    lineView_ = new plat::View(QRect(40, 64 - kTop, 3, height + kTop - 79 - 64), view());
    lineView_->setBackgroundColor(QColor(240, 160, 132));
    lineView_->setAutoresizingMask(plat::View::FlexibleHeight);
    lineView_->show();
    auto* clock = new plat::ImageView(QRect(27, 69 - kTop, 30, 30), view());
    clock->setImage(plat::Image::named(QStringLiteral("clock")));
    clock->show();
}

void ExchangeHistoryViewController::CreatExchangeView()
{
    const QRect area = view()->rect();
    const int top = 94 - kTop;
    exchangeTableView_ =
        new plat::TableView(QRect(0, top, area.width(), area.height() - top), plat::TableViewStyle::Plain, view());
    exchangeTableView_->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
    exchangeTableView_->setBackgroundColor(plat::Color::clear());
    exchangeTableView_->setSeparatorStyle(plat::TableViewCellSeparatorStyle::None);
    exchangeTableView_->setDataSource(this);
    exchangeTableView_->setDelegate(this);
    exchangeTableView_->show();
}

void ExchangeHistoryViewController::HttpRequest()
{
    // The rows shown stay until a new list has come.
    QPointer<ExchangeHistoryViewController> self(this);
    // The reply may come after this controller is gone; the QPointer is then null and the handler
    // stops.
    RewardsClient::getMyExchangeList(QString(), [self](const std::optional<QList<ExchangeItem>>& items,
                                                       const std::optional<plat::HttpError>& error) {
        if (!self)
            return;
        if (error || !items) {
            // The table is handed over only while it has no rows; with rows on show, null goes in
            // its place.
            LoadFailureNotice::show(LoadFailureNotice::networkFailedText(), self->view(),
                                    self->exchangeArray_.isEmpty() ? self->exchangeTableView_ : nullptr);
            return;
        }
        LoadFailureNotice::clear(self->exchangeTableView_);
        // Stored before reloadData(), since the row count and the cells are read from it. An empty
        // list counts as success and leaves no rows.
        self->exchangeArray_ = *items;
        if (self->exchangeTableView_)
            self->exchangeTableView_->reloadData();
    });
}

QString ExchangeHistoryViewController::amountText(const ExchangeItem& item)
{
    return QStringLiteral("%1M").arg(plat::intValue(item.data_usage));
}

int ExchangeHistoryViewController::numberOfRowsInSection(plat::TableView*, int)
{
    return int(exchangeArray_.size());
}

plat::TableViewCell* ExchangeHistoryViewController::cellForRowAtIndexPath(plat::TableView*,
                                                                          const plat::IndexPath& indexPath)
{
    // A new cell for each call, so no text of another row can be left in it.
    auto* cell = new enchangeTableViewCell(QStringLiteral("Cell222"));
    cell->setSelectionStyle(plat::TableViewCellSelectionStyle::None);
    // A row outside the list still gets a cell, its date, time and amount left unset, and not
    // null.
    if (indexPath.row >= 0 && indexPath.row < exchangeArray_.size()) {
        const ExchangeItem& item = exchangeArray_.at(indexPath.row);
        cell->titleLable->setText(item.exchange_date);
        cell->finishLable->setText(item.exchange_time);
        cell->awardLable->setText(amountText(item));
    }
    return cell;
}

qreal ExchangeHistoryViewController::heightForRowAtIndexPath(plat::TableView*, const plat::IndexPath&)
{
    return kRowHeight;
}
