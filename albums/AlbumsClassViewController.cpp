#include "AlbumsClassViewController.h"

#include "AlbumsClassDetailViewController.h"
#include "xiangceTableViewCell.h"

#include "services/CommunityClient.h"

#include "app/base/globinfo.h"
#include "app/screens/GlowboxHelper.h"
#include "app/screens/ViewUtil.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/RemoteImageView.h"

AlbumsClassViewController::AlbumsClassViewController()
{
    setTitle(QStringLiteral("班级相册"));
    navigationItem()->setLeftBarButtonItem(ViewUtil::backButtonItemWithTarget([this] {
        if (plat::NavigationController* nav = navigationController())
            nav->popViewControllerAnimated(true);
    }));
}

void AlbumsClassViewController::viewDidLoad()
{
    view()->setBackgroundColor(plat::Color::white());
    tableView =
        new plat::TableView(QRect(0, 0, view()->width(), view()->height()), plat::TableViewStyle::Plain, view());
    tableView->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
    tableView->setDataSource(this);
    tableView->setDelegate(this);
    tableView->setTableFooterView(new plat::View(QRect(0, 0, view()->width(), 1)));
    refreshHeaderView = new plat::RefreshHeader();
    refreshHeaderView->attachTo(tableView);
    refreshHeaderView->setDelegate(this);
    // The first load shows as a pull of the header.
    refreshHeaderView->beginRefreshing();
}

void AlbumsClassViewController::refreshViewBeginRefreshing(plat::RefreshComponent*)
{
    if (reloading)
        return;
    reloading = true;
    getListDataWithClass(currentClassId, 1);
}

void AlbumsClassViewController::getListDataWithClass(quint64 classId, quint64 page)
{
    plat::ProgressHUD* hud = plat::ProgressHUD::showHUDAddedTo(view(), true);
    hud->setLabelText(QStringLiteral("加载中..."));
    QPointer<AlbumsClassViewController> self(this);
    auto done = [self](const auto& list, const std::optional<plat::HttpError>& error) {
        if (!self)
            return;
        plat::ProgressHUD::hideHUDForView(self->view(), true);
        self->reloading = false;
        if (self->refreshHeaderView->isRefreshing())
            self->refreshHeaderView->endRefreshing();
        if (!list || error) {
            GlowboxHelper::showMsg(QStringLiteral("通讯失败"), self->view());
            return;
        }
        self->arrayList.clear();
        for (const auto& album : *list)
            self->arrayList.append(album);
        self->tableView->reloadData();
    };
    CommunityClient& client = CommunityClient::sharedClient();
    if (type == 1) {
        client.getPhotoAlbumsPersonFolderList(
            QString(), 1,
            [done](const std::optional<QList<PersonPhotoGetAlbumsModel>>& list,
                   const std::optional<plat::HttpError>& error) { done(list, error); });
    } else {
        client.getPhotoAlbumsClassFolderList(
            classId, page,
            [done](const std::optional<QList<ClassPhotoGetAlbumsModel>>& list,
                   const std::optional<plat::HttpError>& error) { done(list, error); });
    }
}

int AlbumsClassViewController::numberOfRowsInSection(plat::TableView*, int)
{
    return int(arrayList.size());
}

qreal AlbumsClassViewController::heightForRowAtIndexPath(plat::TableView*, const plat::IndexPath&)
{
    return 67;
}

plat::TableViewCell* AlbumsClassViewController::cellForRowAtIndexPath(plat::TableView* table,
                                                                      const plat::IndexPath& indexPath)
{
    const QString reuse = QStringLiteral("reuseIdentifier");
    auto* cell = qobject_cast<xiangceTableViewCell*>(table->dequeueReusableCellWithIdentifier(reuse));
    if (!cell) {
        cell = new xiangceTableViewCell(reuse);
        cell->setAccessoryType(plat::TableViewCellAccessoryType::DisclosureIndicator);
    }
    const ClassPhotoGetAlbumsModel& album = arrayList.at(indexPath.row);
    cell->cover()->setPlaceholderImage(plat::Image::named(QStringLiteral("albumfolder")));
    if (album.url.isEmpty())
        cell->cover()->setPicture(plat::Image::named(QStringLiteral("albumfolder")));
    else
        cell->cover()->setImageURL(QUrl(album.url));
    cell->textLabel()->setText(QStringLiteral("相册名称:%1").arg(album.name));
    cell->detailTextLabel()->setText(QStringLiteral("创建人:%1").arg(album.username));
    cell->countLabel()->setText(QStringLiteral("共有%1张照片").arg(album.size));
    return cell;
}

void AlbumsClassViewController::didSelectRowAtIndexPath(plat::TableView* table, const plat::IndexPath& indexPath)
{
    table->deselectRowAtIndexPath(indexPath, true);
    if (indexPath.row < 0 || indexPath.row >= arrayList.size())
        return;
    const ClassPhotoGetAlbumsModel& album = arrayList.at(indexPath.row);
    auto* detail = new AlbumsClassDetailViewController();
    detail->entity = album;
    detail->setTitle(album.name);
    detail->aid = album.aid;
    detail->type = type;
    if (album.uid == globinfo::getInstance().user_id())
        detail->type = 1;
    detail->uid = album.uid;
    if (plat::NavigationController* nav = navigationController())
        nav->pushViewController(detail, true);
}
