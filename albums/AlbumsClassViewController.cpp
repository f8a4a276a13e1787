/*
 * Lists albums in a table and lets the user open one or create a new one in a dialog laid over the
 * key window. Loads start from the refresh header: beginRefreshing leads to
 * refreshViewBeginRefreshing, which requests the list, and the reply replaces arrayList and ends
 * the refresh. The first display, a return after an upload and a newly created album all go this
 * way. type picks between the personal and the class list and is passed on to the detail screen,
 * so set it before the view loads.
 */
#include "AlbumsClassViewController.h"

#include "AlbumsClassDetailViewController.h"
#include "UploadImageViewController.h"
#include "xiangceTableViewCell.h"

#include "services/CommunityClient.h"

#include "app/base/globinfo.h"
#include "app/screens/GlowboxHelper.h"
#include "app/screens/LoadFailureNotice.h"
#include "app/screens/ViewUtil.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Values.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Overlay.h"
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
    // The delegate has to be set before beginRefreshing, since the list is requested from its
    // refreshViewBeginRefreshing callback.
    refreshHeaderView->setDelegate(this);
    // The first load shows as a pull of the header.
    refreshHeaderView->beginRefreshing();
    // The upload only sets a flag; the reload waits for viewWillAppear, so several uploads in a
    // row cost one request.
    plat::NotificationCenter::defaultCenter().addObserver(this, QString::fromLatin1(AlbumPhotoUploadedNotification),
                                                          [this](const plat::Notification&) { photosChanged_ = true; });
}

void AlbumsClassViewController::viewWillAppear(bool animated)
{
    plat::ViewController::viewWillAppear(animated);
    if (!photosChanged_)
        return;
    // Cleared before the refresh starts, so an upload reported from then on marks the list as out
    // of date again.
    photosChanged_ = false;
    refreshHeaderView->beginRefreshing();
}

void AlbumsClassViewController::refreshViewBeginRefreshing(plat::RefreshComponent*)
{
    // reloading stays true from here until the reply, so a second start of the header cannot send
    // a parallel request.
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
    // Generic in the list type, because the two requests answer with different record types but
    // finish the same way. It is copied into the callback that is used and holds only a weak
    // pointer to the controller.
    auto done = [self](const auto& list, const std::optional<plat::HttpError>& error) {
        if (!self)
            return;
        plat::ProgressHUD::hideHUDForView(self->view(), true);
        // Released before the error check; otherwise one failed load would block all later ones at
        // the reloading test.
        self->reloading = false;
        if (self->refreshHeaderView->isRefreshing())
            self->refreshHeaderView->endRefreshing();
        if (!list || error) {
            // The table is passed along only when it has no rows, so albums from an earlier load
            // are left in place.
            LoadFailureNotice::show(QStringLiteral("通讯失败"), self->view(),
                                    self->arrayList.isEmpty() ? self->tableView : nullptr);
            return;
        }
        LoadFailureNotice::clear(self->tableView);
        self->arrayList.clear();
        // Appending one by one lets personal records enter the same list as class records; the
        // rows read them as ClassPhotoGetAlbumsModel.
        for (const auto& album : *list)
            self->arrayList.append(album);
        self->tableView->reloadData();
    };
    CommunityClient& client = CommunityClient::sharedClient();
    // The personal list makes no use of classId and page: it asks with an empty id and page 1.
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
    // A reused cell may still show another album's cover, so an album without a picture address
    // has the folder set outright.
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
    // The user's own albums in the class list get type 1 too, which the detail screen's isOwner
    // takes as ownership, so uploading and deleting are offered there.
    if (album.uid == globinfo::getInstance().user_id())
        detail->type = 1;
    detail->uid = album.uid;
    if (plat::NavigationController* nav = navigationController())
        nav->pushViewController(detail, true);
}

