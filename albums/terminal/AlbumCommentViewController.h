#pragma once

#include "AlbumClient.h"

#include "app/base/NewestReply.h"
#include "app/screens/PullRefreshTableViewController.h"

#include <QList>

// The comments of one album photo, 20 a page in the order the service sends
// them: the last row "点击加载更多" loads the next page, pulling the table
// down reloads the first. Each comment is a FamilySchoolCell; the rows carry
// no report (a row here cannot say which comment it would report).
class AlbumCommentViewController : public PullRefreshTableViewController {
    Q_OBJECT
public:
    static inline const QString AlbumCommentListDataChangedNotification =
        QStringLiteral("AlbumCommentListDataChangedNotification");
    static inline const QString ShowNotifition = QStringLiteral("ShowNotifition");
    static inline const QString PageSize = QStringLiteral("20");

    // The photo's album and id (the stored `aid` and `pid` when not given).
    explicit AlbumCommentViewController(const QString& aid = QString(), const QString& pid = QString());
    ~AlbumCommentViewController() override;

    QString aid() const { return aid_; }
    QString pid() const { return pid_; }
    QList<AlbumCommentInfo> commentList() const { return commentList_; }
    bool isLoadingMore() const { return loadMore_; }

    void getListData(const QString& msgid, const QString& pageSize);
    void gotoShowList(const QList<AlbumCommentInfo>& comments);
    void refresh() override;
    void loadMore();
    void backPage();
    void newSMS() {}

    int numberOfRowsInSection(plat::TableView* tableView, int section) override;
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    qreal heightForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void observeList();
    void showMsg(const QString& text);

    QString aid_, pid_;
    QList<AlbumCommentInfo> commentList_;
    // Set while the next reply is to be appended; this screen's own.
    bool loadMore_ = false;
    // Set while this screen posts its own reply, so that it takes only its
    // own lists from the notification other screens post too.
    bool postingReply_ = false;
    NewestReply listAsked_; // the list's requests: only the newest answer is shown
};
