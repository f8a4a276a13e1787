// A chat of picture rows is laid out without the main thread opening a
// thumbnail: a received thumbnail is the sender's bytes (a pipe, a JPEG
// whose frame never comes after a quarter of a gigabyte, one that declares
// a huge picture), so its size is read on the decoder's threads while the
// row waits in a room of 100 x 100. When the sizes arrive the rows are laid
// out again, and a chat at its newest message stays there.
#include "tests/chat/ChatScreenTestSupport.h"
#include "tests/chat/MainThreadOpens.h"

#include "chat/ExpanedImageView.h"
#include "imkit/util/SorelUtil.h"
#include "platform/graphics/PictureSizes.h"
#include "platform/ui/Image.h"
#include "tests/support/CostWatch.h"
#include "tests/support/HostileJpegs.h"
#include "tests/support/WindowClicks.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>

#include <cstdio>

#include <sys/stat.h>

#include <gtest/gtest.h>

using testsupport::waitUntil;

namespace {

class PictureRoomsTest : public ChatScreenTest {
protected:
    static QString uploads() { return plat::AppFolders::documents() + QStringLiteral("/upload"); }

    // A picture from the teacher whose thumbnail is Documents/upload/<name>,
    // stored as the kit stores a received one.
    void storePicture(const QString& name)
    {
        const int id = ++stored;
        ADTChatMessage message = row(id, ADTChatMessage::kContentPicture, 0, name,
                                     QStringLiteral("2016-05-04 09:%1:00").arg(id, 2, 10, QChar('0')));
        message.m_strMediaPath = name;
        store(message);
    }

