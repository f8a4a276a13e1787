#pragma once

#include "news/AppTableViewCell.h"
#include "news/MyAppTableViewCell.h"

#include "services/appItem.h"

#include "app/base/NewestReply.h"
#include "app/screens/SpeRefreshAndLoadViewController.h"

#include <QList>
#include <QPointer>

namespace plat {
class Button;
class ScrollView;
class View;
} // namespace plat

// The app centre, the "学习" tab: a banner, a strip of the recommended apps
// and a list of the other apps, each with its stars and an open or download
// button. A web app opens in the app's web page with the user's id and
// type; an installed native app is opened through its scheme with a launch
// token; another native app is fetched from its download address. Launches
// of web and native apps are counted. The list is asked for again whenever
// the tab appears, on a pull-down and when the app returns to the
// foreground; a failed request keeps what the tab showed.
//
// Make it with SpeRefreshAndLoadViewController::create<AppViewController>;
// it always has the pull-down.
class AppViewController : public SpeRefreshAndLoadViewController,
                          public plat::TableViewDataSource,
                          public plat::TableViewDelegate,
                          public MyAppTableViewCellTopViewTouchDelegate,
                          public AppTableViewCellDelegate {
    Q_OBJECT
public:
    AppViewController();
    ~AppViewController() override;

    void initWithStyle(plat::TableViewStyle style, bool isNeedPullDown, bool isNeedPullUpLoadMore,
                       bool isNeedBottobBar);

    // The ordinary apps and the recommended ones, in the order of the reply.
    QList<appItem> appDataArray;
    QList<appItem> recommendAppArray;
    // "暂无数据" over the whole screen while there is no app to show.
    QPointer<plat::View> noView;
    // The recommended strip under the banner (while there are such apps).
    QPointer<plat::ScrollView> topScrollView;

    void HttpRequest();
    void requestData(bool isRefresh) override;
    void headerRereshing();
    void enterForegroundAction();
    void onUpload();
    void showNoView(bool show);
    // A tap on a recommended tile (its tag is the app's place, from 1).
    void appBtnAction(plat::Button* sender);
    void downloadBtnTitle(const QString& title, const appItem& item) override;
    void AppHitWithAppItem(const appItem& item);
    void GetTokenAndjumpToApp(const appItem& item);
    void topViewTouched(const QVariantMap& dict) override;

    // A web app's address: `appurl` with the user's id and type added to
    // its query ("userid", "usertype"; a parent's id enciphered), or empty
    // for a user who is neither a teacher ("1") nor a parent ("3"). A
    // native app's download address is made the same way.
    static QString webAddress(const appItem& item);
    static QString downloadAddress(const appItem& item);

    // Table.
    int numberOfSectionsInTableView(plat::TableView* tableView) override;
    int numberOfRowsInSection(plat::TableView* tableView, int section) override;
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    qreal heightForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    qreal heightForHeaderInSection(plat::TableView* tableView, int section) override;
    qreal heightForFooterInSection(plat::TableView* tableView, int section) override;
    QWidget* viewForHeaderInSection(plat::TableView* tableView, int section) override;
    QWidget* viewForFooterInSection(plat::TableView* tableView, int section) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

private:
    void openWebApp(const appItem& item);
    void openDownload(const appItem& item);
    plat::ScrollView* makeRecommendStrip();
    void placeRecommendTiles(plat::ScrollView* strip);
    NewestReply listAsked_; // the list's requests: only the newest answer is shown
};
