#pragma once

#include "AlbumClient_sq.h"
#include "SpaceGridScreen_sq.h"

#include <QList>

// Picks the album an upload goes to: the class's albums as a grid; a tap
// keeps the album under the user defaults `aid` and `aidname` and closes.
class ChangeAlbum_sqViewController : public SpaceGridScreen_sq {
    Q_OBJECT
public:
    ChangeAlbum_sqViewController();
    ~ChangeAlbum_sqViewController() override;

    QList<AlbumInfo_sq> tablist;

    void getListData(int page);
    void gotoShowList(const QList<AlbumInfo_sq>& list);
    void backPage();
    void showMsg(const QString& text);

    qint64 numberOfCellsInGridView(YeltGridView* gridView) override;
    YeltGridViewCell* cellAtIndex(YeltGridView* gridView, qint64 index) override;
    void RefreshGrid() override;
    void didSelectCell(YeltGridView* gridView, YeltGridViewCell* cell, qint64 index) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void observeList();
};