    static void writeFile(const QString& name, const QByteArray& bytes, qint64 length = 0)
    {
        QDir().mkpath(uploads());
        QFile file(uploads() + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        if (length > 0) {
            ASSERT_TRUE(file.resize(length)); // sparse: no disk taken
        }
    }

    // The picture cells in view, by section.
    static QMap<int, ChatPictureTableViewCell*> picturesInView(ChatMainView* view)
    {
        QMap<int, ChatPictureTableViewCell*> cells;
        for (const plat::IndexPath& path : view->m_table->indexPathsForVisibleRows())
            if (auto* cell = cellAt<ChatPictureTableViewCell>(view, path.section))
                cells.insert(path.section, cell);
        return cells;
    }

    static bool atNewestMessage(ChatMainView* view)
    {
        const int last = int(view->m_arrMsg().size()) - 1;
        const QRect newest = view->m_table->rectForRowAtIndexPath({last, 0});
        const int offset = view->m_table->contentOffset().y();
        return offset == view->m_table->maximumContentOffset().y()
               && newest.bottom() < offset + view->m_table->height();
    }

    int stored = 0;
};

} // namespace

TEST_F(PictureRoomsTest, PictureRowsAreLaidOutWithoutTheMainThreadOpeningAThumbnail)
{
    // Honest thumbnails of several shapes, pipes that no writer opens, JPEGs
    // whose frame never comes after 256 MB of padding, and JPEGs that
    // declare a huge picture.
    QMap<QString, QSize> honest;
    const QList<QSize> shapes{{300, 150}, {80, 60}, {120, 90}, {90, 400}, {200, 200}, {64, 48}, {320, 240}};
    for (int i = 0; i < shapes.size(); ++i) {
        const QString name = QStringLiteral("honest%1.%2").arg(i).arg(i % 2 ? "png" : "jpg");
        thumbnail(name, shapes[i], QColor(40 + 20 * i, 140, 200));
        honest.insert(name, ChatPictureTableViewCell::fittedSize(shapes[i]));
    }
    QStringList pipes;
    for (int i = 0; i < 3; ++i) {
        pipes << QStringLiteral("pipe%1.jpg").arg(i);
        ASSERT_EQ(::mkfifo(QFile::encodeName(uploads() + "/" + pipes.last()).constData(), 0600), 0);
    }
    QStringList refused = pipes;
    for (int i = 0; i < 2; ++i) {
        refused << QStringLiteral("padded%1.jpg").arg(i);
        // An empty comment, then zeros the JPEG library reads through
        // looking for the next marker: most of a second of processor.
        writeFile(refused.last(), QByteArray("\xFF\xD8\xFF\xFE\x00\x02", 6), 256LL * 1024 * 1024);
    }
    for (const testsupport::HostileJpeg& jpeg : testsupport::hostileJpegs()) {
        refused << QStringLiteral("hostile-") + jpeg.name;
        writeFile(refused.last(), jpeg.bytes);
    }
    // The honest ones among the others, the newest last.
    QStringList names = refused;
    int at = 0;
    for (const QString& name : honest.keys()) {
        at = std::min<int>(at + 3, int(names.size()));
        names.insert(at, name);
    }
    names << honest.firstKey();
    ASSERT_LE(names.size(), ChatMainView::kPageSize);
    for (const QString& name : names)
        storePicture(name);

    mainthreadopens::watch(uploads());
    ChatMainViewController* screen = push(opening(QStringLiteral("1023_7")));
    ChatMainView* view = screen->m_mainView();
    ASSERT_EQ(view->m_arrMsg().size(), names.size());
    // Past the screen's first build (its fonts, its bubbles).
    testsupport::CostWatch cost;

    // The user scrolls from the newest message to the oldest and back; each
    // row, once its size is known, has its room and shows its picture or
    // the failure picture.
    const qint64 failure = plat::Image::named(QStringLiteral("app_fail_image")).cacheKey();
    QSet<int> seen;
    const auto settleRowsInView = [&] {
        return waitUntil(
            [&] {
                const auto cells = picturesInView(view);
                for (auto it = cells.begin(); it != cells.end(); ++it) {
                    const QString name = names[it.key()];
                    ChatPictureTableViewCell* cell = it.value();
                    if (honest.contains(name)) {
                        if (cell->m_imageView->size() != honest[name] || cell->m_imageView->isLoading()
                            || cell->m_imageView->image().cacheKey() == failure)
                            return false;
                    } else if (cell->m_imageView->image().cacheKey() != failure) {
                        return false;
                    }
                    seen.insert(it.key());
                }
                return true;
            },
            60000);
    };
    ASSERT_TRUE(settleRowsInView());
    cost.setAside([&] { window->grab().save(testsupport::screenshotFolder() + "/chat_picture_rooms_newest.png"); });
    EXPECT_TRUE(atNewestMessage(view));
    // The finger moves slowly enough not to fling, so every row passes
    // through view; each move is its own event, as the display sends it.
    const auto dragBy = [&](int dy) {
        return testsupport::dragThroughWindow(view->m_table, view->m_table->rect().center(), QPoint(0, dy), 10, 120);
    };
    while (view->m_table->contentOffset().y() > 0) {
        ASSERT_TRUE(dragBy(300));
        ASSERT_TRUE(settleRowsInView());
    }
    while (view->m_table->contentOffset().y() < view->m_table->maximumContentOffset().y()) {
        ASSERT_TRUE(dragBy(-300));
        ASSERT_TRUE(settleRowsInView());
    }
    cost.stop();
    std::printf("cost: %s\n", qPrintable(cost.summary()));
    EXPECT_EQ(seen.size(), names.size()) << "every row was in view";
    EXPECT_EQ(mainthreadopens::opened().join(' ').toStdString(), "") << "no thumbnail opened on the main thread";
    EXPECT_LE(cost.longestStallMs(), testsupport::cpuAllowanceMs(50));
    window->grab().save(testsupport::screenshotFolder() + "/chat_picture_rooms_scrolled.png");
}

TEST_F(PictureRoomsTest, RowsGetTheirRoomWhenTheSizeArrivesAndTheChatStaysAtItsNewestMessage)
{
    for (int i = 0; i < 12; ++i) {
        const QString name = QStringLiteral("wide%1.jpg").arg(i);
        thumbnail(name, QSize(300, 90), QColor(40 + 15 * i, 120, 210));
        storePicture(name);
    }

    // The moment the first size arrives, before the rows are laid out again.
    QList<QSize> waiting;
    bool wasAtNewest = false;
    QMetaObject::Connection first =
        QObject::connect(&plat::PictureSizes::shared(), &plat::PictureSizes::storedSizeKnown, [&] {
            QObject::disconnect(first);
            auto* chat = qobject_cast<ChatMainViewController*>(nav->topViewController());
            if (!chat)
                return;
            for (ChatPictureTableViewCell* cell : picturesInView(chat->m_mainView()))
                waiting << cell->m_imageView->size();
            wasAtNewest = atNewestMessage(chat->m_mainView());
            window->grab().save(testsupport::screenshotFolder() + "/chat_picture_rooms_waiting.png");
        });
    ChatMainViewController* screen = push(opening(QStringLiteral("1023_7")));
    ChatMainView* view = screen->m_mainView();
    ASSERT_TRUE(waitForPictureRooms(view));
    QObject::disconnect(first);

    ASSERT_FALSE(waiting.isEmpty());
    EXPECT_EQ(waiting, QList<QSize>(waiting.size(), QSize(100, 100))) << "a room of 100 x 100 while waiting";
    EXPECT_TRUE(wasAtNewest);
    const auto cells = picturesInView(view);
    ASSERT_FALSE(cells.isEmpty());
    for (ChatPictureTableViewCell* cell : cells)
        EXPECT_EQ(cell->m_imageView->size(), QSize(100, 30)) << "300 x 90 fitted";
    EXPECT_EQ(view->hightOfCell(11), 30 + 33);
    EXPECT_TRUE(cells.contains(11)) << "the newest message stays in view";
    EXPECT_TRUE(atNewestMessage(view));
    ASSERT_TRUE(waitUntil([&] {
        for (ChatPictureTableViewCell* cell : picturesInView(view))
            if (cell->m_imageView->isLoading())
                return false;
        return true;
    }));
    window->grab().save(testsupport::screenshotFolder() + "/chat_picture_rooms_known.png");
}

// A 5000 x 7 picture (red, green and blue thirds) reaches the receiver as
// the thumbnail the sender's kit makes of it, 320 x 1: its row shows the
// three colours in a room a finger can find, and a tap opens the picture.
TEST_F(PictureRoomsTest, AThinPictureShowsItsColoursAndOpensOnATap)
{
    const QColor thirds[3] = {QColor(220, 30, 30), QColor(30, 200, 30), QColor(30, 30, 220)};
    QImage strip(5000, 7, QImage::Format_RGB32);
    QPainter painter(&strip);
    for (int i = 0; i < 3; ++i)
        painter.fillRect(QRect(i * 5000 / 3, 0, 5000 / 3 + 1, 7), thirds[i]);
    painter.end();
    const std::optional<PhotoInfo> made = SorelUtil::scaleAndSaveImage(strip, QSizeF(320, 320));
    ASSERT_TRUE(made.has_value());
    ASSERT_EQ(QSize(int(made->width), int(made->height)), QSize(320, 1));
    ADTChatMessage received = row(1, ADTChatMessage::kContentPicture, 0, made->filename, "2016-05-04 10:05:00");
    received.m_strMediaPath = "http://127.0.0.1:9/upload/strip.jpg";
    ASSERT_EQ(ChatPictureTableViewCell::thumbnailPathOf(received), made->localPath);
    store(received);

    ChatMainViewController* screen = push(opening(QStringLiteral("1023_7")));
    ChatMainView* view = screen->m_mainView();
    ASSERT_TRUE(waitForPictureRooms(view));
    ChatPictureTableViewCell* cell = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        cell = picturesInView(view).value(0);
        return cell && !cell->m_imageView->isLoading() && cell->m_imageView->image().width() > 1;
    }));
    ASSERT_TRUE(testsupport::drainMainQueue());
    const QRect room(cell->m_imageView->mapTo(window.get(), QPoint(0, 0)), cell->m_imageView->size());
    EXPECT_GE(room.height(), 20) << "a room a finger can find";
    const QImage shot = window->grab().toImage();
    shot.save(testsupport::screenshotFolder() + "/chat_thin_picture.png");
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The middle of each third, halfway down the room.
        const QPoint at(room.x() + room.width() * (2 * i + 1) / 6, room.center().y());
        const QColor seen = shot.pixelColor(at * shot.devicePixelRatio());
        EXPECT_LE(std::abs(seen.red() - thirds[i].red()) + std::abs(seen.green() - thirds[i].green())
                      + std::abs(seen.blue() - thirds[i].blue()),
                  60)
            << seen.name().toStdString();
    }

    ASSERT_TRUE(testsupport::clickThroughWindow(cell->m_imageView, cell->m_imageView->rect().center()));
    ExpanedImageView* opened = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        opened = window->findChild<ExpanedImageView*>();
        return opened && opened->isVisible();
    }));
}

