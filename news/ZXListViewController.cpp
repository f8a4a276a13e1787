/*
 * Shows the articles of one topic in a table and pages through them. Loading the view starts the
 * refresh header, whose delegate call leads to reloadData, and the reply then replaces the rows in
 * finishedRefresh. Scrolling leads through needLoadMore to loadMore, which appends rows instead.
 * Both kinds of request share currentRO_: a refresh cancels whatever is running, while loadMore
 * does not start as long as something is. The topic id has to be set before the view loads, since
 * a refresh without one ends at once.
 */
#include "news/ZXListViewController.h"

#include "news/FALoadMoreTableViewFooter.h"
#include "news/ZXContentViewController.h"
#include "news/ZXHTTPClient.h"

#include "app/screens/LoadFailureNotice.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Values.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/TableViewCell.h"

namespace {

const QString kCityKey = QStringLiteral("zx_city");
const QString kCellId = QStringLiteral("ZXListCell");
// The height kept free above the table; viewDidLoad and viewDidAppear must use the same value, or
// the table would jump when the screen appears.
constexpr int kBarHeight = 64;

// Here pages is the number of the page wanted, counted from 1, and not a count of pages:
// reloadData sends 1 and loadMore sends currentPage_ + 1.
plat::FormFields pageFields(int cid, int page)
{
    return {{QStringLiteral("topic_id"), QString::number(cid)},
            {QStringLiteral("site_id"), QStringLiteral("1000960")},
            {QStringLiteral("page_size"), QString::number(ZXListViewController::PageSize)},
            {QStringLiteral("pages"), QString::number(page)}};
}

// A city kept in the defaults: a dictionary with a numeric `ID` and a text
// `Name`; anything else is not a city.
bool isCity(const QVariant& value)
{
    return plat::isDictionary(value) && plat::isNumber(plat::valueForKey(value, QStringLiteral("ID")))
           && plat::isText(plat::valueForKey(value, QStringLiteral("Name")));
}

} // namespace

// The rows of the city chooser.
class ZXListViewController::CityRows : public plat::TableViewDataSource {
public:
    explicit CityRows(const QList<QVariantMap>& cities) : cities_(cities) {}
    int numberOfRowsInSection(plat::TableView*, int) override { return int(cities_.size()); }
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView*, const plat::IndexPath& indexPath) override
    {
        auto* cell = new plat::TableViewCell(plat::TableViewCellStyle::Default);
        cell->setBackgroundColor(plat::Color::clear());
        // value() gives an empty map for a row outside the list, so such a row gets an empty text.
        cell->textLabel()->setText(cities_.value(indexPath.row).value(QStringLiteral("Name")).toString());
        return cell;
    }

private:
    QList<QVariantMap> cities_;
};

// The position in this table is the chooser's row and what selectedRow_ holds, while the ID goes
// into the cache key. The IDs have a gap (24 is followed by 26), so a row cannot be computed from
// an ID or the other way round.
QList<QVariantMap> ZXListViewController::cityTable()
{
    static const QList<std::pair<int, const char*>> cities{
        {10, "全省"}, {11, "合肥"}, {12, "芜湖"}, {13, "蚌埠"}, {14, "淮南"}, {15, "马鞍山"},
        {16, "淮北"}, {17, "铜陵"}, {18, "安庆"}, {19, "黄山"}, {20, "阜阳"}, {21, "宿州"},
        {22, "滁州"}, {23, "六安"}, {24, "宣城"}, {26, "池州"}, {27, "毫州"}};
    QList<QVariantMap> table;
    for (const auto& [id, name] : cities)
        table.append(QVariantMap{{QStringLiteral("ID"), id}, {QStringLiteral("Name"), QString::fromUtf8(name)}});
    return table;
}

