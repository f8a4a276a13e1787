#pragma once

#include "news/FALoadMoreTableViewFooter.h"
#include "news/ZXItem.h"

#include "app/screens/BaseViewController.h"

#include "platform/net/HttpTask.h"
#include "platform/ui/Button.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/TableAlertView.h"
#include "platform/ui/TableView.h"

#include <QList>
#include <QPointer>
#include <QVariantMap>

#include <memory>
#include <optional>

// The articles of one news topic, 25 a page, in the server's order: pulled
// down it starts again at the first page, scrolled near the bottom it asks
// for the next one. The first page goes through the content client's disk
// cache, one copy per topic and chosen city, so a topic read before shows
// offline. The city is chosen on the bar and kept for the whole phone under
// "zx_city"; it selects only the cached copy, the request carries no city.
//
// A refresh that fails keeps the list shown; a page shorter than 25 ends the
// paging, so an exhausted topic is not asked again on every scroll.
class ZXListViewController : public BaseViewController,
                             public plat::TableViewDataSource,
                             public plat::TableViewDelegate,
                             public plat::RefreshComponentDelegate,
                             public plat::TableAlertViewDelegate {
    Q_OBJECT
public:
    static constexpr int PageSize = 25;

    ZXListViewController();
    ~ZXListViewController() override;

    std::optional<int> cid() const { return cid_; }
    void setCid(int cid) { cid_ = cid; }

    // The seventeen cities ({ID, Name}), 全省 first.
    static QList<QVariantMap> cityTable();
    QVariantMap selectedCity() const { return selectedCity_; }

    void reloadData();
    void loadMore();
    bool needLoadMore() const;
    bool mayLoadMore() const;
    void tapCityButton();
    void tapBackButton();
    void onBack() { tapBackButton(); }

    // What the screen shows, for its tests.
    std::optional<QList<ZXItem>> articles() const { return dataArray_; }
    int currentPage() const { return currentPage_; }
    bool isLoading() const { return currentRO_ != nullptr; }
    plat::TableView* tableView() const { return tableView_; }
    plat::Button* cityButton() const { return cityButton_; }
    FALoadMoreTableViewFooter* footer() const { return footer_; }
    plat::RefreshHeader* refreshHeader() const { return refreshHeader_; }

    // Table.
    int numberOfRowsInSection(plat::TableView* tableView, int section) override;
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    qreal heightForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    void scrollViewDidScroll(plat::ScrollView* scrollView) override;
    void refreshViewBeginRefreshing(plat::RefreshComponent* refreshView) override;
    // City chooser.
    void didSelectRowAtIndexPath(plat::TableAlertView* alert, const plat::IndexPath& indexPath) override;
    void backBtnClicked() override { tapBackButton(); }

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

private:
    class CityRows;
    void finishedRefresh(const QVariant& reply);
    void stopRequest();
    QString cacheKey() const;

    std::optional<int> cid_;
    std::optional<QList<ZXItem>> dataArray_;
    int currentPage_ = 0;
    plat::HttpTaskPtr currentRO_;
    QList<QVariantMap> cities_;
    QVariantMap selectedCity_;
    // The chosen entry's row in cities_; -1 for a city restored from the
    // defaults, which is another entry than any row until one is chosen.
    int selectedRow_ = -1;

    QPointer<plat::TableView> tableView_;
    QPointer<plat::Button> cityButton_;
    QPointer<FALoadMoreTableViewFooter> footer_;
    QPointer<plat::RefreshHeader> refreshHeader_;
    std::unique_ptr<CityRows> cityRows_;
};
