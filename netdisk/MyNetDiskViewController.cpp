/*
 * Shows the user's net-disk files, opens those already on the phone and offers to download the
 * others. Appearing, switching the user type and a completed download all go through
 * HttpRequest(); its answer comes to answered(), which passes the newest one to listArrived() or
 * listFailed(), and both end in takeList(). refreshtype is the chosen user type, awaited_ counts
 * open requests per type for the loading indicator, and the ticket from listAsked_ tells late
 * answers from the current one. Lists that arrived are kept for the process and stand in when a
 * request fails.
 */
#include "netdisk/MyNetDiskViewController.h"

#include "netdisk/AppYunTableViewCell.h"
#include "netdisk/NetDiskFiles.h"
#include "netdisk/UploadFileViewController.h"

#include "services/CommunityClient.h"

#include "app/screens/LoadFailureNotice.h"

#include "platform/foundation/Values.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

#include <QDateTime>
#include <QHash>
#include <QLoggingCategory>
#include <QSet>
#include <QUrl>

Q_DECLARE_LOGGING_CATEGORY(lcNetdisk)

namespace {

const QString kCellId = QStringLiteral("AppYunTableViewCell");

// The last list each kind of screen got, per user, for the process: a
// screen opened again while the service cannot be reached shows them.
QHash<QString, QList<appYunItem>>& arrivedLists()
{
    static QHash<QString, QList<appYunItem>> lists;
    return lists;
}

plat::BarButtonItem* barButton(const QString& image, std::function<void()> action)
{
    auto* button = new plat::Button(QRect(0, 0, 25, 25), nullptr);
    button->setImage(plat::Image::named(image));
    button->addTarget(std::move(action));
    return new plat::BarButtonItem(button);
}

} // namespace

MyNetDiskViewController::MyNetDiskViewController() = default;

MyNetDiskViewController::~MyNetDiskViewController() = default;

void MyNetDiskViewController::viewDidLoad()
{
    setTitle(screenTitle());
    view()->setBackgroundColor(plat::Color::rgb(231, 231, 231));
    navigationItem()->setLeftBarButtonItem(barButton(QStringLiteral("title_btn_back"), [this] { onBack(); }));
    navigationItem()->setRightBarButtonItem(barButton(QStringLiteral("delete2"), [this] { onUpload(); }));
    // Must be set before the first request, which sends it and uses it as the key of its count.
    // "1" is also the type that CreatlastMunthButton() marks as chosen.
    refreshtype = QStringLiteral("1");
    makeTable();
    // The list is asked for as the screen appears (see viewWillAppear), once.
}

void MyNetDiskViewController::makeTable()
{
    showListTableView = new plat::TableView(view()->rect(), plat::TableViewStyle::Plain, view());
    showListTableView->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
    showListTableView->setDataSource(this);
    showListTableView->setDelegate(this);
    showListTableView->show();
}

// Asks at every appearing, not just the first, so that coming back from another screen renews the
// list.
void MyNetDiskViewController::viewWillAppear(bool animated)
{
    plat::ViewController::viewWillAppear(animated);
    HttpRequest();
}

void MyNetDiskViewController::HttpRequest()
{
    // The rows shown stay until the answer: a request that fails must not
    // leave an empty screen.
    const QString userType = refreshtype;
    // A count and not a flag: two requests for one type can be open together, and the first answer
    // must not stop the indicator for the second.
    ++awaited_[userType];
    showLoading();
    const quint64 ticket = listAsked_.ask();
    QPointer<MyNetDiskViewController> self(this);
    requestList(userType, [self, userType, ticket](const std::optional<QList<appYunItem>>& list,
                                                   const std::optional<plat::HttpError>&) {
        if (self)
            self->answered(userType, ticket, list);
    });
}

// The completion has to be called once for each request, on failure too: otherwise the count of
// its type never returns to zero and the indicator keeps turning.
void MyNetDiskViewController::requestList(const QString& userType, CommunityClient::NetDiskCompletion completion)
{
    CommunityClient::sharedClient().getMyNetDiskList(userType, std::move(completion));
}

