/*
 * Lists one folder and lets the user walk through it, preview files or delete entries. The shared
 * state is basePath with filePaths, the names read from it; stepping into a folder changes
 * basePath and calls reload(), so one screen serves the whole walk. With the navigation rows
 * shown, table rows run two ahead of the entries, and entryIndex() converts between them. Deleting
 * asks first, then reads the folder again.
 */
#include "netdisk/FolderViewController.h"

#include "platform/foundation/AppFolders.h"
#include "platform/foundation/RemoveAway.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"

#include <QDir>
#include <QDirIterator>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcNetdisk)

FolderViewController::FolderViewController(const QString& path, bool showRoot)
    : basePath(path)
    , showRootAndUpperlayer(showRoot)
{
    // Read here already, so the names are there when viewDidLoad() connects the table.
    getFilePaths();
}

FolderViewController::~FolderViewController() = default;

QString FolderViewController::applicationDocumentsDirectory()
{
    return plat::AppFolders::documents();
}

void FolderViewController::viewDidLoad()
{
    setTitle(QStringLiteral("已下载"));
    auto* back = new plat::Button(QRect(0, 0, 25, 25), nullptr);
    back->setImage(plat::Image::named(QStringLiteral("title_btn_back")));
    back->addTarget([this] { backPage(); });
    navigationItem()->setLeftBarButtonItem(new plat::BarButtonItem(back));
    tableView = new plat::TableView(view()->rect(), plat::TableViewStyle::Plain, view());
    tableView->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
    tableView->setDataSource(this);
    tableView->setDelegate(this);
    tableView->show();
}

void FolderViewController::backPage()
{
    if (plat::NavigationController* nav = navigationController())
        nav->popViewControllerAnimated(true);
}

