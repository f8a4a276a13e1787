#pragma once

#include "services/AlbumRecords.h"

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <QPointer>
#include <QRect>

namespace plat {
class RemoteImageView;
class View;
} // namespace plat

// One class-album photo large with its comments listed below it; a tap on
// the photo zooms it to the screen's width over a black backdrop, and a tap
// there brings it back.
class PhotoBrowserViewController : public plat::ViewController, public plat::TableViewDataSource {
    Q_OBJECT
public:
    PhotoBrowserViewController();

    ClassAlbumsPhoto entity;
    plat::RemoteImageView* imageView = nullptr;
    plat::TableView* commentTableView = nullptr;
    QList<PhotoCommentModel> commentArray;
    QRect oldFrame;
    // The backdrop of the zoomed photo while it is up.
    QPointer<plat::View> zoomBackdrop;

    void refreshCommentData();
    void showImage(plat::RemoteImageView* view);
    void hideImage();
    void onBack();

    int numberOfRowsInSection(plat::TableView* tableView, int section) override;
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
};
