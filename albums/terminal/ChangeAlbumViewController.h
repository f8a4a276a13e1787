#pragma once

#include "AlbumClient.h"

#include "albums/YeltGridView.h"

#include "platform/ui/ViewController.h"

#include <QList>

namespace plat {
class PageControl;
}

// The albums of the user's class as a grid of covers with their names; a
// tap chooses the album the stack's screens then work on (stored under
// `aid` and `aidname`) and closes the chooser.
class ChangeAlbumViewController : public plat::ViewController,
                                  public YeltGridViewDataSource,
                                  public YeltGridViewDelegate {
    Q_OBJECT
public:
    static inline const QString AlbumListChangedNotification = QStringLiteral("AlbumListChangedNotification");

    ChangeAlbumViewController();
    ~ChangeAlbumViewController() override;

    YeltGridView* gridView = nullptr;
    plat::PageControl* pageControl = nullptr;
    QList<AlbumInfo> albumList;
    // One entry per album held (the album's id).
    QList<QString> dataSource;
    AlbumInfo album;
    int appendMode = 0;

    void getListData(const QString& msgid, const QString& pageSize);
    void gotoShowList(const QList<AlbumInfo>& albums);
    void LoadDataFinished();
    void reload();
    void backPage();

    qint64 numberOfCellsInGridView(YeltGridView* gridView) override;
    YeltGridViewCell* cellAtIndex(YeltGridView* gridView, qint64 index) override;
    void loadMoreForGrid() override {}
    void RefreshGrid() override {}
    bool canLoadMoreForGrid() override { return true; }
    void didSelectCell(YeltGridView* gridView, YeltGridViewCell* cell, qint64 index) override;
    void changedPageToIndex(YeltGridView* gridView, quint64 index) override;

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

private:
    void observeList();

    bool postingReply_ = false;
};
