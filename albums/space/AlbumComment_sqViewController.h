#pragma once

#include "AlbumClient_sq.h"

#include "albums/terminal/FamilySchoolCell.h"

#include "app/base/NewestReply.h"
#include "app/screens/PullRefreshTableViewController.h"

#include <QList>
#include <QPointer>

namespace plat {
class ActivityIndicatorView;
}

// The comments of the photo kept under the user default `pid`, with
// pull-down refresh, a load-more row (each further page follows the last
// comment shown) and a report button on every comment.
class AlbumComment_sqViewController : public PullRefreshTableViewController, public FamilySchoolCellDelegate {
    Q_OBJECT
public:
    static inline const QString AlbumCommentListDataChangedNotification =
        QStringLiteral("AlbumCommentListDataChangedNotification");

    AlbumComment_sqViewController();
    ~AlbumComment_sqViewController() override;

    QList<AlbumCommentInfo_sq> tablist;
    int AlbumCommentViewtype = 0; // 0: the next list replaces, 1: it is appended
    bool b_more = true;
    int list_page = 1;
    QPointer<plat::ActivityIndicatorView> loadMoreIndicator_;

    void refresh() override;
    void triggerLoadMore() override;
    void getListData(int page, qint64 msgId);
    void gotoShowList(const QList<AlbumCommentInfo_sq>& list);
    void backPage();
    void showMsg(const QString& text);

    int numberOfSectionsInTableView(plat::TableView* tableView) override { return 1; }
    int numberOfRowsInSection(plat::TableView* tableView, int section) override;
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    qreal heightForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;

    QString OnCommentId(int commentId) override;
    void OnReportRet(bool accepted) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void observeList();
    void loadMore();
    FamilySchoolCell* commentRow(int row);
    NewestReply listAsked_; // the list's requests: only the newest answer is shown
};
