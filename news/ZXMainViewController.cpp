/*
 * Shows the topics a user has subscribed to as a grid of tiles that ends in an add tile. The
 * constructor takes the tiles from the user defaults or fills in a standard set. A tap opens a
 * topic's article list or, on the last tile, the page for adding topics, and a long press offers
 * to unsubscribe. The rest relies on one rule: the last element of tileInfoes_ is the add tile, so
 * new topics go in before it and it cannot be removed. Each change is written back to the defaults
 * at once.
 */
#include "news/ZXMainViewController.h"

#include "news/ZXListViewController.h"
#include "news/ZXTile.h"
#include "news/ZXTileAddViewController.h"

#include "services/ServiceHttpClient.h"

#include "app/base/ServerConstants.h"
#include "app/base/globinfo.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Values.h"
#include "platform/net/FormFields.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/NavigationController.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcNews)

namespace {

const QString kTileCell = QStringLiteral("ZXTileCell");
const QString kAddImage = QStringLiteral("topicgrid_add_n");
constexpr int kTileSize = 140;

QVariantMap topic(int id, const char* title, const char* image)
{
    return {{QStringLiteral("topic_id"), id},
            {QStringLiteral("topic_title"), QString::fromUtf8(title)},
            {QStringLiteral("image"), QString::fromUtf8(image)}};
}

// Has no topic_id, which is how checkState passes over it. Its image is not read when the grid is
// drawn; the last cell uses kAddImage directly.
QVariantMap addTileEntry()
{
    return {{QStringLiteral("Image"), kAddImage}};
}

// A grid item holding one tile.
class TileCell : public plat::CollectionViewCell {
public:
    TileCell() { tile = new ZXTile(QRect(0, 0, kTileSize, kTileSize), contentView()); }
    ZXTile* tile = nullptr;

protected:
    void layoutSubviews() override
    {
        plat::CollectionViewCell::layoutSubviews();
        tile->setFrame(contentView()->rect());
    }
};

} // namespace

// Gives a model only when the whole reply fits. Unlike the article list's parser it takes desc
// only as a text, not as a number.
std::optional<NewsTableModel> NewsTableModel::fromJSON(const QVariant& reply)
{
    const QVariant result = plat::valueForKey(reply, QStringLiteral("result"));
    const QVariant desc = plat::valueForKey(reply, QStringLiteral("desc"));
    const QVariant list = plat::valueForKey(reply, QStringLiteral("msglist"));
    if (!plat::isDictionary(reply) || !(plat::isNumber(result) || plat::isText(result)) || !plat::isText(desc)
        || !plat::isArray(list))
        return std::nullopt;
    NewsTableModel model;
    model.result = plat::intValue(result);
    model.desc = desc.toString();
    for (const QVariant& entry : list.toList()) {
        const QVariant id = plat::valueForKey(entry, QStringLiteral("topic_id"));
        // A topic without a usable id rejects the whole reply, while a missing title only leaves
        // that title empty.
        if (!plat::isDictionary(entry) || !(plat::isNumber(id) || plat::isText(id)))
            return std::nullopt;
        const QVariant title = plat::valueForKey(entry, QStringLiteral("topic_title"));
        model.msglist.append(
            NewsItem{plat::intValue(id), plat::isText(title) ? std::optional(title.toString()) : std::nullopt});
    }
    return model;
}

// The topics offered on the add page. Five of the eight are also the standard tiles; 1000990,
// 1000991 and 1000962 are shown only once the user adds them.
QVariantList ZXMainViewController::allTableList()
{
    return {topic(1000990, "新闻综合", "home_icon_czjy.jpg"), topic(1000991, "网站公告", "home_icon_mzdj.jpg"),
            topic(1000962, "名校风采", "home_icon_yezj.jpg"), topic(1000964, "家长风采", "home_icon_zthd.jpg"),
            topic(1000965, "学子风采", "home_icon_cyzn.jpg"), topic(1000967, "父母课堂", "home_icon_yexd.jpg"),
            topic(1000969, "健康顾问", "home_icon_jzdg.jpg"), topic(1000968, "子女心声", "home_icon_xqjy.jpg")};
}

