/*
 * Adapts the own net disk screen to shared files by overriding its hooks for the request, the
 * table and the rows. Each appearance ends in HttpRequest, while loaded_ holds back the table
 * until viewDidLoad is through.
 */
#include "netdisk/appYunPanViewController.h"

#include "netdisk/AppYunTableViewCell.h"
#include "netdisk/NetDiskFiles.h"

#include "services/CommunityClient.h"

#include "platform/foundation/Values.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

appYunPanViewController::appYunPanViewController() = default;

void appYunPanViewController::viewDidLoad()
{
    MyNetDiskViewController::viewDidLoad();
    CreatlastMunthButton();
    // Set last: makeTable returns without making a table while this is false.
    loaded_ = true;
}

void appYunPanViewController::viewWillAppear(bool animated)
{
    // This twin reloads once it has appeared instead.
    plat::ViewController::viewWillAppear(animated);
}

// Asks for the list here and not in viewDidLoad, so coming back to the screen refreshes it.
void appYunPanViewController::viewDidAppear(bool animated)
{
    MyNetDiskViewController::viewDidAppear(animated);
    HttpRequest();
}

void appYunPanViewController::requestList(const QString& userType, CommunityClient::NetDiskCompletion completion)
{
    CommunityClient::sharedClient().getappYunList(userType, std::move(completion));
}

// Leaves 52 points at the bottom for the type buttons: a view 480 high gives a list of 428.
QRect appYunPanViewController::listArea()
{
    const QRect area = view()->rect();
    return QRect(0, 0, area.width(), area.height() - 52);
}

void appYunPanViewController::makeTable()
{
    // Made when the first list arrives, between the bar and the buttons.
    if (!loaded_)
        return;
    showListTableView = new plat::TableView(listArea(), plat::TableViewStyle::Plain, view());
    showListTableView->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
    showListTableView->setDataSource(this);
    showListTableView->setDelegate(this);
    showListTableView->show();
}

void appYunPanViewController::fillRow(AppYunTableViewCell* cell, const appYunItem& item, bool downloaded) const
{
    cell->titleImage->setImage(plat::Image::named(netdiskfiles::iconName(plat::stringValue(item.file_url))));
    cell->titleLable->setText(plat::stringValue(item.file_desc));
    // One arg() call fills the three places together; chained calls would also replace a "%2" that
    // stands inside a school's name.
    cell->classLabel->setText(QStringLiteral("%1%2   %3")
                                  .arg(plat::stringValue(item.schoolName), plat::stringValue(item.className),
                                       plat::stringValue(item.userName)));
    cell->timeLabel->setText(
        QStringLiteral("%1   %2k").arg(plat::stringValue(item.update_time), netdiskfiles::sizeText(item.file_size)));
    cell->timeLabel->setFrame(QRect(cell->titleLable->frame().x(), cell->titleLable->frame().y() + 50, 300, 30));
    // All three marks are set on each fill, so a cell used before for another file shows nothing
    // left over from it.
    cell->shareLabel->setVisible(false);
    cell->downLoadLabel1->setVisible(false);
    cell->downLoadLabel->setVisible(downloaded);
}
