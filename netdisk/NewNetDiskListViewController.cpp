/*
 * Shows a list of net-disk files and, for a tapped row button, previews the file or opens the
 * download panel. Loads start at the refresh header: refresh() opens it, the header's delegate
 * call leads back into refresh(), and only then does the request go out. The reply ends in took()
 * or failed(), and both close the header through doneLoading(). took() fills arrayList and
 * downloaded_ together, and a row number indexes both. viewDidLoad() settles the title and the
 * upload button, so the user id and disk type must be set before the view loads.
 */
#include "netdisk/NewNetDiskListViewController.h"

#include "netdisk/NetDiskFiles.h"
#include "netdisk/UploadFileViewController.h"

#include "services/CommunityClient.h"
#include "services/SpeHttpClicent.h"

#include "app/base/FontSizeUtil.h"
#include "app/screens/LoadFailureNotice.h"

#include "platform/foundation/Values.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/TableViewCell.h"

#include <QLoggingCategory>

#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcNetdisk)

namespace {

// Texts are both measured and laid out at this width; if the two differed, a wrapped description
// would not fit the height worked out for it.
constexpr int kTextWidth = 240;

QFont titleFont()
{
    return plat::Font::systemFont(16);
}

QFont dateFont()
{
    return plat::Font::systemFont(12);
}

int heightOf(const QString& text, const QFont& font)
{
    if (text.isEmpty())
        return 0;
    // Rounded up so that a fraction of a pixel does not clip the last line: 37.2 becomes 38.
    return int(std::ceil(FontSizeUtil::sizeOfString(text, font, kTextWidth).height()));
}

plat::BarButtonItem* barButton(const QString& image, std::function<void()> action)
{
    auto* button = new plat::Button(QRect(0, 0, 25, 25), nullptr);
    button->setImage(plat::Image::named(image));
    button->addTarget(std::move(action));
    return new plat::BarButtonItem(button);
}

} // namespace

NewNetDiskListViewController::NewNetDiskListViewController() = default;

NewNetDiskListViewController::~NewNetDiskListViewController() = default;

void NewNetDiskListViewController::viewDidLoad()
{
    setTitle(diskType_ != 0 ? QStringLiteral("班级网盘") : QStringLiteral("个人网盘"));
    view()->setBackgroundColor(plat::Color::white());
    navigationItem()->setLeftBarButtonItem(barButton(QStringLiteral("title_btn_back"), [this] { onBack(); }));
    if (!userMode())
        navigationItem()->setRightBarButtonItem(barButton(QStringLiteral("title_btn_upload"), [this] { onUpload(); }));

    const QRect area = view()->rect();
    tableView = new plat::TableView(QRect(0, 0, area.width(), area.height() - 49), plat::TableViewStyle::Plain, view());
    tableView->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
    // No lines are drawn until took() has a first list and turns the separators on.
    tableView->setSeparatorStyle(plat::TableViewCellSeparatorStyle::None);
    tableView->setTableFooterView(new plat::View(QRect(0, 0, area.width(), 0)));
    tableView->setDataSource(this);
    tableView->setDelegate(this);
    tableView->show();
    refreshHeaderView = new plat::RefreshHeader();
    refreshHeaderView->attachTo(tableView);
    refreshHeaderView->setDelegate(this);

    const std::optional<CommunityUserInfo> user = CommunityClient::sharedClient().userInfo();
    // This must be set before beginRefreshing() below, because the request that follows reads it
    // for disk type 1. It stays 0 when there is no user info or the user has no class.
    currentClassId = user && !user->clazz.isEmpty() ? quint64(user->clazz.first().remote_id) : 0;
    // The header shows its loading state and asks for the list.
    refreshHeaderView->beginRefreshing();
}

void NewNetDiskListViewController::refreshViewBeginRefreshing(plat::RefreshComponent*)
{
    refresh();
}

void NewNetDiskListViewController::refresh()
{
    // A pull while a request is under way starts no second one.
    if (reloading)
        return;
    // Every load shows the header's spinner while it waits: a load asked for
    // in code (after a download or an upload) opens the header first, which
    // comes back here through its delegate.
    if (!refreshHeaderView->isRefreshing()) {
        // The return matters: the delegate call runs refresh() again with the header already open,
        // and that second run sends the request. Going on from here could send another one beside
        // it.
        refreshHeaderView->beginRefreshing();
        return;
    }
    // Only type 1 names a class; the other types send an empty id. With a user id set, the class
    // id is not used at all.
    getListDataWithClassId(diskType_ == 1 ? QString::number(currentClassId) : QString());
}

