#pragma once

#include "AlbumBenchService.h"
#include "albums/AlbumsClassDetailViewController.h"
#include "albums/YeltGridViewDefaultCell.h"

#include "tests/support/AppTest.h"
#include "tests/support/HttpStandIn.h"

#include "app/screens/basenavigationViewController.h"

#include "platform/ui/RemoteImageView.h"
#include "platform/ui/Window.h"

#include <QJsonDocument>
#include <QVariantMap>

// The class album the grid benchmarks page through, and the grid screen
// opened on it, as a teacher sees it.
namespace albumbench {

constexpr int AlbumPage = 25; // photos a listing answers

inline QString thumbnailUrl(const testsupport::HttpStandIn& server, int pid)
{
    return server.baseUrl() + QString("t/%1.png").arg(pid);
}

// Newest first: pid `photos` down to 1, in pages answered in turn; each
// thumbnail answered after `thumbnailDelayMs`.
inline void serveAlbum(testsupport::HttpStandIn& server, int photos, int thumbnailDelayMs = 0)
{
    QList<testsupport::StandInReply> pages;
    for (int first = photos; first >= 1; first -= AlbumPage) {
        QVariantList list;
        for (int pid = first; pid > first - AlbumPage && pid >= 1; --pid) {
            list << QVariantMap{{"comment_count", 0},
                                {"uid", "4711"},
                                {"url_tiny", thumbnailUrl(server, pid)},
                                {"caption", QString("第%1张").arg(pid)},
                                {"aid", "7"},
                                {"time", "2024-05-01 08:00:00"},
                                {"source", "班级相册"},
                                {"url_head", ""},
                                {"url_large", server.baseUrl() + QString("p/%1.png").arg(pid)},
                                {"pid", QString::number(pid)},
                                {"username", "王老师"}};
        }
        pages << testsupport::StandInReply::json(
            QJsonDocument::fromVariant(QVariantMap{{"result", 1}, {"msglist", list}}).toJson(QJsonDocument::Compact));
    }
    pages << testsupport::StandInReply::json(R"({"result":1,"msglist":[]})");
    server.onCommand("getalbumsdetail", pages);
    for (int pid = 1; pid <= photos; ++pid)
        server.onPath(QString("/t/%1.png").arg(pid),
                      testsupport::StandInReply::text(png(pid, {120, 90}), "image/png").delayed(thumbnailDelayMs));
}

// The album's grid screen in a window of its own.
struct GridScreen {
    plat::Window window;
    AlbumsClassDetailViewController* screen = nullptr;

    plat::ScrollView* scroll() const { return screen->gridView->scrollView(); }

    // Opened on the album: true once its first page is listed.
    bool open(int waitMs)
    {
        window.makeKeyAndVisible();
        screen = new AlbumsClassDetailViewController();
        screen->aid = 7;
        screen->type = 1;
        screen->setTitle("春游");
        window.setRootViewController(new basenavigationViewController(screen));
        return testsupport::waitUntil([&] { return screen->arrayList.size() == AlbumPage; }, waitMs);
    }

    // Scrolls on to the end of the grid until all `photos` are listed.
    bool listAll(int photos, int waitMs)
    {
        while (screen->arrayList.size() < photos) {
            const qsizetype before = screen->arrayList.size();
            scroll()->setContentOffset(QPoint(0, scroll()->maximumContentOffset().y()));
            scroll()->drag(QPoint(0, -200), true);
            if (!testsupport::waitUntil([&] { return screen->arrayList.size() > before; }, waitMs))
                return false;
        }
        return true;
    }

    // Every cell in view shows its thumbnail.
    bool inViewShown() const
    {
        const QRect seen(scroll()->contentOffset(), scroll()->size());
        for (YeltGridViewCell* cell : screen->gridView->cells()) {
            if (!seen.intersects(cell->frame()))
                continue;
            auto* picture = static_cast<YeltGridViewDefaultCell*>(cell)->backgroundView();
            if (picture->isLoading() || picture->imageURL().isEmpty())
                return false;
        }
        return true;
    }
};

} // namespace albumbench