const QVariantList& ZXMainViewController::allTileInfoes()
{
    static const QVariantList tiles{
        topic(1000964, "家长风采", "home_icon_zthd.jpg"), topic(1000965, "学子风采", "home_icon_cyzn.jpg"),
        topic(1000968, "子女心声", "home_icon_xqjy.jpg"), topic(1000969, "健康顾问", "home_icon_jzdg.jpg"),
        topic(1000967, "父母课堂", "home_icon_yexd.jpg")};
    return tiles;
}

QString ZXMainViewController::subscriptionKey()
{
    // The user id leads the key, so each account on the phone has its own list: user 42 gives
    // "42subscribe_zixun".
    const QString user = globinfo::getInstance().imuser_id();
    // Before any sign-in there is no user: the list is kept under "(null)".
    return (user.isNull() ? QStringLiteral("(null)") : user) + QStringLiteral("subscribe_zixun");
}

ZXMainViewController::ZXMainViewController()
{
    setTitle(QStringLiteral("教育资讯"));
    const QVariant stored = plat::UserDefaults::standard().objectForKey(subscriptionKey());
    // A stored list is used as it is, since the add tile was saved along with the topics. An empty
    // one counts as none, because it would lack the add tile and leave no way to subscribe to
    // anything.
    if (plat::isArray(stored) && !stored.toList().isEmpty()) {
        tileInfoes_ = stored.toList();
        return;
    }
    const QVariantList& defaults = allTileInfoes();
    // The table is read from its end, so the first tile is 1000967 and the last topic before the
    // add tile is 1000964.
    for (auto it = defaults.crbegin(); it != defaults.crend(); ++it)
        tileInfoes_.append(*it);
    tileInfoes_.append(addTileEntry());
    // Saved at once, so the next time the screen is made it finds a stored list and does not fill
    // in the standard set again.
    saveTiles();
}

// Detaches the grid, so that it does not ask a destroyed screen for cells.
ZXMainViewController::~ZXMainViewController()
{
    if (gridView_) {
        gridView_->setDataSource(nullptr);
        gridView_->setDelegate(nullptr);
    }
}

void ZXMainViewController::saveTiles()
{
    plat::UserDefaults::standard().setObject(tileInfoes_, subscriptionKey());
    plat::UserDefaults::standard().synchronize();
}

void ZXMainViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    view()->setBackgroundColor(plat::Color::rgb(231, 231, 231));
    plat::CollectionViewFlowLayout layout;
    layout.itemSize = QSize(kTileSize, kTileSize);
    layout.minimumInteritemSpacing = 10;
    layout.minimumLineSpacing = 10;
    // Two tiles fill a width of 320 exactly: 15 + 140 + 10 + 140 + 15. Changing the tile size, the
    // spacing or the insets alone can drop the grid to one column on such a screen.
    layout.sectionInset = plat::EdgeInsets{15, 15, 15, 15};
    const int top = navigationBG->height();
    gridView_ = new plat::CollectionView(QRect(0, top, navigationBG->width(), view()->height() - top), layout, view());
    gridView_->setAutoresizingMask(plat::View::FlexibleHeight);
    gridView_->setBackgroundColor(plat::Color::clear());
    // Registered before the data source is set, because cellForItemAtIndexPath fetches its cells
    // under this name.
    gridView_->registerCellFactory(kTileCell, [] { return new TileCell(); });
    gridView_->setDataSource(this);
    gridView_->setDelegate(this);
    gridView_->show();
    view()->sendSubviewToBack(gridView_);
    getDataList();
}

void ZXMainViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    // addTile changes only the list and sets the flag, so the grid catches up here when the screen
    // comes back into view. removeTile updates the grid itself and does not need the flag.
    if (tilesDidChange_ && gridView_)
        gridView_->reloadData();
}

int ZXMainViewController::numberOfItemsInSection(plat::CollectionView*, int)
{
    return int(tileInfoes_.size());
}

