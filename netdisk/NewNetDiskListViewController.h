#pragma once

#include "netdisk/DownloadView.h"

#include "services/NetDiskItemModel.h"

#include "app/base/NewestReply.h"

#include "platform/ui/PreviewController.h"
#include "platform/ui/RefreshComponent.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <QPointer>

namespace plat {
class Button;
class RefreshHeader;
} // namespace plat

// The net-disk files of one person: with a user id, the files that user
// shares (titled "个人网盘", no upload button); without one, the signed-in
// user's own files, with an upload button. diskType 1 titles it "班级网盘"
// and passes the class id along. Each row has a button: "下载" opens the
// download panel, "打开" the preview of the downloaded file. The list is
// asked for when the view loads, by a pull, and after a finished download;
// while it is awaited the pull-down header stays open with its spinner, and
// a failed request shows "通讯失败" and keeps the rows.
class NewNetDiskListViewController : public plat::ViewController,
                                     public plat::TableViewDataSource,
                                     public plat::TableViewDelegate,
                                     public plat::RefreshComponentDelegate,
                                     public plat::PreviewControllerDataSource,
                                     public DownloadViewDelegate {
    Q_OBJECT
public:
    NewNetDiskListViewController();
    ~NewNetDiskListViewController() override;

    // The user whose shared files are listed.
    QString userid() const { return userid_; }
    void setUserid(const QString& userid) { userid_ = userid; }
    qint64 diskType() const { return diskType_; }
    void setDiskType(qint64 type) { diskType_ = type; }

    plat::TableView* tableView = nullptr;
    plat::RefreshHeader* refreshHeaderView = nullptr;
    bool reloading = false;
    QList<NetDiskItemModel> arrayList;
    quint64 currentClassId = 0;
    int currentFileIndex = 0;
    QPointer<plat::PreviewController> previewController;

    bool isDownloaded(int row) const { return row >= 0 && row < downloaded_.size() && downloaded_[row]; }

    void getListDataWithClassId(const QString& classId);
    // The button of a row.
    void onDownload(int row);
    void onUpload();
    void onBack();
    // Starts a refresh unless one is under way.
    void refresh();

    int numberOfRowsInSection(plat::TableView* tableView, int section) override;
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    qreal heightForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    void refreshViewBeginRefreshing(plat::RefreshComponent* refreshView) override;
    int numberOfPreviewItemsInPreviewController(plat::PreviewController* controller) override;
    QUrl previewItemAtIndex(plat::PreviewController* controller, int index) override;
    void downloadViewCompleted(DownloadView* view) override;

protected:
    void viewDidLoad() override;

private:
    bool userMode() const { return !userid_.isEmpty(); }
    void took(const QList<NetDiskItemModel>& list);
    void failed();
    void doneLoading();

    QString userid_;
    qint64 diskType_ = 0;
    QList<bool> downloaded_;
    NewestReply listAsked_; // the list's requests: only the newest answer is shown
};