// Reads one level, without descending into subfolders, in the order the file system gives. Hidden
// and system entries are listed too, except .DS_Store. Clearing first means that a folder that
// can't be read shows as empty and not with the former names.
void FolderViewController::getFilePaths()
{
    qCInfo(lcNetdisk).noquote() << "用enumeratorAtPath:显示目录" + basePath + "的内容:";
    filePaths.clear();
    QDirIterator entries(basePath, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (entries.hasNext()) {
        entries.next();
        if (entries.fileName() != QLatin1String(".DS_Store"))
            filePaths.append(entries.fileName());
    }
}

void FolderViewController::reload()
{
    getFilePaths();
    // There is no table before viewDidLoad(); until then just the names are renewed.
    if (tableView)
        tableView->reloadData();
}

QString FolderViewController::entryPath(int index) const
{
    // An index out of range gives an empty name, and the path is then the folder itself, so the
    // index must be checked before the path is acted on.
    return QDir(basePath).filePath(filePaths.value(index));
}

QString FolderViewController::getFilePath(const plat::IndexPath& indexPath) const
{
    if (filePaths.isEmpty())
        return QString();
    return filePaths.value(indexPath.row);
}

int FolderViewController::numberOfRowsInSection(plat::TableView*, int)
{
    // Five entries make seven rows with the navigation rows; an empty folder then still has two,
    // so the user can get out of it.
    return int(filePaths.size()) + (showRootAndUpperlayer ? 2 : 0);
}

qreal FolderViewController::heightForRowAtIndexPath(plat::TableView*, const plat::IndexPath&)
{
    return 45;
}

plat::TableViewCell* FolderViewController::cellForRowAtIndexPath(plat::TableView*, const plat::IndexPath& indexPath)
{
    // A new cell for each request, with no reuse identifier, so no icon or text of another row has
    // to be reset.
    auto* cell = new plat::TableViewCell(plat::TableViewCellStyle::Default, QString());
    cell->textLabel()->setFont(plat::Font::systemFont(14));
    cell->textLabel()->setNumberOfLines(0);
    const int row = indexPath.row;
    if (showRootAndUpperlayer && row < 2) {
        cell->textLabel()->setText(row == 0 ? QStringLiteral("/") : QStringLiteral("/.."));
        cell->imageView()->setImage(plat::Image::named(QStringLiteral("ex_folder.png")));
        return cell;
    }
    // With the navigation rows, row 2 is entry 0; without them the two numbers are equal.
    const int index = entryIndex(row);
    const QFileInfo info(entryPath(index));
    cell->textLabel()->setText(filePaths.value(index));
    if (info.isDir()) {
        cell->imageView()->setImage(plat::Image::named(QStringLiteral("ex_folder.png")));
    } else {
        // One provider serves every list and is made when the first file row is drawn. A file it
        // has no icon for keeps an empty image.
        static QFileIconProvider icons;
        const QIcon icon = icons.icon(info);
        if (!icon.isNull())
            cell->imageView()->setImage(icon.pixmap(30, 30));
    }
    return cell;
}

void FolderViewController::didSelectRowAtIndexPath(plat::TableView*, const plat::IndexPath& indexPath)
{
    const int row = indexPath.row;
    if (showRootAndUpperlayer && row == 0) {
        basePath = QStringLiteral("/");
        reload();
        return;
    }
    if (showRootAndUpperlayer && row == 1) {
        QDir parent(basePath);
        // cdUp() fails at the root; basePath then stays and the same folder is simply read again.
        if (parent.cdUp())
            basePath = parent.absolutePath();
        reload();
        return;
    }
    const int index = entryIndex(row);
    // Checked before entryPath(), which would answer the folder itself for a row without an entry.
    if (index < 0 || index >= filePaths.size())
        return;
    const QString path = entryPath(index);
    if (QFileInfo(path).isDir()) {
        basePath = path;
        reload();
        return;
    }
    previewFile(index);
}

void FolderViewController::previewFile(int index)
{
    // The preview gets its file by asking previewItemAtIndex(), which reads this index, so it is
    // set before the preview is made.
    selectedEntry_ = index;
    auto* preview = new plat::PreviewController();
    preview->setDataSource(this);
    preview->setCurrentPreviewItemIndex(0);
    if (plat::NavigationController* nav = navigationController())
        nav->pushViewController(preview, true);
}

int FolderViewController::numberOfPreviewItemsInPreviewController(plat::PreviewController*)
{
    // One file per preview, which is why the preview starts at index 0 and not at the row's
    // number.
    return 1;
}

QUrl FolderViewController::previewItemAtIndex(plat::PreviewController*, int)
{
    // The index passed in is ignored in favour of selectedEntry_. That is -1 until a file was
    // chosen and may lie past the end after the list was read again; both give an empty address.
    if (selectedEntry_ < 0 || selectedEntry_ >= filePaths.size())
        return {};
    return QUrl::fromLocalFile(entryPath(selectedEntry_));
}

bool FolderViewController::canEditRowAtIndexPath(plat::TableView*, const plat::IndexPath& indexPath)
{
    // Deleting is offered just in the plain list; where the user can walk up to the root, no row
    // can be edited.
    return !showRootAndUpperlayer && indexPath.row >= 0 && indexPath.row < filePaths.size();
}

void FolderViewController::commitEditingStyle(plat::TableView*, plat::TableViewCellEditingStyle style,
                                              const plat::IndexPath& indexPath)
{
    if (style != plat::TableViewCellEditingStyle::Delete || showRootAndUpperlayer)
        return;
    // The full path is kept, not the row: the list may be read again while the question is open,
    // and the row could then mean another entry.
    deletePath = entryPath(entryIndex(indexPath.row));
    // The question may be answered after this screen was closed, so the handler holds it weakly.
    QPointer<FolderViewController> self(this);
    plat::AlertView::show(QStringLiteral("删除文件"), QStringLiteral("您确定要删除当前文件吗?"), QString(),
                          {QStringLiteral("确定"), QStringLiteral("取消")}, [self](int index) {
                              if (!self || index != 0)
                                  return;
                              // A downloaded video may be a gigabyte: its removal
                              // would hold the screen for a tenth of a second.
                              if (plat::removeAway(self->deletePath))
                                  self->reload();
                          });
}