namespace {

// Bands across a picture, top to bottom: red a quarter, green a half,
// blue a quarter.
const QColor kBands[3] = {QColor(220, 30, 30), QColor(30, 200, 30), QColor(30, 30, 220)};

QImage bandedPicture(QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.fillRect(QRect(0, 0, size.width(), size.height() / 4), kBands[0]);
    painter.fillRect(QRect(0, size.height() / 4, size.width(), size.height() - size.height() / 2), kBands[1]);
    painter.fillRect(QRect(0, size.height() - size.height() / 4, size.width(), size.height() / 4), kBands[2]);
    return picture;
}

bool near(const QColor& seen, const QColor& colour)
{
    return std::abs(seen.red() - colour.red()) + std::abs(seen.green() - colour.green())
               + std::abs(seen.blue() - colour.blue())
           <= 60;
}

bool ofTheBands(const QColor& seen)
{
    return near(seen, kBands[0]) || near(seen, kBands[1]) || near(seen, kBands[2]);
}

// A strip of red, green and blue thirds, one pixel high.
QImage stripOfThirds(int width)
{
    QImage strip(width, 1, QImage::Format_RGB32);
    QPainter painter(&strip);
    for (int i = 0; i < 3; ++i)
        painter.fillRect(QRect(i * width / 3, 0, width / 3 + 1, 1), kBands[i]);
    return strip;
}

} // namespace