// cityRows_ is built from cities_, which works because cities_ is declared before it in the class;
// members are initialized in the order of declaration, not in the order written here.
ZXListViewController::ZXListViewController() : cities_(cityTable()), cityRows_(std::make_unique<CityRows>(cities_))
{
    const QVariant stored = plat::UserDefaults::standard().objectForKey(kCityKey);
    selectedCity_ = isCity(stored) ? stored.toMap() : cities_.first();
    // A restored city is taken as it was stored and not looked up in the table. With -1 no row
    // counts as chosen, so picking that same city again is still treated as a change and reloads.
    selectedRow_ = isCity(stored) ? -1 : 0;
}

// Stops the running request and detaches the table, so that neither works for a screen that is
// being destroyed. The table pointer is null if the table has gone first.
ZXListViewController::~ZXListViewController()
{
    stopRequest();
    if (tableView_) {
        tableView_->setDataSource(nullptr);
        tableView_->setDelegate(nullptr);
    }
}

void ZXListViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    const QRect area = view()->rect();

    // The button is 62 wide and starts 70 from the right edge, which leaves a margin of 8: in a
    // view 320 wide it runs from 250 to 312.
    cityButton_ = new plat::Button(QRect(area.width() - 70, 27, 62, 30), navigationBG);
    cityButton_->setTitle(selectedCity_.value(QStringLiteral("Name")).toString());
    cityButton_->setTitleColor(plat::Color::white());
    cityButton_->titleLabel()->setFont(plat::Font::systemFont(15));
    cityButton_->setBackgroundColor(plat::Color::rgb(255, 255, 255, 0.18));
    cityButton_->setCornerRadius(4);
    cityButton_->addTarget([this] { tapCityButton(); });

    tableView_ = new plat::TableView(QRect(0, kBarHeight, area.width(), area.height() - kBarHeight),
                                     plat::TableViewStyle::Plain, view());
    tableView_->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    tableView_->show();
    // The table was added to the view after the bar, so the bar is raised above it and then the
    // title above the bar; the other way round the bar would cover the title.
    view()->bringSubviewToFront(navigationBG);
    view()->bringSubviewToFront(titleLabel);

    refreshHeader_ = new plat::RefreshHeader();
    refreshHeader_->attachTo(tableView_);
    // The delegate has to be set before beginRefreshing, or the request for the first page would
    // reach nobody.
    refreshHeader_->setDelegate(this);
    // As if pulled: the header shows it is loading and asks for the first page.
    refreshHeader_->beginRefreshing();
}

void ZXListViewController::viewDidAppear(bool animated)
{
    BaseViewController::viewDidAppear(animated);
    if (!tableView_)
        return;
    // Fits the table to the size the view has now, which may differ from the one viewDidLoad
    // measured.
    tableView_->setFrame(QRect(0, kBarHeight, view()->width(), view()->height() - kBarHeight));
    if (const plat::IndexPath selected = tableView_->indexPathForSelectedRow(); selected.isValid())
        tableView_->deselectRowAtIndexPath(selected, true);
}

// Topic 1000964 with city 11 gives "gettopicinfolist_1000964_11_1". The last part is fixed,
// because only the first page is cached.
QString ZXListViewController::cacheKey() const
{
    return QStringLiteral("%1_%2_%3_%4")
        .arg(QStringLiteral("gettopicinfolist"), QString::number(cid_.value_or(0)),
             plat::stringValue(selectedCity_.value(QStringLiteral("ID"))), QStringLiteral("1"));
}

// Leaves currentRO_ null, which isLoading, mayLoadMore, needLoadMore and loadMore all read as
// "nothing is running".
void ZXListViewController::stopRequest()
{
    if (currentRO_)
        currentRO_->cancel();
    currentRO_.reset();
}

