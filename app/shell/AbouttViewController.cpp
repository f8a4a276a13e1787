/*
 * Shows a picture above a fixed list of five rows and opens a further screen for the last three.
 * viewDidLoad() builds the views, makes this object the table's data source and delegate, and then
 * starts a lookup of the published version. The reply comes back through downloadSucess(), which
 * stores and logs the version without touching the table.
 */
#include "app/shell/AbouttViewController.h"

#include "app/base/AppLog.h"
#include "app/base/ServerConstants.h"
#include "app/screens/PushOrDelete.h"
#include "app/screens/ViewUtil.h"
#include "app/shell/AboutTableViewCell.h"
#include "app/shell/AdviceerViewController.h"
#include "app/shell/SaoMaViewController.h"
#include "app/shell/VersionItem.h"
#include "app/shell/gengxinViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Values.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

#include <QJsonDocument>

namespace {
const QString kCellIdentifier = QStringLiteral("Cell222");
// Goes with cases 0 to 4 in cellForRowAtIndexPath(); a row beyond them would come out without
// text.
constexpr int kRowCount = 5;
} // namespace

AbouttViewController::AbouttViewController() = default;

AbouttViewController::~AbouttViewController()
{
    // The request holds a plain pointer to this screen, so it is cleared before the screen goes
    // and a late reply finds no delegate. The request is null if the view was never loaded.
    if (httpRequest)
        httpRequest->delegate = nullptr;
}

void AbouttViewController::viewDidLoad()
{
    setTitle(QStringLiteral("关于"));
    view()->setBackgroundColor(plat::Color::rgb(231, 231, 231));
    navigationItem()->setLeftBarButtonItem(ViewUtil::backButtonItemWithTarget([this] {
        // Outside a navigation stack there is nothing to pop, and the button does nothing.
        if (plat::NavigationController* nav = navigationController())
            nav->popViewControllerAnimated(true);
    }));

    bgView = new plat::ImageView(QRect(0, 0, view()->width(), 120), view());
    bgView->setImage(plat::Image::named(QStringLiteral("Qorvibg")));
    bgView->setContentMode(plat::ImageView::ContentMode::ScaleAspectFill);
    // Aspect fill can make the picture larger than its view, and clipping keeps the excess from
    // covering the list.
    bgView->setClipsToBounds(true);

    // QRect's bottom() is the last row inside the rectangle: for y 0 and height 120 it is 119, so
    // adding 1 starts the list at 120, directly below the picture.
    const int top = bgView->frame().bottom() + 1;
    listTableView = new plat::TableView(QRect(0, top, view()->width(), view()->height() - top),
                                        plat::TableViewStyle::Plain, view());
    // The list was sized from the view's present size; the flexible width and height let it follow
    // later changes.
    listTableView->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
    listTableView->setDataSource(this);
    listTableView->setDelegate(this);

    httpRequest = new MCLHttpRequest(this);
    // Set before the download starts, so that the reply has someone to go to.
    httpRequest->delegate = this;
    httpRequest->downloadFromUrl(ServerConstants::storeLookupURL());
}

int AbouttViewController::numberOfRowsInSection(plat::TableView*, int)
{
    return kRowCount;
}

plat::TableViewCell* AbouttViewController::cellForRowAtIndexPath(plat::TableView*, const plat::IndexPath& indexPath)
{
    // A new cell is built on each call; the identifier is passed on, but no earlier cell is asked
    // for, so no text from another row has to be cleared.
    auto* cell = new AboutTableViewCell(plat::TableViewCellStyle::Default, kCellIdentifier);
    cell->setSelectionStyle(plat::TableViewCellSelectionStyle::None);
    cell->setSeparatorInset(0);
    // The row numbers here and in didSelectRowAtIndexPath() must stay in step: moving a title
    // means moving its screen as well.
    switch (indexPath.row) {
    case 0:
        cell->titleLable->setText(QStringLiteral("应用名称"));
        cell->finalLable->setText(plat::stringValue(plat::Bundle::infoValue(QStringLiteral("CFBundleDisplayName"))));
        break;
    case 1:
        cell->titleLable->setText(QStringLiteral("版本号"));
        // A bundle version of 1.2.0 is shown as V1.2.0.
        cell->finalLable->setText(plat::format(
            QStringLiteral("V%@"), {plat::Bundle::infoValue(QStringLiteral("CFBundleShortVersionString"))}));
        break;
    case 2:
        cell->titleLable->setText(QStringLiteral("更新日志"));
        break;
    case 3:
        cell->titleLable->setText(QStringLiteral("扫码下载"));
        break;
    case 4:
        cell->titleLable->setText(QStringLiteral("意见反馈"));
        break;
    default:
        break;
    }
    return cell;
}

void AbouttViewController::didSelectRowAtIndexPath(plat::TableView*, const plat::IndexPath& indexPath)
{
    plat::ViewController* next = nullptr;
    switch (indexPath.row) {
    case 2:
        next = new gengxinViewController();
        break;
    case 3:
        next = new SaoMaViewController();
        break;
    case 4:
        next = new AdviceerViewController();
        break;
    // The name and version rows open nothing, and returning here keeps a null screen from reaching
    // pushOrDelete().
    default:
        return;
    }
    pushOrDelete(this, next);
}

void AbouttViewController::downloadSucess(MCLHttpRequest* request)
{
    // Data that is not valid JSON gives a null document rather than an exception; no list is then
    // found below, and versionNum keeps its former value.
    const QJsonDocument document = QJsonDocument::fromJson(request->downloadData);
    const QVariant results = plat::valueForKey(document.toVariant(), QStringLiteral("results"));
    // The type is checked first, so a missing "results" or one of another kind is passed over.
    if (results.typeId() == QMetaType::QVariantList) {
        for (const QVariant& entry : results.toList()) {
            // Entries that are not dictionaries are skipped. With several dictionaries the last
            // one decides the version.
            if (entry.typeId() == QMetaType::QVariantMap)
                versionNum = VersionItem::fromDictionary(entry.toMap()).version;
        }
    }
    // Logged for replies without a usable entry too, and then shows the value held before.
    qCInfo(lcApp) << "published version:" << versionNum;
}