void MyNetDiskViewController::answered(const QString& userType, quint64 ticket,
                                       const std::optional<QList<appYunItem>>& list)
{
    // Counted down for outdated answers as well. After two requests the count goes 2, 1, 0, and at
    // zero the key is removed, since showLoading() tests just whether the key exists.
    if (--awaited_[userType] <= 0)
        awaited_.remove(userType);
    // Only the answer to the newest request is shown: an earlier one
    // answered late (of the kind chosen before, or of this kind at an
    // earlier appearing) is older than what was asked since.
    if (listAsked_.answered(ticket) && userType == refreshtype) {
        // No value means that the request failed. An empty list is a proper answer and shows no
        // rows.
        if (list)
            listArrived(*list);
        else
            listFailed();
    }
    // Called even when the answer was dropped, because the count has changed in either case.
    showLoading();
}

QRect MyNetDiskViewController::listArea()
{
    return view()->rect();
}

// Brings the indicator in line with awaited_ and can be called at any time; whoever changes the
// count or the chosen type calls it afterwards.
void MyNetDiskViewController::showLoading()
{
    if (!loadingIndicator) {
        loadingIndicator = new plat::ActivityIndicatorView(plat::ActivityIndicatorView::Style::WhiteLarge, view());
        loadingIndicator->setColor(plat::Color::rgb(120, 125, 137));
        // Stays in the middle of the list area when the screen is resized.
        loadingIndicator->setAutoresizingMask(plat::View::FlexibleLeftMargin | plat::View::FlexibleRightMargin
                                              | plat::View::FlexibleTopMargin | plat::View::FlexibleBottomMargin);
    }
    // Just the chosen type counts: an open request for the other one doesn't keep the indicator
    // turning.
    if (!awaited_.contains(refreshtype)) {
        loadingIndicator->stopAnimating();
        return;
    }
    const QRect area = listArea();
    loadingIndicator->move(area.center() - QPoint(loadingIndicator->width() / 2, loadingIndicator->height() / 2));
    // The table is a sibling view and may have been made later, so the indicator is brought to the
    // front each time.
    loadingIndicator->raise();
    loadingIndicator->startAnimating();
}

// Keeps lists apart by download folder, screen title and user type. It reads refreshtype at the
// moment of the call, so a switch has to set the new type before asking for the key.
QString MyNetDiskViewController::arrivedListKey() const
{
    return netdiskfiles::downloadFolder() + QLatin1Char('|') + screenTitle() + QLatin1Char('|') + refreshtype;
}

void MyNetDiskViewController::listArrived(const QList<appYunItem>& list)
{
    // The key fits this list because answered() lets through just answers whose type is still the
    // chosen one.
    arrivedLists().insert(arrivedListKey(), list);
    takeList(list);
    LoadFailureNotice::clear(showListTableView);
}

void MyNetDiskViewController::takeList(const QList<appYunItem>& list)
{
    // Of two answers for the chosen kind, the last to arrive is shown.
    appYunDataArray = list;
    // Holds one flag per row in the order of appYunDataArray, so both must be replaced together.
    // The flags are worked out once per list; a file that reaches the phone later counts after the
    // next takeList().
    downloaded_.clear();
    for (const appYunItem& item : list)
        downloaded_.append(netdiskfiles::isDownloaded(plat::stringValue(item.file_url)));
    qCInfo(lcNetdisk) << "appDataArray.count==" << appYunDataArray.size();
    // An answer can need a table before one was made; makeTable() then supplies it, and the
    // callers may use showListTableView after this method.
    if (!showListTableView)
        makeTable();
    showListTableView->reloadData();
}

void MyNetDiskViewController::listFailed()
{
    // The rows of the last list stay, those of an earlier visit to this
    // screen too; what is on the phone can still be opened: each downloaded
    // file that no row shows becomes a row of its own.
    QList<appYunItem> rows = arrivedLists().value(arrivedListKey());
    // Rows and files are matched by local name, since the rows hold addresses. If the kept list
    // has a.pdf and b.doc and the phone holds b.doc and c.jpg, just c.jpg is added, after the
    // other two.
    QSet<QString> shown;
    for (const appYunItem& item : std::as_const(rows))
        shown.insert(netdiskfiles::localName(plat::stringValue(item.file_url)));
    for (const QFileInfo& file : netdiskfiles::downloadedFiles()) {
        if (shown.contains(file.fileName()))
            continue;
        // Fills the same fields as an entry from the service, so fillRow() and the preview need no
        // case of their own for it.
        appYunItem item;
        item.file_url = QUrl::fromLocalFile(file.absoluteFilePath()).toString();
        item.file_desc = file.fileName();
        item.file_size = file.size();
        item.update_time = file.lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        item.share = QStringLiteral("1"); // not known to be shared
        rows.append(item);
    }
    // Goes to takeList() directly: through listArrived() the added rows would enter the store as
    // if the service had sent them, and any notice would be cleared. The notice comes after, when
    // the table is sure to exist.
    takeList(rows);
    LoadFailureNotice::show(LoadFailureNotice::networkFailedText(), view(), showListTableView);
}

