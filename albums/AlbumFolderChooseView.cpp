/*
 * Shows a box over the key window in which the user picks one of their own class albums. Showing
 * it starts a request; the reply is filtered into arrayList, and a notification then makes the
 * table reload from that list. The table asks this view for its rows, and a chosen row goes to the
 * stored block before the view takes itself off the window. A weak pointer shared by the static
 * methods remembers the chooser shown last.
 */
#include "AlbumFolderChooseView.h"

#include "xiangceTableViewCell.h"

#include "services/CommunityClient.h"

#include "app/base/globinfo.h"
#include "app/screens/GlowboxHelper.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Overlay.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RemoteImageView.h"

#include <QPointer>

namespace {

const QString kDataListArrived = QStringLiteral("kDataListArrived");
// Weak, so it turns null by itself when the chooser is destroyed, even if close() never ran.
QPointer<AlbumFolderChooseView> shown;

} // namespace

AlbumFolderChooseView::AlbumFolderChooseView()
{
    setBackgroundColor(plat::Color::withAlpha(plat::Color::black(), 0.4));
    contentView = new plat::View(QRect(0, 0, 280, 380), this);
    contentView->setBackgroundColor(plat::Color::rgb(0, 140, 216));
    contentView->setCornerRadius(6);
    contentView->setClipsToBounds(true);
    auto* title = new plat::Label(QRect(10, 10, 260, 30), contentView);
    title->setTextAlignment(Qt::AlignCenter);
    title->setBackgroundColor(plat::Color::clear());
    title->setFont(plat::Font::boldSystemFont(20));
    title->setTextColor(plat::Color::white());
    title->setText(QStringLiteral("请选择相册"));
    tableView = new plat::TableView(QRect(0, 45, 280, 335), plat::TableViewStyle::Plain, contentView);
    tableView->setSeparatorStyle(plat::TableViewCellSeparatorStyle::None);
    tableView->setBounces(false);
    tableView->setDataSource(this);
    tableView->setDelegate(this);
    cancelButton = new plat::Button(QRect(0, 0, 280, 44), this);
    cancelButton->setBackgroundColor(plat::Color::white());
    cancelButton->setCornerRadius(6);
    cancelButton->setTitle(QStringLiteral("取消"));
    cancelButton->setTitleColor(plat::Color::rgb(0, 122, 255));
    cancelButton->addTarget([this] { close(); });
    // The observer captures this, so the destructor has to remove it; a later notification would
    // otherwise call into a destroyed view.
    plat::NotificationCenter::defaultCenter().addObserver(this, kDataListArrived,
                                                          [this](const plat::Notification&) { reloadTheTableView(); });
}

AlbumFolderChooseView::~AlbumFolderChooseView()
{
    plat::NotificationCenter::defaultCenter().removeObserver(this);
}

AlbumFolderChooseView* AlbumFolderChooseView::animateShowFolder(ChooseBlock chooseBlock)
{
    auto* chooser = new AlbumFolderChooseView();
    chooser->chooseBlock = std::move(chooseBlock);
    plat::coverKeyWindow(chooser);
    shown = chooser;
    // The block and the pointer are in place before the request starts, so a reply finds the
    // chooser complete however soon it comes.
    chooser->getFolder();
    return chooser;
}

AlbumFolderChooseView* AlbumFolderChooseView::current()
{
    return shown.data();
}

void AlbumFolderChooseView::layoutSubviews()
{
    // Box, gap and button take 380 + 10 + 44 = 434 in height, centred but at least 20 from the
    // top. A height of 568 gives (568 - 434) / 2 = 67 and puts the button at 457; a height of 460
    // gives 13, which is raised to 20.
    const int top = qMax(20, (height() - 380 - 54) / 2);
    contentView->setFrame(QRect((width() - 280) / 2, top, 280, 380));
    cancelButton->setFrame(QRect((width() - 280) / 2, top + 390, 280, 44));
}

void AlbumFolderChooseView::getFolder()
{
    plat::ProgressHUD* hud = plat::ProgressHUD::showHUDAddedTo(contentView, true);
    hud->setLabelText(QStringLiteral("正在加载..."));
    // The reply may come after the user has closed the box, so the callback holds a weak pointer
    // and stops when it is null.
    QPointer<AlbumFolderChooseView> self(this);
    CommunityClient::sharedClient().getPhotoAlbumsClassFolderList(
        1, 1,
        [self](const std::optional<QList<ClassPhotoGetAlbumsModel>>& list,
               const std::optional<plat::HttpError>& error) {
            if (!self)
                return;
            plat::ProgressHUD::hideHUDForView(self->contentView, true);
            if (!list || error) {
                GlowboxHelper::showMsg(QStringLiteral("通讯失败"), self->contentView);
                return;
            }
            const QString me = globinfo::getInstance().user_id();
            self->arrayList.clear();
            for (const ClassPhotoGetAlbumsModel& album : *list) {
                // Keeps just the albums whose creator is signed in; if there are none, the table
                // is empty and no message appears.
                if (album.uid == me)
                    self->arrayList.append(album);
            }
            plat::NotificationCenter::defaultCenter().postNotificationName(kDataListArrived);
        });
}

void AlbumFolderChooseView::reloadTheTableView()
{
    // The constructor turns the separators off, so the table stays free of lines until a list has
    // arrived.
    tableView->setSeparatorStyle(plat::TableViewCellSeparatorStyle::SingleLine);
    tableView->reloadData();
}

void AlbumFolderChooseView::close()
{
    // The comparison keeps an older chooser that closes late from wiping the entry of a newer one.
    if (shown == this)
        shown = nullptr;
    removeFromSuperview();
}

int AlbumFolderChooseView::numberOfRowsInSection(plat::TableView*, int)
{
    return int(arrayList.size());
}

qreal AlbumFolderChooseView::heightForRowAtIndexPath(plat::TableView*, const plat::IndexPath&)
{
    return 67;
}

plat::TableViewCell* AlbumFolderChooseView::cellForRowAtIndexPath(plat::TableView* table,
                                                                  const plat::IndexPath& indexPath)
{
    const QString reuse = QStringLiteral("reuseIdentifier");
    auto* cell = qobject_cast<xiangceTableViewCell*>(table->dequeueReusableCellWithIdentifier(reuse));
    if (!cell)
        cell = new xiangceTableViewCell(reuse);
    const ClassPhotoGetAlbumsModel& album = arrayList.at(indexPath.row);
    cell->cover()->setPicture(plat::Image::named(QStringLiteral("albumfolder")));
    cell->textLabel()->setText(QStringLiteral("相册名称:%1").arg(album.name));
    cell->detailTextLabel()->setText(QStringLiteral("创建人:%1").arg(album.username));
    cell->countLabel()->setText(QStringLiteral("共有%1张照片").arg(album.size));
    return cell;
}

void AlbumFolderChooseView::didSelectRowAtIndexPath(plat::TableView*, const plat::IndexPath& indexPath)
{
    if (indexPath.row < 0 || indexPath.row >= arrayList.size())
        return;
    // A copy, so the record stays valid even if the block changes arrayList.
    const ClassPhotoGetAlbumsModel album = arrayList.at(indexPath.row);
    if (chooseBlock)
        chooseBlock(album);
    close();
}