// Panoramas of 3:1 and 8:1, received and one's own, are drawn in their
// rows at their own shape: the 8:1 one, whose fitted height (12.5) is
// under the 20 points of its room, with a margin above and below, never
// stretched to fill it. Checked on the grabbed window: the drawn picture's
// width over its height, and each band at its share.
TEST_F(PictureRoomsTest, PanoramasAreDrawnInTheirOwnShape)
{
    const struct {
        QSize size;
        int own;
    } cases[] = {{{300, 100}, 0}, {{800, 100}, 0}, {{800, 100}, 1}};
    for (const auto& c : cases) {
        const QString name = QStringLiteral("panorama-%1-%2.png").arg(c.size.width()).arg(c.own);
        QDir().mkpath(uploads());
        ASSERT_TRUE(bandedPicture(c.size).save(uploads() + "/" + name));
        const int id = ++stored;
        ADTChatMessage message = row(id, ADTChatMessage::kContentPicture, c.own, name,
                                     QStringLiteral("2016-05-04 09:%1:00").arg(id * 5, 2, 10, QChar('0')));
        message.m_strMediaPath = name;
        store(message);
    }
    ChatMainViewController* screen = push(opening(QStringLiteral("1023_7")));
    ChatMainView* view = screen->m_mainView();
    ASSERT_TRUE(waitForPictureRooms(view));
    for (int section = 0; section < 3; ++section) {
        SCOPED_TRACE(section);
        const double shape = double(cases[section].size.width()) / cases[section].size.height();
        view->m_table->scrollToRowAtIndexPath({section, 0}, plat::TableViewScrollPosition::Middle, false);
        ChatPictureTableViewCell* cell = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            cell = picturesInView(view).value(section);
            return cell && !cell->m_imageView->isLoading() && cell->m_imageView->image().width() > 1;
        }));
        ASSERT_TRUE(testsupport::drainMainQueue());
        const QRect room(cell->m_imageView->mapTo(window.get(), QPoint(0, 0)), cell->m_imageView->size());
        const QImage shot = window->grab().toImage();
        shot.save(testsupport::screenshotFolder() + QStringLiteral("/chat_panorama_%1.png").arg(section));
        const qreal ratio = shot.devicePixelRatio();
        const auto seen = [&](int x, int y) { return shot.pixelColor(QPoint(x, y) * ratio); };
        // Down the middle of the room: the rows of the picture, band by band.
        int bandRows[3] = {};
        int top = -1;
        int bottom = -1;
        for (int y = room.top(); y <= room.bottom(); ++y)
            for (int band = 0; band < 3; ++band)
                if (near(seen(room.center().x(), y), kBands[band])) {
                    ++bandRows[band];
                    top = top < 0 ? y : top;
                    bottom = y;
                }
        const int height = bottom - top + 1;
        ASSERT_GT(height, 0);
        // Across the green band: the picture's width.
        const int middle = (top + bottom) / 2;
        int width = 0;
        for (int x = room.left(); x <= room.right(); ++x)
            width += ofTheBands(seen(x, middle)) ? 1 : 0;
        EXPECT_NEAR(double(width) / height, shape, shape * 0.1) << width << " x " << height;
        EXPECT_NEAR(bandRows[1], height / 2.0, 1.5) << "green, half of it";
        EXPECT_NEAR(bandRows[0], bandRows[2], 1.5) << "red and blue alike";
        EXPECT_GE(room.height(), 20) << "a room a finger can find";
    }
}

