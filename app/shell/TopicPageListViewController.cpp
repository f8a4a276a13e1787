#include "app/shell/TopicPageListViewController.h"

#include "app/screens/ViewUtil.h"
#include "news/ServiceTableViewCell.h"
#include "news/ServiceWebViewController.h"
#include "services/CommunityClient.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

#include <QPointer>

namespace {
const QString kCellIdentifier = QStringLiteral("Cell222");
}

TopicPageListViewController::TopicPageListViewController(const QString& title, const QString& topicId,
                                                         const QString& siteId)
    : pageTitle_(title)
    , topicId_(topicId)
    , siteId_(siteId)
{
}

void TopicPageListViewController::viewDidLoad()
{
    setTitle(pageTitle_);
    QPalette palette = view()->palette();
    palette.setBrush(QPalette::Window, QBrush(plat::Image::named(QStringLiteral("5(2)"))));
    view()->setPalette(palette);
    view()->setAutoFillBackground(true);
    navigationItem()->setLeftBarButtonItem(ViewUtil::backButtonItemWithTarget([this] {
        if (plat::NavigationController* nav = navigationController())
            nav->popViewControllerAnimated(true);
    }));

    myServiceTableView =
        new plat::TableView(QRect(0, 20, view()->width(), view()->height() - 20), plat::TableViewStyle::Plain, view());
    myServiceTableView->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
    myServiceTableView->setBackgroundColor(plat::Color::clear());
    myServiceTableView->setSeparatorStyle(plat::TableViewCellSeparatorStyle::None);
    myServiceTableView->setRowHeight(60);
    myServiceTableView->setDataSource(this);
    myServiceTableView->setDelegate(this);
    requestTopicList();
}

void TopicPageListViewController::viewWillAppear(bool animated)
{
    plat::ViewController::viewWillAppear(animated);
    requestTopicList();
}

void TopicPageListViewController::requestTopicList()
{
    QPointer<TopicPageListViewController> self(this);
    CommunityClient::sharedClient().getServiceList(
        topicId_, siteId_,
        [self](const std::optional<QList<ServiceItem>>& list, const std::optional<plat::HttpError>& error) {
            if (!self || error || !list)
                return;
            self->myServiceArray = *list;
            self->myServiceTableView->reloadData();
        });
}

int TopicPageListViewController::numberOfRowsInSection(plat::TableView*, int)
{
    return int(myServiceArray.size());
}

plat::TableViewCell* TopicPageListViewController::cellForRowAtIndexPath(plat::TableView*,
                                                                        const plat::IndexPath& indexPath)
{
    return ServiceTableViewCell::titled(myServiceArray.value(indexPath.row).msg_title, kCellIdentifier);
}

void TopicPageListViewController::didSelectRowAtIndexPath(plat::TableView*, const plat::IndexPath& indexPath)
{
    if (indexPath.row < 0 || indexPath.row >= myServiceArray.size())
        return;
    ServiceWebViewController::open(this, myServiceArray[indexPath.row]);
}
