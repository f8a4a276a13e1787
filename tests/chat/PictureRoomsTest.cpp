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