plat::CollectionViewCell* ZXMainViewController::cellForItemAtIndexPath(plat::CollectionView* grid,
                                                                       const plat::IndexPath& indexPath)
{
    // The cast relies on the factory registered in viewDidLoad, which makes nothing but TileCell
    // under this name.
    auto* cell = static_cast<TileCell*>(grid->dequeueReusableCellWithReuseIdentifier(kTileCell, indexPath));
    ZXTile* tile = cell->tile;
    // The add tile is known by its position alone. Cells are reused for both kinds, so each branch
    // sets content mode, image and title visibility to undo what the other may have left.
    if (indexPath.row == tileInfoes_.size() - 1) {
        tile->imageView->setContentMode(plat::ImageView::ContentMode::Center);
        tile->imageView->setImage(plat::Image::named(kAddImage));
        tile->titleLabel->setHidden(true);
        tile->setNeedsLayout();
        return cell;
    }
    const QVariant entry = tileInfoes_.value(indexPath.row);
    tile->imageView->setContentMode(plat::ImageView::ContentMode::ScaleAspectFill);
    tile->imageView->setImage(plat::Image::named(plat::stringValue(plat::valueForKey(entry, QStringLiteral("image")))));
    tile->titleLabel->setHidden(false);
    tile->titleLabel->setText(plat::stringValue(plat::valueForKey(entry, QStringLiteral("topic_title"))));
    tile->setNeedsLayout();
    // A tile gets its recognizer once and keeps it when the cell is reused for another topic, or
    // even for the add tile. The block therefore captures no entry; the handler works out the
    // topic from the cell's position at the time of the press.
    if (!tile->longPressGesture) {
        QPointer<ZXMainViewController> self(this);
        tile->longPressGesture = new plat::LongPressGestureRecognizer([self](plat::LongPressGestureRecognizer* r) {
            if (self)
                self->handleLongPressTileGesture(r);
        });
        tile->addGestureRecognizer(tile->longPressGesture);
    }
    return cell;
}

void ZXMainViewController::didSelectItemAtIndexPath(plat::CollectionView* grid, const plat::IndexPath& indexPath)
{
    grid->deselectItemAtIndexPath(indexPath, false);
    plat::NavigationController* nav = navigationController();
    if (!nav || indexPath.row < 0 || indexPath.row >= tileInfoes_.size())
        return;
    if (indexPath.row == tileInfoes_.size() - 1) {
        auto* add = new ZXTileAddViewController();
        add->zxMainViewController = this;
        add->arrayList = allTableList();
        nav->pushViewController(add, true);
        return;
    }
    const QVariant entry = tileInfoes_.at(indexPath.row);
    auto* list = new ZXListViewController();
    // The id has to be set before the list's view loads, because loading it starts the first
    // request, and without an id that request is not made.
    list->setCid(plat::intValue(plat::valueForKey(entry, QStringLiteral("topic_id"))));
    list->setTitle(plat::stringValue(plat::valueForKey(entry, QStringLiteral("topic_title"))));
    nav->pushViewController(list, true);
}

void ZXMainViewController::handleLongPressTileGesture(plat::LongPressGestureRecognizer* recognizer)
{
    // A recognizer goes through several states during one press; acting on Began alone asks the
    // question once.
    if (!recognizer || recognizer->state() != plat::LongPressGestureRecognizer::State::Began || !gridView_)
        return;
    plat::CollectionViewCell* cell = nullptr;
    // The recognizer sits on the tile inside the cell, so the search climbs from there through the
    // parents until it meets the cell.
    for (QWidget* widget = recognizer->view(); widget && !cell; widget = widget->parentWidget())
        cell = dynamic_cast<plat::CollectionViewCell*>(widget);
    const plat::IndexPath indexPath = cell ? gridView_->indexPathForCell(cell) : plat::IndexPath();
    const int position = indexPath.row;
    // The upper bound leaves out the add tile: with 6 entries, positions 0 to 4 can be
    // unsubscribed and 5 cannot.
    if (position < 0 || position >= tileInfoes_.size() - 1)
        return;
    const QVariant entry = tileInfoes_.at(position);
    const int topicId = plat::intValue(plat::valueForKey(entry, QStringLiteral("topic_id")));
    const QString title = plat::stringValue(plat::valueForKey(entry, QStringLiteral("topic_title")));
    QPointer<ZXMainViewController> self(this);
    plat::AlertView::show(QString(), QStringLiteral("是否取消订阅%1").arg(title), QStringLiteral("取消"),
                          {QStringLiteral("确认")}, [self, position, topicId](int index) {
                              if (self && index == 1)
                                  self->removeTile(position, topicId);
                          });
}