void ZXListViewController::reloadData()
{
    if (!cid_) {
        // The header already shows that it is loading when it calls here, so it has to be stopped
        // even though no request is made.
        if (refreshHeader_)
            refreshHeader_->endRefreshing();
        return;
    }
    stopRequest();
    // The blocks can run after the screen is gone; the QPointer is null then and they do nothing.
    QPointer<ZXListViewController> self(this);
    currentRO_ = ZXHTTPClient::sharedClient().postPath(
        QStringLiteral("cms/client/gettopicinfolist"), pageFields(*cid_, 1),
        [self](const plat::HttpTaskPtr&, const QVariant& reply) {
            if (self)
                self->finishedRefresh(reply);
        },
        [self](const plat::HttpTaskPtr&, const plat::HttpError&) {
            // Reached only when the cache had no copy either, since the client answers a failed
            // request from the cache first.
            if (!self)
                return;
            // The rows shown stay, and so does the list behind them.
            self->currentRO_.reset();
            if (self->refreshHeader_)
                self->refreshHeader_->endRefreshing();
            // The table is passed along only while it has no rows; when articles are on show the
            // last argument is null.
            LoadFailureNotice::show(LoadFailureNotice::networkFailedText(), self->view(),
                                    !self->dataArray_ || self->dataArray_->isEmpty() ? self->tableView_ : nullptr);
        },
        ZXHTTPClient::MatchClass::Dictionary, true, cacheKey());
}

// Handles a fresh reply and a kept copy alike. A reply that does not parse empties the list,
// unlike a failed request, which leaves it alone. The page goes back to 1 in either case, so the
// next loadMore asks for page 2.
void ZXListViewController::finishedRefresh(const QVariant& reply)
{
    currentRO_.reset();
    if (refreshHeader_)
        refreshHeader_->endRefreshing();
    const std::optional<ZXItemModel> model = ZXItemModel::fromJSON(reply);
    if (model)
        dataArray_ = model->msglist;
    else
        dataArray_.reset();
    currentPage_ = 1;
    if (!tableView_)
        return;
    LoadFailureNotice::clear(tableView_);
    tableView_->reloadData();
    footer_ = FALoadMoreTableViewFooter::setupTableView(tableView_);
    // A first page of 24 articles turns the footer off. One of exactly 25 leaves it on, as there
    // may be more; if page 2 then comes back empty, loadMore turns it off.
    footer_->setEnable(model && model->msglist.size() >= PageSize);
}

bool ZXListViewController::mayLoadMore() const
{
    return !currentRO_ && footer_ && footer_->enable();
}

// The footer decides whether more rows are wanted; it is null until the first refresh has
// finished, so scrolling before that asks for nothing.
bool ZXListViewController::needLoadMore() const
{
    return !currentRO_ && footer_ && footer_->needLoadMore();
}

void ZXListViewController::loadMore()
{
    // currentPage_ is 0 until a refresh has finished, and a list without rows has nothing to be
    // continued, so in both cases only a refresh can load anything.
    if (currentRO_ || !dataArray_ || dataArray_->isEmpty() || !tableView_ || tableView_->isHidden() || currentPage_ < 1
        || !cid_)
        return;
    const int page = currentPage_ + 1;
    QPointer<ZXListViewController> self(this);
    // Uses the postPath without a cache, so later pages are neither stored nor read back. A
    // failure shows no notice and merely frees currentRO_, which lets the next scroll try again.
    currentRO_ = ZXHTTPClient::sharedClient().postPath(
        QStringLiteral("cms/client/gettopicinfolist"), pageFields(*cid_, page),
        [self, page](const plat::HttpTaskPtr&, const QVariant& reply) {
            if (!self)
                return;
            self->currentRO_.reset();
            const std::optional<ZXItemModel> model = ZXItemModel::fromJSON(reply);
            if (!model)
                return;
            // The page advances only after a reply that parses. If page 3 fails or is malformed,
            // currentPage_ stays at 2 and page 3 is asked for again, so no articles are skipped.
            self->currentPage_ = page;
            if (!self->dataArray_)
                self->dataArray_.emplace();
            self->dataArray_->append(model->msglist);
            // A short page is the last one: no more asking on every scroll.
            if (model->msglist.size() < PageSize && self->footer_)
                self->footer_->setEnable(false);
            if (self->tableView_)
                self->tableView_->reloadData();
        },
        [self](const plat::HttpTaskPtr&, const plat::HttpError&) {
            if (self)
                self->currentRO_.reset();
        },
        ZXHTTPClient::MatchClass::Dictionary);
}

