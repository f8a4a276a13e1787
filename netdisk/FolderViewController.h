#pragma once

#include "platform/ui/AlertView.h"
#include "platform/ui/PreviewController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <QStringList>

// "已下载": one folder of the phone as a list. A folder's row steps into
// it, a file's row opens the preview; with the navigation rows "/" and
// "/.." the list can go to the root and up, and without them a file or
// folder can be deleted (swipe, then "删除文件").
class FolderViewController : public plat::ViewController,
                             public plat::TableViewDataSource,
                             public plat::TableViewDelegate,
                             public plat::PreviewControllerDataSource {
    Q_OBJECT
public:
    FolderViewController(const QString& basePath, bool showRootAndUpperlayer);
    ~FolderViewController() override;

    QStringList filePaths;
    QString basePath;
    bool showRootAndUpperlayer = false;
    QString deletePath;
    plat::TableView* tableView = nullptr;

    void backPage();
    virtual void previewFile(int index);
    // The entry of a row; empty while the list is empty.
    QString getFilePath(const plat::IndexPath& indexPath) const;
    static QString applicationDocumentsDirectory();

    int numberOfRowsInSection(plat::TableView* tableView, int section) override;
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    qreal heightForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    bool canEditRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    void commitEditingStyle(plat::TableView* tableView, plat::TableViewCellEditingStyle style,
                            const plat::IndexPath& indexPath) override;
    int numberOfPreviewItemsInPreviewController(plat::PreviewController* controller) override;
    QUrl previewItemAtIndex(plat::PreviewController* controller, int index) override;

protected:
    void viewDidLoad() override;
    // The entry index of a row (rows after the navigation rows).
    int entryIndex(int row) const { return showRootAndUpperlayer ? row - 2 : row; }
    QString entryPath(int index) const;
    void getFilePaths();
    void reload();

    int selectedEntry_ = -1;
};
