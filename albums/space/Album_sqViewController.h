#pragma once

#include "AlbumClient_sq.h"
#include "SpaceGridScreen_sq.h"

#include <QList>

// The root of the space album stack: the class's albums as a grid of covers
// with names. A cover opens that album's photos (the album is handed on
// through the user defaults `aid` and `aidname`). It sits at the root of a
// navigation stack that another screen presents, and reloads when
// `AlbumSQLoggedOn` is posted.
class Album_sqViewController : public SpaceGridScreen_sq {
    Q_OBJECT
public:
    static inline const QString AlbumListChangedNotification = QStringLiteral("AlbumListChangedNotification");
    static inline const QString AlbumSQLoggedOn = QStringLiteral("AlbumSQLoggedOn");

    Album_sqViewController();
    ~Album_sqViewController() override;

    QList<AlbumInfo_sq> tablist;

    void getListData();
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