void NewNetDiskListViewController::getListDataWithClassId(const QString& classId)
{
    reloading = true;
    // Loads after a download, an upload, a pull and a change of class: only
    // the answer to the newest request is shown.
    const quint64 ticket = listAsked_.ask();
    // The reply may come after the screen is gone. The pointer has to be tested before the ticket,
    // since listAsked_ is a member of the screen.
    QPointer<NewNetDiskListViewController> self(this);
    if (userMode()) {
        SpeHttpClicent::sharedClient().getSharedFilesWithUserId(
            userid_, QStringLiteral("-6"), QStringLiteral("25"),
            [self, ticket](const QVariant& reply) {
                // An outdated answer leaves without calling doneLoading(), because the header and
                // the reloading flag now belong to the newer request.
                if (!self || !self->listAsked_.answered(ticket))
                    return;
                // A transfer that worked still counts as a failure unless the server's own result
                // is 1.
                if (plat::intValue(plat::valueForKey(reply, QStringLiteral("result"))) != 1) {
                    self->failed();
                    return;
                }
                QList<NetDiskItemModel> list;
                const QVariant entries = plat::valueForKey(reply, QStringLiteral("netdisklist"));
                // A reply without an array here gives an empty list, which replaces the rows;
                // single entries that fromJSON() turns down are left out.
                if (plat::isArray(entries)) {
                    for (const QVariant& entry : entries.toList()) {
                        if (std::optional<NetDiskItemModel> model = NetDiskItemModel::fromJSON(entry))
                            list.append(*model);
                    }
                }
                self->took(list);
            },
            // A failed transfer ends the refresh too, so the next pull works.
            [self, ticket](const QVariant&, const plat::HttpError&) {
                if (self && self->listAsked_.answered(ticket))
                    self->failed();
            });
        return;
    }
    CommunityClient::sharedClient().getNetDiskList(
        classId,
        [self, ticket](const std::optional<QList<NetDiskItemModel>>& list, const std::optional<plat::HttpError>&) {
            if (!self || !self->listAsked_.answered(ticket))
                return;
            // An empty list is a success and clears the rows; only an absent one is a failure.
            if (list)
                self->took(*list);
            else
                self->failed();
        });
}

void NewNetDiskListViewController::took(const QList<NetDiskItemModel>& list)
{
    arrayList = list;
    // The disk is looked at once per load, not for each cell made while scrolling. A file that
    // arrives later is therefore marked only by the next load, which is why
    // downloadViewCompleted() refreshes. Both lists must be complete before reloadData(), as the
    // cells read them.
    downloaded_.clear();
    for (const NetDiskItemModel& item : list)
        downloaded_.append(netdiskfiles::isDownloaded(item.file_url));
    tableView->setSeparatorStyle(plat::TableViewCellSeparatorStyle::SingleLine);
    doneLoading();
    tableView->reloadData();
    LoadFailureNotice::clear(tableView);
}

void NewNetDiskListViewController::failed()
{
    doneLoading();
    LoadFailureNotice::show(QStringLiteral("通讯失败"), view(), tableView);
}

void NewNetDiskListViewController::doneLoading()
{
    // If this stayed set, refresh() would return at once on every later pull, so the success and
    // failure paths both have to come through here.
    reloading = false;
    refreshHeaderView->endRefreshing();
}

int NewNetDiskListViewController::numberOfRowsInSection(plat::TableView*, int)
{
    return int(arrayList.size());
}

qreal NewNetDiskListViewController::heightForRowAtIndexPath(plat::TableView*, const plat::IndexPath& indexPath)
{
    const int row = indexPath.row;
    if (row < 0 || row >= arrayList.size())
        return 0;
    const NetDiskItemModel& item = arrayList[row];
    // The 20 is 5 above the first text, 5 between the two and 10 below. Texts 20 and 15 high give
    // a row of 55, with the second text from 30 to 45.
    return heightOf(item.file_desc, titleFont()) + heightOf(item.update_time, dateFont()) + 20;
}

