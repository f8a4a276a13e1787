// Pictures a user scrolls past in an album's grid do not hold the one she
// stops at: a hundred costly photos of one uploader, each at an address of
// its own (as a sender may write a hundred), are asked as the user drags
// down the grid, and the ordinary thumbnail at its bottom, another
// uploader's or the same one's, is decoded next (it is shown now, its
// uploader has had no turn, and it is the cheapest of its uploader's): the
// processor spent until it shows pays for the decodes under way, not for
// the hundred.
#include "AlbumsTest.h"

#include "albums/YeltGridView.h"
#include "albums/YeltGridViewDefaultCell.h"
#include "platform/graphics/PictureDecoder.h"
#include "platform/net/ImageDownloader.h"
#include "platform/ui/RemoteImageView.h"
#include "platform/ui/ScrollView.h"
#include "tests/support/CostWatch.h"
#include "tests/support/PicturesOfSize.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <unistd.h>

using plat::ImageDownloader;

namespace {

constexpr int kCostly = 100;

class AlbumGridTurnsTest : public AlbumsTest {
protected:
    // Puts `bytes` in the downloader's disk cache under `url`, as the file
    // `linkTo` when given (one file for a hundred addresses).
    static bool cache(const QString& url, const QByteArray& bytes, const QString& linkTo = QString())
    {
        const QString path = ImageDownloader::shared().diskCachePath(QUrl(url));
        QDir().mkpath(QFileInfo(path).path());
        if (!linkTo.isEmpty())
            return ::link(QFile::encodeName(linkTo).constData(), QFile::encodeName(path).constData()) == 0;
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
};

} // namespace

TEST_F(AlbumGridTurnsTest, TheThumbnailAUserScrollsToComesBeforeAHundredCostlyPhotosScrolledPast)
{
    // Photos of 2.25 MP stored as PNG, some 2 MB each.
    const QByteArray costly = testsupport::photoOfSize(QSize(1500, 1500), "PNG", -1, 3);
    const QByteArray thumbnail = picture(QColor(40, 140, 200), QSize(120, 90));
    struct Case {
        const char* name;
        const char* uploader; // of the thumbnail; the hundred are 4711's
    };
    const Case cases[] = {{"another uploader's thumbnail", "4800"}, {"the same uploader's thumbnail", "4711"}};
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        ImageDownloader::shared().clearMemory();
        // Newest first: the hundred, each from a port of its own (nothing
        // listens there: they are on disk), then the thumbnail at the end.
        QVariantList photos;
        QString first;
        for (int pid = kCostly + 1; pid >= 2; --pid) {
            QVariantMap entry = photoEntry(pid, QString(), "4711");
            const QString url = QStringLiteral("http://127.0.0.1:%1/r%2/t/%3.png").arg(40000 + pid).arg(round).arg(pid);
            entry["url_tiny"] = url;
            ASSERT_TRUE(cache(url, costly, first));
            if (first.isEmpty())
                first = ImageDownloader::shared().diskCachePath(QUrl(url));
            photos << entry;
        }
        QVariantMap last = photoEntry(1, QString(), QString::fromLatin1(c.uploader));
        const QString thumbnailUrl = server.baseUrl() + QStringLiteral("r%1/t/1.png").arg(round);
        last["url_tiny"] = thumbnailUrl;
        ASSERT_TRUE(cache(thumbnailUrl, thumbnail));
        photos << last;
        server.onCommand("getalbumsdetail",
                         testsupport::StandInReply::json(json(QVariantMap{{"result", 1}, {"msglist", photos}})));

        AlbumsClassDetailViewController* grid = showSpringOutingGrid(1);
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return grid->gridView->numberOfCells() == kCostly + 1 && !grid->gridView->cells().isEmpty(); }));

        // What one costly photo costs to decode at a cell's size, warm.
        const QSize cellSize = grid->gridView->cells().constFirst()->size();
        ASSERT_FALSE(plat::PictureDecoder::decodeFile(first, {cellSize}).isNull());
        testsupport::CostWatch one;
        ASSERT_FALSE(plat::PictureDecoder::decodeFile(first, {cellSize}).isNull());
        one.stop();

        // The user drags down the grid to its end; each stop asks for the
        // photos near it, and lets go of those scrolled far past.
        plat::ScrollView* scroll = grid->gridView->scrollView();
        int drags = 0;
        while (scroll->contentOffset().y() < scroll->contentSize().height() - scroll->height() && drags < 200) {
            ASSERT_TRUE(scroll->drag(QPoint(0, -300)));
            ++drags;
        }
        YeltGridViewDefaultCell* bottom = nullptr;
        for (YeltGridViewCell* cell : grid->gridView->cells())
            if (cell->index() == kCostly)
                bottom = qobject_cast<YeltGridViewDefaultCell*>(cell);
        ASSERT_NE(bottom, nullptr) << "the grid's last cell is not in view";
        plat::RemoteImageView* shown = bottom->backgroundView();
        testsupport::CostWatch until;
        ASSERT_TRUE(testsupport::waitUntil([&] { return !shown->isLoading(); }, 300000));
        until.stop();
        EXPECT_EQ(shown->imageURL(), QUrl(thumbnailUrl));
        EXPECT_EQ(shown->image().toImage().pixelColor(2, 2), QColor(40, 140, 200));
        std::printf("%s: %d drags; %lld ms of processor until it showed, one costly photo %lld ms\n", c.name, drags,
                    until.cpuMs(), one.cpuMs());
        // The decodes under way on the decoder's threads (at most six), each
        // at most a few costly photos' worth under load, and a little for
        // the screen.
        EXPECT_LE(until.cpuMs(), 12 * std::max<qint64>(one.cpuMs(), 20) + 300)
            << "the thumbnail waited behind the photos scrolled past";
        EXPECT_TRUE(savePicture(QStringLiteral("albums_grid_scrolled_to_its_end_%1").arg(round)));
    }
}
