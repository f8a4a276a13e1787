/*
 * Lists the topics of arrayList as table rows and subscribes the home screen to the one whose
 * button is tapped. The subscriptions themselves live in zxMainViewController: a row asks its
 * checkState() whether to show the button or a check mark, and add() hands the row's dictionary to
 * its addTile(). arrayList has to be filled before the view loads, as setting it later reloads
 * nothing here. The home is held by a guarded pointer, so it may be destroyed first; rows built
 * after that count as not subscribed.
 */
#include "news/ZXTileAddViewController.h"

#include "news/ZXMainViewController.h"

#include "platform/foundation/Values.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcNews)

namespace {

const QString kSubscribe = QStringLiteral("订阅");
const QString kButtonName = QStringLiteral("subscribe");

// The topic's tile picture at the size of a row's picture (44 x 34 points).
QPixmap rowPicture(const QString& name)
{
    const QPixmap tile = plat::Image::named(name);
    if (tile.isNull())
        return tile;
    // Scaling works in pixels while the row is measured in points. At a ratio of 2 the picture is
    // scaled to 88 x 68 pixels, and setting the ratio on the result makes it 44 x 34 points again.
    const qreal ratio = tile.devicePixelRatio();
    QPixmap small = tile.scaled(QSize(44, 34) * ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    small.setDevicePixelRatio(ratio);
    return small;
}

} // namespace

ZXTileAddViewController::ZXTileAddViewController()
{
    setTitle(QStringLiteral("栏目选择"));
}

ZXTileAddViewController::~ZXTileAddViewController()
{
    // The table was given this object as data source and delegate, so both are cleared before it
    // goes. The guarded pointer is null if the table was deleted first.
    if (tableView_) {
        tableView_->setDataSource(nullptr);
        tableView_->setDelegate(nullptr);
    }
}

void ZXTileAddViewController::viewDidLoad()
{
    plat::ViewController::viewDidLoad();
    view()->setBackgroundColor(plat::Color::white());
    auto* back = new plat::Button(QRect(0, 0, 25, 25), nullptr);
    back->setImage(plat::Image::named(QStringLiteral("title_btn_back")));
    back->addTarget([this] { onBack(); });
    navigationItem()->setLeftBarButtonItem(new plat::BarButtonItem(back));

    tableView_ = new plat::TableView(view()->rect(), plat::TableViewStyle::Plain, view());
    tableView_->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
    tableView_->setAllowsSelection(false);
    tableView_->setTableFooterView(new plat::View(QRect(0, 0, view()->width(), 0)));
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    tableView_->show();
}

int ZXTileAddViewController::numberOfRowsInSection(plat::TableView*, int)
{
    return int(arrayList.size());
}

plat::TableViewCell* ZXTileAddViewController::cellForRowAtIndexPath(plat::TableView*, const plat::IndexPath& indexPath)
{
    // value() gives an invalid QVariant for a row outside the list, where at() would assert.
    const QVariant entry = arrayList.value(indexPath.row);
    auto* cell = new plat::TableViewCell(plat::TableViewCellStyle::Default);
    cell->setSelectionStyle(plat::TableViewCellSelectionStyle::None);
    cell->imageView()->setImage(rowPicture(plat::stringValue(plat::valueForKey(entry, "image"))));
    cell->textLabel()->setText(plat::stringValue(plat::valueForKey(entry, "topic_title")));
    cell->textLabel()->setFont(plat::Font::systemFont(16));

    // On the cell itself, at the row's right: the check mark takes its place.
    auto* button = new plat::Button(QRect(view()->width() - 75, 10, 60, 30), cell);
    button->setObjectName(kButtonName);
    button->setTitle(kSubscribe);
    button->setTitleColor(plat::Color::black());
    button->titleLabel()->setFont(plat::Font::systemFont(14));
    button->setBackgroundImage(plat::Image::named(QStringLiteral("space_btn_n")));
    // The handler keeps a guarded pointer, which turns null when the button is deleted; add()
    // returns at once on null.
    QPointer<plat::Button> sender(button);
    button->addTarget([this, sender] { add(sender); });

    const int id = plat::intValue(plat::valueForKey(entry, "topic_id"));
    const bool subscribed = zxMainViewController && zxMainViewController->checkState(id);
    qCInfo(lcNews, "id = %d %s", id, subscribed ? "YES" : "NO");
    button->setHidden(subscribed);
    if (subscribed)
        cell->setAccessoryType(plat::TableViewCellAccessoryType::Checkmark);
    return cell;
}

qreal ZXTileAddViewController::heightForRowAtIndexPath(plat::TableView*, const plat::IndexPath&)
{
    return 50;
}

// Finds the button by the object name given to it in cellForRowAtIndexPath, so a button hidden
// behind a check mark is found too.
plat::Button* ZXTileAddViewController::subscribeButton(int row) const
{
    plat::TableViewCell* cell = tableView_ ? tableView_->cellForRowAtIndexPath({0, row}) : nullptr;
    return cell ? cell->findChild<plat::Button*>(kButtonName) : nullptr;
}

void ZXTileAddViewController::add(plat::Button* sender)
{
    if (!sender || !tableView_ || sender->currentTitle() != kSubscribe)
        return;
    plat::TableViewCell* cell = nullptr;
    // Climbs from the button through its parents to the nearest table cell, so the lookup doesn't
    // depend on how deep in the cell the button sits.
    for (QWidget* widget = sender; widget && !cell; widget = widget->parentWidget())
        cell = qobject_cast<plat::TableViewCell*>(widget);
    const plat::IndexPath indexPath = cell ? tableView_->indexPathForCell(cell) : plat::IndexPath();
    // at() below needs a valid index, so a row outside arrayList ends the tap before anything
    // changes.
    if (indexPath.row < 0 || indexPath.row >= arrayList.size())
        return;
    // The row is switched in place without a reload. cellForRowAtIndexPath gives it the same look
    // when it is built again, provided checkState() then reports the topic.
    sender->setHidden(true);
    cell->setAccessoryType(plat::TableViewCellAccessoryType::Checkmark);
    if (zxMainViewController)
        zxMainViewController->addTile(arrayList.at(indexPath.row).toMap());
}

void ZXTileAddViewController::tapAddButton(plat::Button* sender)
{
    const QVariantList& tiles = ZXMainViewController::allTileInfoes();
    if (!sender || sender->tag() < 0 || sender->tag() >= tiles.size() || !zxMainViewController)
        return;
    zxMainViewController->addTile(tiles.at(sender->tag()).toMap());
    // The tag is an index into the default tiles and not a row of arrayList, so the whole table is
    // reloaded to bring the check marks up to date.
    if (tableView_)
        tableView_->reloadData();
}

void ZXTileAddViewController::onBack()
{
    if (plat::NavigationController* nav = navigationController())
        nav->popViewControllerAnimated(true);
}
