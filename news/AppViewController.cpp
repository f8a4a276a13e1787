/*
 * Turns one reply listing apps into two arrays, recommended and ordinary, which feed a two-section
 * table: section 0 is the banner row with the recommended strip as its footer, section 1 holds the
 * ordinary rows. Appearing, a pull, a return to the front and an upload end in HttpRequest, whose
 * newest good answer replaces both arrays and reloads the table. Taps come back as a tag from a
 * tile, or as a title and an item from a row, and lead to the web page, the token hand-over or the
 * download. Tiles look their app up by index when tapped, so a change of the arrays needs a
 * reload.
 */
#include "news/AppViewController.h"

#include "news/WebViewController.h"

#include "services/CommunityClient.h"

#include "app/base/ZELKEncrypt.h"
#include "app/base/globinfo.h"
#include "app/screens/LoadFailureNotice.h"
#include "app/screens/SpeCommonTableView.h"
#include "app/screens/TabRootItem.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/Values.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/RemoteImageView.h"
#include "platform/ui/ScrollView.h"

#include <QLoggingCategory>
#include <QSet>
#include <QUrl>

// The category itself is defined in FADiskCache.cpp; this only refers to it.
Q_DECLARE_LOGGING_CATEGORY(lcNews)

namespace {

const char kForegroundNotification[] = "applicationWillEnterForeground";
// Shared by the footer's height, the strip's frame and the tiles, which have to agree.
const int kStripHeight = 90;

// `address` with more fields added to its query: after "?", or after "&"
// when it has a query already.
QString withQuery(const QString& address, const QString& fields)
{
    // "page" with "userid=5" gives "page?userid=5"; "page?x=1" gives "page?x=1&userid=5". The
    // fields are added as they are, so the caller escapes the values first.
    return address + (address.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + fields;
}

QString escaped(const QString& value)
{
    // Percent-encoding yields plain ASCII, so reading it as Latin-1 loses nothing, whatever script
    // the value was in.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// `appurl` with the signed-in user's id and type, or empty for a user of
// another type. A parent's id travels enciphered; Base64 holds "+", "/" and
// "=", so the id is escaped like any other value.
QString addressWithUser(const QString& appurl)
{
    const globinfo& info = globinfo::getInstance();
    const QString type = info.type();
    QString userId;
    if (type == QLatin1String("3"))
        userId = ZELKEncrypt::encryptTelAES(info.imuser_id());
    else if (type == QLatin1String("1"))
        userId = info.user_id();
    else
        return QString();
    // Both values go into one arg() call, which fills the places in a single pass. An escaped id
    // can hold "%2B" or "%2F", and a second chained arg() would take that "%2" for its own place.
    // The type needs no escaping, being "1" or "3" by now.
    return withQuery(appurl, QStringLiteral("userid=%1&usertype=%2").arg(escaped(userId), type));
}

bool canOpen(const QString& address)
{
    return plat::Application::sharedApplication()->canOpenURL(plat::URLWithString(address));
}

} // namespace

AppViewController::AppViewController()
{
    setTitle(QStringLiteral("学习"));
    TabRootItem::apply(this, QStringLiteral("学习"), QStringLiteral("tab-apy"), QStringLiteral("tab-apy-h"));
    QPointer<AppViewController> self(this);
    // Both notifications share this closure. If both arrive for one return to the front, two
    // requests go out and the ticket in HttpRequest drops the older answer.
    auto reload = [self](const plat::Notification&) {
        if (self)
            self->enterForegroundAction();
    };
    plat::NotificationCenter& center = plat::NotificationCenter::defaultCenter();
    center.addObserver(this, QLatin1String(kForegroundNotification), reload);
    // The platform's own word that the app is coming back.
    center.addObserver(this, QLatin1String(plat::Application::WillEnterForegroundNotification), reload);
}

AppViewController::~AppViewController()
{
    plat::NotificationCenter::defaultCenter().removeObserver(this);
}

void AppViewController::initWithStyle(plat::TableViewStyle style, bool, bool isNeedPullUpLoadMore, bool isNeedBottobBar)
{
    // The caller's pull-down argument is left unnamed and true is passed on in its place.
    SpeRefreshAndLoadViewController::initWithStyle(style, true, isNeedPullUpLoadMore, isNeedBottobBar);
}

void AppViewController::viewDidLoad()
{
    SpeRefreshAndLoadViewController::viewDidLoad();
    // A tab's root page: the tab's own navigation bar with its title, and
    // no back button.
    delete navigationBG;
    navigationBG = nullptr;
    backBtn = nullptr;
    if (titleLabel)
        titleLabel->setHidden(true);
    view()->setBackgroundColor(plat::Color::rgb(231, 231, 231));

    appDataArray.clear();
    recommendAppArray.clear();
    if (tableView) {
        // Under the platform bar the view is the area between the bars.
        tableView->setFrame(view()->rect());
        tableView->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
        tableView->setDataSource(this);
        tableView->setDelegate(this);
        tableView->setSeparatorStyle(plat::TableViewCellSeparatorStyle::SingleLine);
    }

    noView = new plat::View(view()->rect(), view());
    noView->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
    noView->setBackgroundColor(plat::Color::white());
    auto* text = new plat::Label(QRect(view()->width() / 2 - 20, view()->height() / 2, 200, 30), noView);
    text->setText(QStringLiteral("暂无数据"));
    text->setFont(plat::Font::systemFont(13));
    text->setTextColor(plat::Color::black());
    // The notice starts out visible above the table and stays until the first answer reaches
    // showNoView.
    noView->raise();
    noView->show();
}

void AppViewController::viewWillAppear(bool animated)
{
    SpeRefreshAndLoadViewController::viewWillAppear(animated);
    // Runs at each appearance, so coming back from a pushed page asks for the list again as well.
    requestData(true);
}

void AppViewController::viewDidAppear(bool animated)
{
    SpeRefreshAndLoadViewController::viewDidAppear(animated);
    if (plat::NavigationController* nav = navigationController())
        nav->setNavigationBarHidden(false, false);
}

void AppViewController::requestData(bool isRefresh)
{
    // Without isRefresh nothing is asked: the list comes whole in one reply, so there is no next
    // page to add.
    if (isRefresh)
        HttpRequest();
}

void AppViewController::headerRereshing()
{
    HttpRequest();
}

void AppViewController::enterForegroundAction()
{
    HttpRequest();
}

void AppViewController::onUpload()
{
    // The request and the reload are separate steps: the reload draws the arrays as they stand,
    // and the answer reloads the table again when it comes.
    HttpRequest();
    if (tableView)
        tableView->reloadData();
}

void AppViewController::HttpRequest()
{
    // The list shown stays until a new one has arrived: a failed request
    // keeps it.
    // Asked at a pull, a return to the front and an upload: only the newest
    // answer is shown (an earlier one answered late ends nothing).
    const quint64 ticket = listAsked_.ask();
    QPointer<AppViewController> self(this);
    CommunityClient::sharedClient().getappBoxList(
        QString(),
        [self, ticket](const std::optional<QList<appItem>>& list, const std::optional<plat::HttpError>& error) {
            // The page is tested before the ticket because listAsked_ lives in the page, which may
            // be gone when the answer comes. An outdated answer stops here too, leaving the
            // pull-down spinner to the newest one.
            if (!self || !self->listAsked_.answered(ticket))
                return;
            if (self->tableView && self->tableView->_header)
                self->tableView->_header->endRefreshing();
            if (list && !error) {
                QList<appItem> recommended;
                QList<appItem> ordinary;
                // Only the value 1 means recommended; any other goes to the ordinary list. The
                // order is kept: A(1), B(0), C(1) gives A, C in the strip and B in the rows.
                for (const appItem& item : *list)
                    (item.recommend == 1 ? recommended : ordinary).append(item);
                self->recommendAppArray = recommended;
                self->appDataArray = ordinary;
                // One recommended app is enough to keep the table visible, since the strip is part
                // of it.
                self->showNoView(ordinary.isEmpty() && recommended.isEmpty());
                LoadFailureNotice::clear(self->tableView);
            } else {
                // The list says why it has nothing, in place of "暂无数据".
                self->showNoView(false);
                // The table is handed over only while there are no ordinary rows; otherwise the
                // notice gets just the page's view and the rows stay as they were.
                LoadFailureNotice::show(LoadFailureNotice::networkFailedText(), self->view(),
                                        self->appDataArray.isEmpty() ? self->tableView : nullptr);
            }
            if (self->tableView)
                self->tableView->reloadData();
        });
}

void AppViewController::showNoView(bool show)
{
    // The notice and the table change places: exactly one of the two is visible after this call.
    if (noView)
        noView->setHidden(!show);
    if (tableView)
        tableView->setHidden(show);
}

QString AppViewController::webAddress(const appItem& item)
{
    return addressWithUser(item.appurl);
}

QString AppViewController::downloadAddress(const appItem& item)
{
    return addressWithUser(item.appurl);
}

void AppViewController::AppHitWithAppItem(const appItem& item)
{
    // Whether it was counted changes nothing here.
    CommunityClient::sharedClient().addAppHitWithAppId(item.appid, {});
}

void AppViewController::GetTokenAndjumpToApp(const appItem& item)
{
    // Copied out because the closure below runs when the reply arrives, after the caller's item
    // may have gone.
    const QString scheme = item.urlcheme;
    // The user's app token goes only to the app that claims its own scheme:
    // a standard one (web, mail, phone, message, file, script, ...) would
    // hand it to a browser, a mail or phone program, their histories and
    // logs, or the server named.
    const QUrl address = plat::URLWithString(scheme);
    // Tested before the token is asked for, so an entry refused here never causes a token to be
    // issued. The tap handlers count the launch before calling this, so a refused one has still
    // been counted.
    if (plat::hasStandardScheme(address) || plat::Application::isSystemScheme(address.scheme())) {
        qCWarning(lcNews).noquote() << "app" << item.appid << "names no scheme of its own: not opened";
        return;
    }
    CommunityClient::sharedClient().getAppTokenCompletion(
        [scheme](const QVariant& reply, const std::optional<plat::HttpError>& error) {
            // A failed request, or a result other than 1, ends the launch without a message.
            if (error || plat::intValue(plat::valueForKey(reply, QStringLiteral("result"))) != 1)
                return;
            const QString token = plat::stringValue(plat::valueForKey(reply, QStringLiteral("token")));
            const QString address = withQuery(scheme, QStringLiteral("token=") + escaped(token));
            // Asked again for the full address with the token, after the wait for the reply. The
            // closure does not use the page, so the app opens even if the page has been closed
            // meanwhile.
            if (canOpen(address))
                plat::Application::sharedApplication()->openURL(plat::URLWithString(address));
        });
}

void AppViewController::openWebApp(const appItem& item)
{
    auto* page = new WebViewController();
    page->appName = item.appname;
    page->actionUrl = webAddress(item);
    page->setHidesBottomBarWhenPushed(true);
    // Title, address and bar setting are in place before the push. Without a navigation controller
    // nothing takes the page over, so it is deleted here.
    if (plat::NavigationController* nav = navigationController())
        nav->pushViewController(page, true);
    else
        delete page;
}

void AppViewController::openDownload(const appItem& item)
{
    const QString address = downloadAddress(item);
    if (canOpen(address))
        plat::Application::sharedApplication()->openURL(plat::URLWithString(address));
}

void AppViewController::appBtnAction(plat::Button* sender)
{
    // Tags count from 1, so tag 1 is index 0. No sender, or a tag of 0, gives -1 and is turned
    // away below, as is an index past the end of a list that has become shorter.
    const int index = sender ? sender->tag() - 1 : -1;
    if (index < 0 || index >= recommendAppArray.size())
        return;
    // A copy, so the item stays whole even if a new reply replaces the array while the tap is
    // handled.
    const appItem item = recommendAppArray.at(index);
    // The web test comes first, so a web app never depends on its scheme. For a native app,
    // canOpen on the scheme stands for "installed". A download is not counted as a launch.
    if (item.isWebApp()) {
        AppHitWithAppItem(item);
        openWebApp(item);
    } else if (canOpen(item.urlcheme)) {
        AppHitWithAppItem(item);
        GetTokenAndjumpToApp(item);
    } else {
        openDownload(item);
    }
}

void AppViewController::downloadBtnTitle(const QString& title, const appItem& item)
{
    // Goes by the title the row showed and does not ask again whether the app is installed. A web
    // app opens whatever its title. These literals must match the button titles set by the row, or
    // a tap on a native app does nothing.
    if (title == QStringLiteral("打开") || item.isWebApp()) {
        AppHitWithAppItem(item);
        if (item.isWebApp())
            openWebApp(item);
        else
            GetTokenAndjumpToApp(item);
    } else if (title == QStringLiteral("下载")) {
        openDownload(item);
    }
}

// The banner's delegate interface requires this method; a tap on the banner has no effect on this
// page.
void AppViewController::topViewTouched(const QVariantMap&) {}

int AppViewController::numberOfSectionsInTableView(plat::TableView*)
{
    return 2;
}

int AppViewController::numberOfRowsInSection(plat::TableView*, int section)
{
    return section == 0 ? 1 : appDataArray.size();
}

plat::TableViewCell* AppViewController::cellForRowAtIndexPath(plat::TableView* table, const plat::IndexPath& indexPath)
{
    // Each kind of row has its own reuse identifier, so a dequeued cell is of the class the cast
    // expects; a failed cast is treated like an empty queue and a new cell is made.
    if (indexPath.section == 0) {
        const QString identifier = QStringLiteral("MyAppTableViewCell");
        auto* cell = qobject_cast<MyAppTableViewCell*>(table->dequeueReusableCellWithIdentifier(identifier));
        if (!cell) {
            cell = new MyAppTableViewCell(plat::TableViewCellStyle::Default, identifier);
            cell->setDelegate(this);
        }
        cell->setSelectionStyle(plat::TableViewCellSelectionStyle::None);
        cell->setSeparatorInset(0);
        cell->createTopView({});
        return cell;
    }
    const QString identifier = QStringLiteral("Cell222");
    auto* cell = qobject_cast<AppTableViewCell*>(table->dequeueReusableCellWithIdentifier(identifier));
    if (!cell)
        cell = new AppTableViewCell(plat::TableViewCellStyle::Default, identifier);
    cell->setSelectionStyle(plat::TableViewCellSelectionStyle::None);
    cell->setSeparatorInset(0);
    // A row outside the array still gets a cell, only without being filled, in place of a read
    // past the end.
    if (indexPath.row >= 0 && indexPath.row < appDataArray.size()) {
        const appItem& item = appDataArray.at(indexPath.row);
        cell->setData(item);
        cell->setDataItem(item);
    }
    cell->setDelegate(this);
    return cell;
}

qreal AppViewController::heightForRowAtIndexPath(plat::TableView*, const plat::IndexPath& indexPath)
{
    return indexPath.section == 0 ? 100 : 60;
}

qreal AppViewController::heightForHeaderInSection(plat::TableView*, int section)
{
    return section == 0 ? 0 : 10;
}

qreal AppViewController::heightForFooterInSection(plat::TableView*, int section)
{
    // Uses the same condition as viewForFooterInSection: a height without a view would leave a
    // blank band, a view without a height would not be seen.
    return section == 0 && !recommendAppArray.isEmpty() ? kStripHeight : 0;
}

QWidget* AppViewController::viewForHeaderInSection(plat::TableView*, int section)
{
    if (section != 1)
        return nullptr;
    auto* gap = new plat::View(QRect(0, 0, plat::screenBounds().width(), 10));
    gap->setBackgroundColor(plat::Color::rgb(231, 231, 231));
    return gap;
}

QWidget* AppViewController::viewForFooterInSection(plat::TableView*, int section)
{
    if (section != 0 || recommendAppArray.isEmpty())
        return nullptr;
    return makeRecommendStrip();
}

plat::ScrollView* AppViewController::makeRecommendStrip()
{
    const int width = plat::screenBounds().width();
    const int tileWidth = width / 4;
    auto* strip = new plat::ScrollView(QRect(0, 0, width, kStripHeight), nullptr);
    strip->setBackgroundColor(plat::Color::white());
    strip->setShowsHorizontalScrollIndicator(false);
    // Four tiles fill the width; more scroll sideways.
    strip->setContentSize(QSize(qMax(width, tileWidth * int(recommendAppArray.size())), kStripHeight));
    QPointer<plat::ScrollView> guard(strip);
    // Each scroll adds and drops tiles. The page is the connection's context, so the connection
    // ends with the page or the strip, whichever goes first.
    connect(strip, &plat::ScrollView::scrolled, this, [this, guard] {
        if (guard)
            placeRecommendTiles(guard);
    });
    placeRecommendTiles(strip);
    topScrollView = strip;
    return strip;
}

// The tiles in view and a strip's width on either side are there; the others
// are let go, so a long list never holds more tiles than it shows.
void AppViewController::placeRecommendTiles(plat::ScrollView* strip)
{
    const int width = plat::screenBounds().width();
    // At least 1, because the tile width divides below.
    const int tileWidth = qMax(1, width / 4);
    const int offset = strip->contentOffset().x();
    // With width 400, tiles are 100 wide. At offset 0 the range is 0 to 8; at offset 1000 it is
    // (1000 - 400) / 100 = 6 to (1000 + 800) / 100 = 18. Both ends are included and cut to the
    // array; an empty array gives last = -1 and no tile.
    const int first = qMax(0, (offset - width) / tileWidth);
    const int last = qMin(int(recommendAppArray.size()) - 1, (offset + 2 * width) / tileWidth);
    QSet<int> placed;
    for (plat::Button* tile : strip->findChildren<plat::Button*>(Qt::FindDirectChildrenOnly)) {
        const int index = tile->tag() - 1;
        if (index >= first && index <= last) {
            placed.insert(index);
        } else {
            tile->hide();
            // Detaching takes the tile out of findChildren at once, so the next pass cannot count
            // it. The deletion waits for the event loop, as the tile may still be handling an
            // event.
            tile->setParent(nullptr);
            tile->deleteLater();
        }
    }
    for (int i = first; i <= last; ++i) {
        if (placed.contains(i))
            continue;
        const appItem& item = recommendAppArray.at(i);
        auto* tile = new plat::Button(QRect(i * tileWidth, 0, tileWidth, kStripHeight), strip);
        tile->setTag(i + 1);
        QPointer<plat::Button> button(tile);
        tile->addTarget([this, button] { appBtnAction(button); });
        auto* icon = new plat::RemoteImageView(QRect((tileWidth - 50) / 2, 15, 50, 50), tile);
        icon->setImageURL(plat::URLWithString(item.appicon));
        // The icon and the name cover most of the tile; with interaction off, a tap on them goes
        // to the button.
        icon->setUserInteractionEnabled(false);
        auto* name = new plat::Label(QRect(0, 65, tileWidth, kStripHeight - 65), tile);
        name->setText(item.appname);
        name->setFont(plat::Font::systemFont(12));
        name->setTextAlignment(Qt::AlignCenter);
        name->setUserInteractionEnabled(false);
        // Qt leaves a child hidden when it is added to a parent already on screen, which is the
        // case for tiles made while scrolling.
        tile->show();
    }
}