int MyNetDiskViewController::numberOfRowsInSection(plat::TableView*, int)
{
    return int(appYunDataArray.size());
}

qreal MyNetDiskViewController::heightForRowAtIndexPath(plat::TableView*, const plat::IndexPath&)
{
    return rowHeight();
}

qreal MyNetDiskViewController::heightForFooterInSection(plat::TableView*, int)
{
    return footerHeight();
}

plat::TableViewCell* MyNetDiskViewController::cellForRowAtIndexPath(plat::TableView* tableView,
                                                                    const plat::IndexPath& indexPath)
{
    // Empty when no cell is waiting for reuse; a new one is then made under the same identifier.
    auto* cell = qobject_cast<AppYunTableViewCell*>(tableView->dequeueReusableCellWithIdentifier(kCellId));
    if (!cell)
        cell = new AppYunTableViewCell(plat::TableViewCellStyle::Default, kCellId);
    cell->setSelectionStyle(plat::TableViewCellSelectionStyle::None);
    const int row = indexPath.row;
    if (row >= 0 && row < appYunDataArray.size())
        fillRow(cell, appYunDataArray[row], isDownloaded(row));
    return cell;
}

// A reused cell still shows its former row, so every label and mark is set here, the empty and
// hidden ones too.
void MyNetDiskViewController::fillRow(AppYunTableViewCell* cell, const appYunItem& item, bool downloaded) const
{
    cell->titleImage->setImage(plat::Image::named(netdiskfiles::iconName(plat::stringValue(item.file_url))));
    cell->titleLable->setText(plat::stringValue(item.file_desc));
    cell->classLabel->setText(QString());
    cell->timeLabel->setText(
        QStringLiteral("%1   %2k").arg(plat::stringValue(item.update_time), netdiskfiles::sizeText(item.file_size)));
    // The class line is empty in this list, so the time moves up into its place: with the title at
    // y 0 it sits at 30 and not at the 50 given by the cell.
    cell->timeLabel->setFrame(QRect(cell->titleLable->frame().x(), cell->titleLable->frame().y() + 30, 300, 30));
    // A share value of 0 means shared; the mark stays hidden for other numbers.
    cell->shareLabel->setVisible(plat::intValue(item.share) == 0);
    cell->downLoadLabel->setVisible(false);
    // Uses the download mark further left, since the other one has the same frame as the share
    // mark and would cover it.
    cell->downLoadLabel1->setVisible(downloaded);
}

void MyNetDiskViewController::didSelectRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath)
{
    const int row = indexPath.row;
    if (row < 0 || row >= appYunDataArray.size())
        return;
    if (isDownloaded(row))
        openPreview(row);
    else
        askToDownload(row);
}

void MyNetDiskViewController::openPreview(int row)
{
    // previewItemAtIndex() reads this when the preview asks for its file, so it is set before the
    // preview is made.
    currentFileIndex = row;
    auto* preview = new plat::PreviewController();
    preview->setDataSource(this);
    preview->setCurrentPreviewItemIndex(0);
    previewController = preview;
    presentViewController(preview, true);
}

