#pragma once

#include "netdisk/DownloadView.h"

#include "services/CommunityClient.h"
#include "services/appYunItem.h"

#include "app/base/NewestReply.h"

#include "platform/ui/PreviewController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <QHash>
#include <QList>
#include <QPointer>

namespace plat {
class ActivityIndicatorView;
class Button;
} // namespace plat

// "我的网盘": the signed-in user's own net-disk files. A row shows the
// file-type icon, the description, the upload time with the size, and the
// marks "已分享" and "已下载"; a tap opens a downloaded file in the preview,
// or asks "是否确认下载该文件" and downloads it with the download panel. The
// bar's right button opens the upload screen. The list is asked for again
// every time the screen is about to appear; the rows shown stay until a new
// list replaces them. When the list cannot be had the screen says so, in a
// notice that stays under the rows until a list arrives, and shows the last
// list it got (on this visit or an earlier one) with the files already in
// the download folder, which open as ever. While a list of the chosen kind
// is awaited a spinner turns over the list (it takes no touch); an answer
// for a kind the user has left meanwhile is dropped, and on a switch the
// rows of the kind left go at once (the chosen kind's last list, if any,
// shows until its answer), so a row is always of the chosen kind.
//
// The shared cloud disk (appYunPanViewController) is its twin and changes
// what differs through the protected hooks.
class MyNetDiskViewController : public plat::ViewController,
                                public plat::TableViewDataSource,
                                public plat::TableViewDelegate,
                                public plat::PreviewControllerDataSource,
                                public DownloadViewDelegate {
    Q_OBJECT
public:
    MyNetDiskViewController();
    ~MyNetDiskViewController() override;

    QList<appYunItem> appYunDataArray;
    plat::TableView* showListTableView = nullptr;
    plat::Button* nowButton = nullptr;
    plat::Button* lastButton = nullptr;
    // Turns while a list of the chosen user type is awaited.
    plat::ActivityIndicatorView* loadingIndicator = nullptr;
    QString refreshtype;
    int currentFileIndex = 0;
    QPointer<plat::PreviewController> previewController;

    // Whether the row's file was on the phone when the list arrived.
    bool isDownloaded(int row) const { return row >= 0 && row < downloaded_.size() && downloaded_[row]; }

    void HttpRequest();
    void onBack();
    void onUpload();
    // The user-type buttons "老师" ("1") and "家长" ("3").
    void CreatlastMunthButton();
    void nowButtonClick();
    void lastButtonClick();
    // A row's tap: the preview, or the download question.
    void didSelectRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;

    // Table
    int numberOfRowsInSection(plat::TableView* tableView, int section) override;
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    qreal heightForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    qreal heightForFooterInSection(plat::TableView* tableView, int section) override;

    // Preview
    int numberOfPreviewItemsInPreviewController(plat::PreviewController* controller) override;
    QUrl previewItemAtIndex(plat::PreviewController* controller, int index) override;

    void downloadViewCompleted(DownloadView* view) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // What the twin changes.
    virtual QString screenTitle() const { return QStringLiteral("我的网盘"); }
    // Asks for the list of `userType` (refreshtype when asked).
    virtual void requestList(const QString& userType, CommunityClient::NetDiskCompletion completion);
    virtual void makeTable();
    virtual int rowHeight() const { return 60; }
    virtual qreal footerHeight() const { return 0.1; }
    virtual void fillRow(class AppYunTableViewCell* cell, const appYunItem& item, bool downloaded) const;
    void takeList(const QList<appYunItem>& list);
    // The list area, where the spinner turns.
    virtual QRect listArea();
    void listArrived(const QList<appYunItem>& list);
    void listFailed();
    void chooseUserType(bool teachers);

private:
    // Which list the screen shows, for the signed-in user.
    QString arrivedListKey() const;
    void openPreview(int row);
    void askToDownload(int row);
    void answered(const QString& userType, quint64 ticket, const std::optional<QList<appYunItem>>& list);
    // Lists `userType` ("1" or "3") from now on and asks for its list.
    void switchUserType(const QString& userType);
    void showLoading();

    QList<bool> downloaded_;
    // Requests under way, per user type.
    QHash<QString, int> awaited_;
    NewestReply listAsked_; // the list's requests: only the newest answer is shown
};
