#pragma once

#include "app/screens/BaseViewController.h"

#include "platform/ui/CollectionView.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class ServiceHttpClient;

namespace plat {
class LongPressGestureRecognizer;
}

// The content server's list of topics: `result`, `desc` and `msglist` are
// required, and each entry needs its integer `topic_id`.
struct NewsItem {
    int topic_id = 0;
    std::optional<QString> topic_title;
};
struct NewsTableModel {
    int result = 0;
    QString desc;
    QList<NewsItem> msglist;
    static std::optional<NewsTableModel> fromJSON(const QVariant& reply);
};

// "教育资讯", the news home: a grid of the topics the user subscribes to,
// then the add tile. A topic tile opens its article list, the add tile the
// topic chooser, and a long press offers to cancel that subscription. The
// tile list (add tile included) is kept per user in the defaults under
// "<imuser_id>subscribe_zixun", written at every change.
class ZXMainViewController : public BaseViewController,
                             public plat::CollectionViewDataSource,
                             public plat::CollectionViewDelegate {
    Q_OBJECT
public:
    ZXMainViewController();
    ~ZXMainViewController() override;

    // The eight topics ({topic_id, topic_title, image}) in table order.
    static QVariantList allTableList();
    // The five default subscriptions.
    static const QVariantList& allTileInfoes();
    // The defaults key of the signed-in user's tiles.
    static QString subscriptionKey();

    // Subscribes to a topic entry: false, and nothing changes, without a
    // `topic_id`.
    bool addTile(const QVariantMap& entry);
    bool checkState(int topicId) const;
    bool delTile() { return true; }
    void backPage();
    void tapWoDe();
    void backBtnClicked() override { backPage(); }

    // A long press on the tile at `position`: asks whether to cancel it.
    void handleLongPressTileGesture(plat::LongPressGestureRecognizer* recognizer);

    QVariantList tileInfoes() const { return tileInfoes_; }
    QSet<int> tileIDSet() const { return tileIDSet_; }
    plat::CollectionView* gridView() const { return gridView_; }
    std::optional<NewsTableModel> topicModel() const { return topicModel_; }

    // Grid.
    int numberOfItemsInSection(plat::CollectionView* collectionView, int section) override;
    plat::CollectionViewCell* cellForItemAtIndexPath(plat::CollectionView* collectionView,
                                                     const plat::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(plat::CollectionView* collectionView, const plat::IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void getDataList();
    void saveTiles();
    void removeTile(int position, int topicId);

    QVariantList tileInfoes_;
    QSet<int> tileIDSet_;
    bool tilesDidChange_ = false;
    std::optional<NewsTableModel> topicModel_;
    std::unique_ptr<ServiceHttpClient> topicClient_;
    QPointer<plat::CollectionView> gridView_;
};