void MyNetDiskViewController::askToDownload(int row)
{
    // A copy of the entry, not the row: a new list may arrive while the question is open, and the
    // row could then name another file.
    const appYunItem item = appYunDataArray[row];
    QPointer<MyNetDiskViewController> self(this);
    plat::AlertView::show(QStringLiteral("信息提示"), QStringLiteral("是否确认下载该文件"), QStringLiteral("是"),
                          {QStringLiteral("否")}, [self, item](int index) {
                              if (!self || index != 0)
                                  return;
                              const QString url = plat::stringValue(item.file_url);
                              // Not deleted here: the panel joins the window and deletes itself
                              // when it is closed or its download ends.
                              auto* sheet = new DownloadView(QStringLiteral("切换日期"), url,
                                                             netdiskfiles::localName(url), self.data());
                              // A negative length becomes 0, which the panel takes as unknown. It
                              // must be set before the next call, which starts the download.
                              sheet->fileSize = std::max<qint64>(0, plat::longLongValue(item.file_size));
                              sheet->showInViewController(self.data());
                          });
}

int MyNetDiskViewController::numberOfPreviewItemsInPreviewController(plat::PreviewController*)
{
    return 1;
}

QUrl MyNetDiskViewController::previewItemAtIndex(plat::PreviewController*, int)
{
    // The index passed in is ignored. The check covers a preview that asks after a shorter list
    // has replaced the one it was opened from.
    if (currentFileIndex < 0 || currentFileIndex >= appYunDataArray.size())
        return {};
    return QUrl::fromLocalFile(netdiskfiles::localPath(plat::stringValue(appYunDataArray[currentFileIndex].file_url)));
}

void MyNetDiskViewController::downloadViewCompleted(DownloadView*)
{
    // Either outcome of the request runs takeList(), which works out the download flags again, so
    // the new file gets its mark even when the service can't be reached.
    HttpRequest();
}

void MyNetDiskViewController::onBack()
{
    if (plat::NavigationController* nav = navigationController())
        nav->popViewControllerAnimated(true);
}

void MyNetDiskViewController::onUpload()
{
    if (plat::NavigationController* nav = navigationController())
        nav->pushViewController(new UploadFileViewController(), true);
}

// Puts the two type buttons side by side along the bottom edge. The second takes what the halving
// leaves, so no gap remains: a width of 375 gives 187 and 188.
void MyNetDiskViewController::CreatlastMunthButton()
{
    const int width = view()->width();
    const int top = view()->height() - 50;
    nowButton = new plat::Button(QRect(0, top, width / 2, 50), view());
    nowButton->setTitle(QStringLiteral("老师"));
    nowButton->addTarget([this] { nowButtonClick(); });
    lastButton = new plat::Button(QRect(width / 2, top, width - width / 2, 50), view());
    lastButton->setTitle(QStringLiteral("家长"));
    lastButton->addTarget([this] { lastButtonClick(); });
    for (plat::Button* button : {nowButton, lastButton}) {
        button->setAutoresizingMask(plat::View::FlexibleTopMargin | plat::View::FlexibleWidth);
        button->show();
    }
    chooseUserType(true);
}

// Changes just the look of the buttons, which must exist by now; refreshtype is set in
// switchUserType(). The indicator is renewed because it depends on the chosen type.
void MyNetDiskViewController::chooseUserType(bool teachers)
{
    const QColor chosen = plat::Color::rgb(0, 97, 254);
    const QColor other = plat::Color::rgb(120, 125, 137);
    nowButton->setSelected(teachers);
    lastButton->setSelected(!teachers);
    nowButton->setBackgroundColor(teachers ? chosen : other);
    lastButton->setBackgroundColor(teachers ? other : chosen);
    showLoading();
}

void MyNetDiskViewController::nowButtonClick()
{
    switchUserType(QStringLiteral("1"));
}

void MyNetDiskViewController::lastButtonClick()
{
    switchUserType(QStringLiteral("3"));
}

// Pressing the button already chosen skips the exchange of rows and just asks for the list again.
// An answer still open for the type left is dropped in answered(), as the new request holds the
// newer ticket.
void MyNetDiskViewController::switchUserType(const QString& userType)
{
    if (userType != refreshtype) {
        // No row of the type left stays under the chosen button: until its
        // own answer, the chosen type shows what it showed last (nothing
        // when it never had a list), and the notice of the other's failure
        // goes with its rows.
        refreshtype = userType;
        takeList(arrivedLists().value(arrivedListKey()));
        LoadFailureNotice::clear(showListTableView);
    }
    chooseUserType(userType == QStringLiteral("1"));
    HttpRequest();
}
