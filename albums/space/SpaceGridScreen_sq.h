#pragma once

#include "AlbumClient_sq.h"

#include "albums/YeltGridView.h"
#include "albums/YeltGridViewDefaultCell.h"

#include "app/base/NewestReply.h"

#include "platform/ui/ViewController.h"

#include <functional>

namespace plat {
class PageControl;
}

// What the grid screens of the space stack (albums, photos, the album
// chooser) share: a grid of three columns above a page control, the
// `upload` flag that keeps a second pull-down from starting while one is in
// flight, and the end of a load that lets the grid ask again.
class SpaceGridScreen_sq : public plat::ViewController, public YeltGridViewDataSource, public YeltGridViewDelegate {
    Q_OBJECT
public:
    static constexpr int PageControlHeight = 20;

    YeltGridView* gridView = nullptr;
    plat::PageControl* pageControl = nullptr;
    // A request started from the grid is in flight.
    bool upload = false;

    void setupPageControl();
    void reload();
    // The grid shows the screen's list anew and may ask for a refresh or
    // more again.
    void LoadDataFinished();

    void loadMoreForGrid() override {}
    bool canLoadMoreForGrid() override { return true; }
    void changedPageToIndex(YeltGridView* gridView, quint64 index) override;

protected:
    // Makes the grid and the page control under it.
    void buildGrid();
    void viewDidLayoutSubviews() override;
    // The album grids (the root and the chooser) ask for page `page` of the
    // class's albums; an accepted list is posted as `listChanged` for every
    // album grid to show.
    void requestAlbums(int page, const QString& listChanged);
    // Until the observer is removed, album lists posted as `listChanged` go
    // to `show` (other stacks post their own records under the same name).
    void observeAlbums(const QString& listChanged, std::function<void(const QList<AlbumInfo_sq>&)> show);
    // Keeps `album` as the one the next screens work on (the user defaults
    // `aid` and `aidname`).
    static void chooseAlbum(const AlbumInfo_sq& album);
    // A list reply came: the waiting panel goes and `upload` ends; a refused
    // one (result not "1") shows the service's reason and ends the grid's
    // load. Whether the reply was accepted.
    bool listReplyAccepted(const QString& result, const QString& desc);
    // A list request failed: the waiting panel goes, "通讯失败" shows and the
    // grid may ask again.
    void listRequestFailed();
    // A cell showing the picture at `url` (the placeholder until it came,
    // when `placeholder`) over `text`.
    static YeltGridViewDefaultCell* pictureCell(const QString& url, const QString& text, bool placeholder = true);
    NewestReply listAsked_; // the list's requests: only the newest answer is shown
};