void AlbumsClassViewController::addAlbums()
{
    // alertView doubles as the sign that a dialog is open, so a second call does not stack another
    // one.
    if (alertView)
        return;
    alertView = new plat::View();
    alertView->setBackgroundColor(plat::Color::withAlpha(plat::Color::black(), 0.4));
    auto* container = new plat::View(QRect(15, 120, 290, 234), alertView);
    container->setBackgroundColor(plat::Color::rgb(0, 140, 216));
    container->setCornerRadius(6);
    auto* title = new plat::Label(QRect(10, 10, 270, 30), container);
    title->setTextAlignment(Qt::AlignCenter);
    title->setFont(plat::Font::boldSystemFont(22));
    title->setTextColor(plat::Color::white());
    title->setBackgroundColor(plat::Color::clear());
    title->setText(QStringLiteral("新相册"));
    nameTextField = new plat::TextField(QRect(10, 45, 270, 30), container);
    nameTextField->setBorderStyle(plat::TextField::BorderStyle::RoundedRect);
    nameTextField->setPlaceholder(QStringLiteral("名称"));
    nameTextField->setFont(plat::Font::systemFont(14));
    nameTextField->setTag(100);
    nameTextField->setReturnKeyType(plat::ReturnKeyType::Next);
    nameTextField->setDelegate(this);
    descriptionTextView = new plat::TextView(QRect(10, 80, 270, 90), container);
    descriptionTextView->setFont(plat::Font::systemFont(14));
    descriptionTextView->setCornerRadius(6);
    descriptionTextView->setTag(200);
    descriptionTextView->setDelegate(this);
    const QStringList titles{QStringLiteral("取消"), QStringLiteral("完成")};
    // The index gives both place and meaning: i = 0 puts 取消 at x 10 to 140 and i = 1 puts 完成 at x
    // 150 to 280, which leaves 10 free at the right edge of the 290 wide box.
    for (int i = 0; i < titles.size(); ++i) {
        auto* button = new plat::Button(QRect(10 + i * 140, 184, 130, 40), container);
        button->setTitle(titles[i]);
        button->setTitleColor(plat::Color::rgb(0, 122, 255));
        button->setBackgroundColor(plat::Color::white());
        button->setCornerRadius(5);
        button->addTarget([this, i] { dialogButtonClicked(i); });
    }
    plat::coverKeyWindow(alertView);
}

void AlbumsClassViewController::closeDialog()
{
    if (!alertView)
        return;
    // The members are cleared before the view is removed, so a call that comes in during the
    // removal finds no dialog and returns at the top.
    plat::View* dialog = alertView;
    alertView = nullptr;
    nameTextField = nullptr;
    descriptionTextView = nullptr;
    dialog->removeFromSuperview();
}

void AlbumsClassViewController::dialogButtonClicked(int buttonIndex)
{
    // Submitting comes first because closeDialog drops the text fields that submitAlbum reads.
    if (buttonIndex == 1)
        submitAlbum();
    closeDialog();
}

bool AlbumsClassViewController::textFieldShouldReturn(plat::TextField*)
{
    descriptionTextView->becomeFirstResponder();
    return false;
}

bool AlbumsClassViewController::shouldChangeTextInRange(plat::TextView* textView, const plat::Range&,
                                                        const QString& text)
{
    // The return key submits and is not entered as text. With an empty name submitAlbum gives
    // false and the dialog stays open.
    if (text == QLatin1String("\n")) {
        textView->resignFirstResponder();
        if (submitAlbum())
            closeDialog();
        return false;
    }
    // A description takes up to 140 characters.
    return textView->text().size() < 140;
}

// Returns whether a request was sent, not whether the album was created; that is known only when
// the reply comes. An empty name shows an alert and gives false.
bool AlbumsClassViewController::submitAlbum()
{
    const QString name = nameTextField ? nameTextField->text() : QString();
    if (name.isEmpty()) {
        plat::AlertView::show(QStringLiteral("Varnel"), QStringLiteral("相册名不能为空"), QStringLiteral("确定"));
        return false;
    }
    QPointer<AlbumsClassViewController> self(this);
    // The dialog may be gone by the time of the reply, so the handler shows its messages on the
    // controller's own view and touches no dialog field.
    CommunityClient::sharedClient().addPhotoAlbume(
        name, descriptionTextView->text(), [self](const QVariant& reply, const std::optional<plat::HttpError>& error) {
            if (!self)
                return;
            if (error || plat::intValue(plat::valueForKey(reply, QStringLiteral("result"))) != 1) {
                GlowboxHelper::showMsg(QStringLiteral("添加失败"), self->view());
                return;
            }
            GlowboxHelper::showMsg(QStringLiteral("添加成功"), self->view());
            // Reloading brings the new album in from the service; nothing is added to arrayList by
            // hand.
            self->refreshHeaderView->beginRefreshing();
        });
    return true;
}