// A 800 x 1 strip opens, from one's own row (a file in Documents/upload)
// and from a received one (an address), on a page that shows it 20 points
// thick in its own shape: red where it begins, and, dragged along, green
// in its middle.
TEST_F(PictureRoomsTest, AThinStripsPageShowsItsColoursOnBothSides)
{
    const QImage strip = stripOfThirds(800);
    QDir().mkpath(uploads());
    ASSERT_TRUE(strip.save(uploads() + "/strip-full.png"));
    ASSERT_TRUE(strip.scaled(320, 1).save(uploads() + "/strip-thumb.png"));
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(strip.save(&buffer, "PNG"));
    }
    chatServer.onPath("/upload/strip.png", testsupport::StandInReply::text(bytes, "image/png"));
    ADTChatMessage own = row(1, ADTChatMessage::kContentPicture, 1, "strip-thumb.png", "2016-05-04 10:05:00");
    own.m_strMediaPath = "strip-full.png";
    store(own);
    ADTChatMessage received = row(2, ADTChatMessage::kContentPicture, 0, "strip-thumb.png", "2016-05-04 10:06:00");
    received.m_strMediaPath = chatServer.baseUrl() + "upload/strip.png";
    store(received);

    ChatMainViewController* screen = push(opening(QStringLiteral("1023_7")));
    ChatMainView* view = screen->m_mainView();
    ASSERT_TRUE(waitForPictureRooms(view));
    for (int section = 0; section < 2; ++section) {
        SCOPED_TRACE(section == 0 ? "own" : "received");
        ChatPictureTableViewCell* cell = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            cell = picturesInView(view).value(section);
            return cell && !cell->m_imageView->isLoading() && cell->m_imageView->image().width() > 1;
        }));
        ASSERT_TRUE(testsupport::drainMainQueue());
        ASSERT_TRUE(testsupport::clickThroughWindow(cell->m_imageView, cell->m_imageView->rect().center()));
        ExpanedImageView* page = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            page = window->findChild<ExpanedImageView*>();
            return page && page->isVisible() && !page->expandImageview->image().isNull();
        }));
        ASSERT_TRUE(testsupport::drainMainQueue());
        const QRect shown = page->expandImageview->frame();
        EXPECT_EQ(shown.height(), 20);
        EXPECT_NEAR(double(shown.width()) / shown.height(), 800.0, 8.0) << "its own shape";

        const auto colourOnPage = [&] {
            const QImage shot = window->grab().toImage();
            const QPoint centre = page->bg->mapTo(window.get(), QPoint(page->bg->width() / 2, 0))
                                  + QPoint(0, page->expandImageview->frame().center().y());
            return shot.pixelColor(centre * shot.devicePixelRatio());
        };
        const QColor first = colourOnPage();
        window->grab().save(testsupport::screenshotFolder()
                            + QStringLiteral("/chat_strip_page_%1.png").arg(section == 0 ? "own" : "received"));
        EXPECT_TRUE(near(first, kBands[0])) << first.name().toStdString();
        // Dragged along until the middle third comes.
        for (int drags = 0; drags < 60 && page->bg->contentOffset().x() < shown.width() / 2 - 160; ++drags)
            ASSERT_TRUE(testsupport::dragThroughWindow(page->bg, QPoint(300, 100), QPoint(-280, 0)));
        ASSERT_TRUE(testsupport::drainMainQueue());
        const QColor middle = colourOnPage();
        EXPECT_TRUE(near(middle, kBands[1])) << middle.name().toStdString() << " at " << page->bg->contentOffset().x();
        page->closeSelf();
        ASSERT_TRUE(testsupport::drainMainQueue());
    }
}