void ZXListViewController::tapCityButton()
{
    // The rows come from cityRows_, which this screen owns, and the choice comes back through the
    // didSelectRowAtIndexPath overload that takes a TableAlertView.
    auto* alert = new plat::TableAlertView(QStringLiteral("选择城市"), QStringLiteral("取消"), cityRows_.get(), this);
    alert->show();
}

void ZXListViewController::didSelectRowAtIndexPath(plat::TableAlertView*, const plat::IndexPath& indexPath)
{
    const int row = indexPath.row;
    // Choosing the current row again changes nothing and costs no request.
    if (row < 0 || row >= cities_.size() || row == selectedRow_)
        return;
    selectedRow_ = row;
    selectedCity_ = cities_.at(row);
    if (cityButton_)
        cityButton_->setTitle(selectedCity_.value(QStringLiteral("Name")).toString());
    plat::UserDefaults::standard().setObject(selectedCity_, kCityKey);
    plat::UserDefaults::standard().synchronize();
    // Has to follow the change of selectedCity_, from which cacheKey builds the key. The form sent
    // is the same for each city; the reply is just kept under another key.
    reloadData();
}

void ZXListViewController::tapBackButton()
{
    if (plat::NavigationController* nav = navigationController())
        nav->popViewControllerAnimated(true);
}

int ZXListViewController::numberOfRowsInSection(plat::TableView*, int)
{
    return dataArray_ ? int(dataArray_->size()) : 0;
}

plat::TableViewCell* ZXListViewController::cellForRowAtIndexPath(plat::TableView* table,
                                                                 const plat::IndexPath& indexPath)
{
    auto* cell = table->dequeueReusableCellWithIdentifier(kCellId);
    // Fonts, colour and selection style are set once, when a cell is made; a reused cell keeps
    // them and needs only new texts.
    if (!cell) {
        cell = new plat::TableViewCell(plat::TableViewCellStyle::Subtitle, kCellId);
        cell->setSelectionStyle(plat::TableViewCellSelectionStyle::Blue);
        cell->textLabel()->setFont(plat::Font::systemFont(16));
        cell->detailTextLabel()->setFont(plat::Font::systemFont(12));
        cell->detailTextLabel()->setTextColor(plat::Color::gray());
    }
    // A row beyond the list gives an item without fields, which shows as a blank cell.
    const ZXItem item = dataArray_ ? dataArray_->value(indexPath.row) : ZXItem();
    cell->textLabel()->setText(item.msg_title.value_or(QString()));
    cell->detailTextLabel()->setText(item.msg_time.value_or(QString()));
    return cell;
}

qreal ZXListViewController::heightForRowAtIndexPath(plat::TableView*, const plat::IndexPath&)
{
    return 60;
}

void ZXListViewController::didSelectRowAtIndexPath(plat::TableView* table, const plat::IndexPath& indexPath)
{
    auto* page = new ZXContentViewController();
    if (dataArray_ && indexPath.row >= 0 && indexPath.row < dataArray_->size())
        page->setDict(dataArray_->at(indexPath.row));
    table->deselectRowAtIndexPath(indexPath, true);
    // The navigation controller is given the page by the push; without one nobody would take it,
    // so it is deleted here.
    if (plat::NavigationController* nav = navigationController())
        nav->pushViewController(page, true);
    else
        delete page;
}

// Runs again and again during a scroll. As needLoadMore is false while a request is running, one
// approach to the bottom asks for one page and not for several.
void ZXListViewController::scrollViewDidScroll(plat::ScrollView*)
{
    if (needLoadMore())
        loadMore();
}

void ZXListViewController::refreshViewBeginRefreshing(plat::RefreshComponent*)
{
    reloadData();
}
