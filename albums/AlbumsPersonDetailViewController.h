#pragma once

#include "YeltGridView.h"

#include "services/AlbumRecords.h"

#include "app/base/NewestReply.h"

#include "platform/ui/ViewController.h"

#include <QList>

// The photos of one personal album in a three-column grid, always the first
// page of the signed photo list; a photo opens the photo screen.
class AlbumsPersonDetailViewController : public plat::ViewController,
                                         public YeltGridViewDataSource,
                                         public YeltGridViewDelegate {
    Q_OBJECT
public:
    AlbumsPersonDetailViewController();

    int aid = 0;
    QList<PersonAlbumsPhoto> arrayList;
    YeltGridView* gridView = nullptr;

    void getListDataWithPage(quint64 page);
    void onBack();
    void onPicture() {}

    qint64 numberOfCellsInGridView(YeltGridView* gridView) override;
    YeltGridViewCell* cellAtIndex(YeltGridView* gridView, qint64 index) override;
    void loadMoreForGrid() override;
    void RefreshGrid() override;
    bool canLoadMoreForGrid() override { return true; }
    void didSelectCell(YeltGridView* gridView, YeltGridViewCell* cell, qint64 index) override;

protected:
    void viewDidLoad() override;
    NewestReply listAsked_; // the list's requests: only the newest answer is shown
};