plat::TableViewCell* NewNetDiskListViewController::cellForRowAtIndexPath(plat::TableView*,
                                                                         const plat::IndexPath& indexPath)
{
    // Each row is made anew: its heights follow its texts.
    auto* cell = new plat::TableViewCell(plat::TableViewCellStyle::Default, QString());
    cell->setSelectionStyle(plat::TableViewCellSelectionStyle::None);
    const int row = indexPath.row;
    if (row < 0 || row >= arrayList.size())
        return cell;
    const NetDiskItemModel& item = arrayList[row];
    QWidget* content = cell->contentView();

    auto* first = new plat::Label(QRect(5, 5, kTextWidth, 0), content);
    first->setFont(titleFont());
    first->setTextColor(plat::Color::black());
    first->setNumberOfLines(0);
    first->setText(item.file_desc);
    first->setFrame(QRect(5, 5, kTextWidth, heightOf(item.file_desc, titleFont())));

    const int firstHeight = first->height();
    auto* second = new plat::Label(QRect(5, firstHeight + 10, kTextWidth, 0), content);
    second->setFont(dateFont());
    second->setTextColor(plat::Color::gray());
    second->setNumberOfLines(1);
    second->setText(QStringLiteral("上传日期:%1").arg(item.update_time));
    second->sizeToFit();
    // The width is capped so that a long date ends at 245 at most; the button starts at 250
    // (center 280, less half of 60).
    second->setFrame(QRect(5, firstHeight + 10, std::min(kTextWidth, second->width()), second->height()));

    auto* button = new plat::Button(QRect(0, 0, 60, 30), content);
    button->setBackgroundImage(plat::Image::named(QStringLiteral("space_btn_n")));
    button->setTitleColor(plat::Color::black());
    button->setTitle(isDownloaded(row) ? QStringLiteral("打开") : QStringLiteral("下载"));
    // This is the middle of the two texts, not of the row: with heights 20 and 15 they reach from
    // 5 to 45, and (20 + 15 + 15) / 2 is 25.
    button->setCenter(QPoint(280, (firstHeight + second->height() + 15) / 2));
    // The row is looked up at the tap instead of being captured, so it is the cell's place at that
    // moment; onDownload() checks its range.
    button->addTarget([this, cell] {
        const plat::IndexPath at = tableView->indexPathForCell(cell);
        onDownload(at.row);
    });
    return cell;
}

void NewNetDiskListViewController::onDownload(int row)
{
    if (row < 0 || row >= arrayList.size())
        return;
    if (isDownloaded(row)) {
        // previewItemAtIndex() finds the file through this index, so it is set before the preview
        // is made. The preview's own index is 0 because it is given a single item.
        currentFileIndex = row;
        auto* preview = new plat::PreviewController();
        preview->setDataSource(this);
        preview->setCurrentPreviewItemIndex(0);
        previewController = preview;
        presentViewController(preview, true);
        return;
    }
    const QString url = arrayList[row].file_url;
    auto* sheet = new DownloadView(QStringLiteral("切换日期"), url, netdiskfiles::localName(url), this);
    // A size that is negative or does not read as a number is passed on as 0.
    sheet->fileSize = std::max<qint64>(0, arrayList[row].file_size.toLongLong());
    sheet->showInViewController(this);
}

int NewNetDiskListViewController::numberOfPreviewItemsInPreviewController(plat::PreviewController*)
{
    return 1;
}

QUrl NewNetDiskListViewController::previewItemAtIndex(plat::PreviewController*, int)
{
    // The list may have been replaced by a shorter one since the tap, hence the check against its
    // present size.
    if (currentFileIndex < 0 || currentFileIndex >= arrayList.size())
        return {};
    return QUrl::fromLocalFile(netdiskfiles::localPath(arrayList[currentFileIndex].file_url));
}

void NewNetDiskListViewController::downloadViewCompleted(DownloadView*)
{
    refresh();
}

void NewNetDiskListViewController::onUpload()
{
    auto* upload = new UploadFileViewController();
    upload->setClassId(diskType_ == 1 ? qint64(currentClassId) : 0);
    // The upload screen keeps this block and may call it when the list screen no longer exists.
    QPointer<NewNetDiskListViewController> self(this);
    upload->setUploadBlock([self] {
        if (self)
            self->refresh();
    });
    if (plat::NavigationController* nav = navigationController())
        nav->pushViewController(upload, true);
}

void NewNetDiskListViewController::onBack()
{
    if (plat::NavigationController* nav = navigationController())
        nav->popViewControllerAnimated(true);
}
