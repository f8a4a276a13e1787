#pragma once

#include "services/AlbumRecords.h"

#include "platform/ui/RefreshComponent.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <QPointer>

namespace plat {
class RefreshHeader;
}

// The albums of the signed-in user's class (type 0), or the user's own
// albums (type 1), with pull-to-refresh; an album opens its photo grid.
class AlbumsClassViewController : public plat::ViewController,
                                  public plat::TableViewDataSource,
                                  public plat::TableViewDelegate,
                                  public plat::RefreshComponentDelegate {
    Q_OBJECT
public:
    AlbumsClassViewController();

    quint64 type = 0;

    plat::TableView* tableView = nullptr;
    plat::RefreshHeader* refreshHeaderView = nullptr;
    bool reloading = false;
    QList<ClassPhotoGetAlbumsModel> arrayList;
    quint64 currentClassId = 0;

    void viewDidLoad() override;
    void getListDataWithClass(quint64 classId, quint64 page);

    int numberOfRowsInSection(plat::TableView* tableView, int section) override;
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    qreal heightForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    void refreshViewBeginRefreshing(plat::RefreshComponent* refreshView) override;
};
