/*
 * Runs a list page whose entries are supplied by a subclass. viewDidLoad builds the table before
 * it asks for data, because the answer's handler works on the table. HttpRequest goes through
 * requestList, an accepted answer fills myServiceArray, and the table's data source methods read
 * their rows from there. A tap on a row opens that entry's web page.
 */
#include "news/ServiceListViewController.h"

#include "app/screens/LoadFailureNotice.h"
#include "app/screens/ViewUtil.h"
#include "news/ServiceTableViewCell.h"
#include "news/ServiceWebViewController.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

#include <QLoggingCategory>
#include <QPointer>

Q_DECLARE_LOGGING_CATEGORY(lcNews)

ServiceListViewController::ServiceListViewController(const QString& title, const QString& topicId,
                                                     const QString& siteId)
    : pageTitle_(title)
    , topicId_(topicId)
    , siteId_(siteId)
{
}

void ServiceListViewController::viewDidLoad()
{
    plat::ViewController::viewDidLoad();
    setTitle(pageTitle_);
    QPalette palette = view()->palette();
    palette.setBrush(QPalette::Window, QBrush(plat::Image::named(QStringLiteral("5(2)"))));
    view()->setPalette(palette);
    // Needed for the picture to show: a child widget does not paint its Window brush by itself.
    view()->setAutoFillBackground(true);

    navigationItem()->setLeftBarButtonItem(ViewUtil::backButtonItemWithTarget([this] { onBack(); }));

    CreatSerViceView();
    HttpRequest();
}

void ServiceListViewController::CreatSerViceView()
{
    // The table starts at 20 and its height is 113 less than the view's: in a view 568 high it is
    // 455 high and ends at 475.
    myServiceTableView = new plat::TableView(QRect(0, 20, view()->width(), view()->height() - 64 - 49),
                                             plat::TableViewStyle::Plain, view());
    // Clear, so that the page's background picture shows between and behind the rows.
    myServiceTableView->setBackgroundColor(plat::Color::clear());
    myServiceTableView->setSeparatorStyle(plat::TableViewCellSeparatorStyle::None);
    myServiceTableView->setDataSource(this);
    myServiceTableView->setDelegate(this);
}

void ServiceListViewController::HttpRequest()
{
    // Asked as it loads and (in the shell's topic pages) at each appearing:
    // only the newest answer is shown.
    const quint64 ticket = listAsked_.ask();
    QPointer<ServiceListViewController> self(this);
    requestList(
        topicId_, siteId_,
        [self, ticket](const std::optional<QList<ServiceItem>>& list, const std::optional<plat::HttpError>& error) {
            qCDebug(lcNews) << "array========" << (list ? list->size() : -1);
            // The page is tested first, since listAsked_ lives in it. The ticket is tested before
            // the error, so an answer that is turned away raises no failure notice either.
            if (!self || !self->listAsked_.answered(ticket))
                return;
            if (error || !list) {
                // The table is handed over just while there are no rows. With rows from an earlier
                // answer null goes instead, and those rows stay as they are.
                LoadFailureNotice::show(LoadFailureNotice::networkFailedText(), self->view(),
                                        self->myServiceArray.isEmpty() ? self->myServiceTableView : nullptr);
                return;
            }
            // An earlier failure may have left its notice on the table, so it is cleared before
            // the new rows come. The array must be replaced before reloadData, which reads it
            // through the data source methods.
            LoadFailureNotice::clear(self->myServiceTableView);
            self->myServiceArray = *list;
            qCDebug(lcNews) << "appDataArray.count==" << self->myServiceArray.size();
            self->myServiceTableView->reloadData();
        });
}

void ServiceListViewController::onBack()
{
    if (plat::NavigationController* nav = navigationController())
        nav->popViewControllerAnimated(true);
}

int ServiceListViewController::numberOfRowsInSection(plat::TableView*, int)
{
    return int(myServiceArray.size());
}

qreal ServiceListViewController::heightForRowAtIndexPath(plat::TableView*, const plat::IndexPath&)
{
    // Fits the row picture of ServiceTableViewCell: 50 high with 5 above and 5 below.
    return 60;
}

plat::TableViewCell* ServiceListViewController::cellForRowAtIndexPath(plat::TableView*,
                                                                      const plat::IndexPath& indexPath)
{
    // A new cell is built at each call. QList::value returns a default entry for a row outside the
    // list, so such a row gets that entry's title and does not fail.
    return ServiceTableViewCell::titled(myServiceArray.value(indexPath.row).msg_title, QStringLiteral("Cell222"));
}

void ServiceListViewController::didSelectRowAtIndexPath(plat::TableView*, const plat::IndexPath& indexPath)
{
    // The index operator below, unlike value(), requires a row within the list.
    if (indexPath.row < 0 || indexPath.row >= myServiceArray.size())
        return;
    ServiceWebViewController::open(this, myServiceArray[indexPath.row]);
}