void ZXMainViewController::removeTile(int position, int topicId)
{
    // The list may have changed while the question was open.
    if (position < 0 || position >= tileInfoes_.size() - 1
        || plat::intValue(plat::valueForKey(tileInfoes_.at(position), QStringLiteral("topic_id"))) != topicId)
        return;
    tileIDSet_.remove(topicId);
    // The entry leaves the list before the grid is told, so the grid finds the smaller count when
    // it asks for the number of items.
    tileInfoes_.removeAt(position);
    if (gridView_)
        gridView_->deleteItemsAtIndexPaths({plat::IndexPath{0, position}});
    saveTiles();
}

// Puts the topic just before the add tile: with 6 entries it goes in at index 5 and the add tile
// moves to 6. An entry without a topic_id is refused and changes nothing. A topic already present
// is not detected here; checkState answers that.
bool ZXMainViewController::addTile(const QVariantMap& entry)
{
    if (!entry.contains(QStringLiteral("topic_id")))
        return false;
    tilesDidChange_ = true;
    tileIDSet_.insert(plat::intValue(entry.value(QStringLiteral("topic_id"))));
    // qMax keeps the index at 0 if the list should be empty, where size - 1 would be -1.
    tileInfoes_.insert(qMax(0, int(tileInfoes_.size()) - 1), entry);
    saveTiles();
    return true;
}

// Searches the tiles themselves and not tileIDSet_, which holds only topics added since this
// screen was made and knows nothing of those loaded from the defaults.
bool ZXMainViewController::checkState(int topicId) const
{
    for (const QVariant& entry : tileInfoes_) {
        const QVariant id = plat::valueForKey(entry, QStringLiteral("topic_id"));
        if (!plat::isNil(id) && plat::intValue(id) == topicId)
            return true;
    }
    return false;
}

void ZXMainViewController::backPage()
{
    plat::NavigationController* nav = navigationController();
    // With fewer than two pages on the stack there is no page to go back to, so the whole
    // navigation controller is dismissed; without one, this screen dismisses itself.
    if (!nav || nav->viewControllers().size() < 2) {
        if (nav)
            nav->dismissViewControllerAnimated(true);
        else
            dismissViewControllerAnimated(true);
        return;
    }
    nav->popViewControllerAnimated(true);
}

void ZXMainViewController::tapWoDe()
{
    plat::NavigationController* nav = navigationController();
    if (!nav)
        return;
    if (nav->presentingViewController()) {
        nav->dismissViewControllerAnimated(true);
        return;
    }
    // Nothing presented the controller, so there is nothing to dismiss; its view is moved down by
    // its own height instead. A view 568 high at y 0 ends up at y 568, below its old place, and
    // stays alive.
    nav->view()->setFrame(nav->view()->geometry().translated(0, nav->view()->height()));
}

void ZXMainViewController::getDataList()
{
    // The list is kept, not shown: the tiles come from the fixed tables.
    topicClient_ = std::make_unique<ServiceHttpClient>(ServerConstants::contentBaseURL());
    QPointer<ZXMainViewController> self(this);
    topicClient_->postJSON(
        QStringLiteral("cms/client/gettopiclist/"),
        plat::sortedIgnoringCase({{QStringLiteral("keystring"), QString()},
                                  {QStringLiteral("site_id"), QStringLiteral("1000960")},
                                  {QStringLiteral("page_size"), QStringLiteral("25")},
                                  {QStringLiteral("pages"), QStringLiteral("1")}}),
        [self](const QVariant& reply) {
            if (!self)
                return;
            // A reply that does not parse leaves topicModel_ as it was. It is only logged, and a
            // failed request is passed over in silence, because the tiles do not depend on either.
            if (std::optional<NewsTableModel> model = NewsTableModel::fromJSON(reply))
                self->topicModel_ = std::move(model);
            else
                qCInfo(lcNews) << "topic list: a reply that is no topic list";
        },
        [](const plat::HttpError&) {});
}
