// Picture messages that arrive while their chat is open, as another phone
// sends them through the broker with the thumbnail inline: the row shows a
// grey room of the thumbnail's size once its header has been read off the
// main thread, the thumbnail decoded off the main thread and kept, so laying
// the rows out again decodes nothing. A thumbnail of a few hundred bytes
// that declares a picture of gigabytes is refused in passing: the failure
// picture, little memory, no held screen.
#include "tests/chat/ChatScreenTestSupport.h"
#include "tests/chat/PeerMessages.h"

#include "imkit/messages/VYMessageFileImage.h"
#include "tests/support/CostWatch.h"
#include "tests/support/ExifJpeg.h"
#include "tests/support/HostileJpegs.h"

#include "platform/ui/Image.h"

#include <QFile>
#include <QPainter>

#include <cstdio>

#include <gtest/gtest.h>

using testsupport::waitUntil;

namespace {

const QString kMe = QStringLiteral("1023_501");
const QString kTeacher = QStringLiteral("1023_7");

class ReceivedPicturesTest : public ChatScreenTest {
protected:
    // The teacher's phone sends a picture whose thumbnail is `thumbnail`.
    void receivePicture(const QByteArray& thumbnail, QSize declared)
    {
        auto picture = chattest::fromPeer<VYMessageFileImage>(kTeacher, kMe);
        picture->thumbnailPath = homePath() + QStringLiteral("/thumb%1.jpg").arg(++sent);
        QFile file(picture->thumbnailPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(thumbnail);
        file.close();
        picture->thumbmnailWidth = picture->width = declared.width();
        picture->thumbnailHeight = picture->height = declared.height();
        picture->remoteUrl = QStringLiteral("http://files/upload/b%1.jpg").arg(sent);
        broker.send(testsupport::MqttTestBroker::publish("u/m/" + kMe.toUtf8(), chattest::wire(*picture), 1, ++mid));
    }

    // The picture cell of the newest row, once it is there.
    ChatPictureTableViewCell* newestPicture(ChatMainView* view, qsizetype rows)
    {
        if (!waitUntil([&] { return view->m_arrMsg().size() == rows; }, 10000))
            return nullptr;
        const int section = int(rows - 1);
        view->m_table->scrollToRowAtIndexPath({section, 0}, plat::TableViewScrollPosition::Bottom, false);
        return cellAt<ChatPictureTableViewCell>(view, section);
    }

    int sent = 0;
    quint16 mid = 0;
};

} // namespace

TEST_F(ReceivedPicturesTest, AThumbnailIsDecodedOffTheMainThreadOnceAndAHostileOneIsRefusedCheaply)
{
    signIn();
    ChatMainViewController* screen = push(opening(kTeacher));
    ChatMainView* view = screen->m_mainView();

    // A phone's thumbnail: its room is there at once, its picture follows.
    QImage photo(400, 300, QImage::Format_RGB32);
    photo.fill(QColor(40, 140, 200));
    const QByteArray bytes = testsupport::jpegOf(photo, false, 90);
    receivePicture(bytes, photo.size());
    ChatPictureTableViewCell* cell = newestPicture(view, 1);
    ASSERT_NE(cell, nullptr);
    // Its header is read off the main thread, then the row laid out again.
    ASSERT_TRUE(waitForPictureRooms(view));
    cell = newestPicture(view, 1);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->m_imageView->size(), QSize(100, 75)) << "the thumbnail's shape, fitted";
    if (cell->m_imageView->isLoading()) {
        window->grab().save(testsupport::screenshotFolder() + "/chat_received_picture_waiting.png");
    }
    ASSERT_TRUE(waitUntil([&] { return !cell->m_imageView->isLoading(); }));
    const QPixmap shown = cell->m_imageView->image();
    EXPECT_EQ(shown.size(), QSize(200, 150)) << "decoded to cover the room on the 2x screen";
    EXPECT_EQ(shown.toImage().pixelColor(100, 75).blue(), 200);
    window->grab().save(testsupport::screenshotFolder() + "/chat_received_picture.png");

    // Laid out again, the row shows the same picture at once: nothing is
    // decoded again.
    view->m_table->reloadData();
    cell = cellAt<ChatPictureTableViewCell>(view, 0);
    ASSERT_NE(cell, nullptr);
    EXPECT_FALSE(cell->m_imageView->isLoading());
    EXPECT_EQ(cell->m_imageView->image().cacheKey(), shown.cacheKey());

    // A thumbnail as another phone's camera stores it, turned, with the
    // turn in its orientation mark: its room and its picture stand upright.
    QImage upright(300, 400, QImage::Format_RGB32);
    upright.fill(QColor(40, 60, 200));
    QPainter painter(&upright);
    painter.fillRect(QRect(0, 0, 300, 200), QColor(200, 40, 40));
    painter.end();
    receivePicture(jpegWithExifOrientation(upright.transformed(QTransform().rotate(270)), 6), QSize(400, 300));
    ASSERT_NE(newestPicture(view, 2), nullptr);
    ASSERT_TRUE(waitForPictureRooms(view));
    ChatPictureTableViewCell* turned = newestPicture(view, 2);
    ASSERT_NE(turned, nullptr);
    EXPECT_EQ(turned->m_imageView->size(), QSize(75, 100)) << "the upright thumbnail's shape, fitted";
    ASSERT_TRUE(waitUntil([&] { return !turned->m_imageView->isLoading(); }));
    const QImage turnedShown = turned->m_imageView->image().toImage();
    EXPECT_EQ(turnedShown.size(), QSize(150, 200));
    EXPECT_GT(turnedShown.pixelColor(75, 40).red(), 150) << "red above";
    EXPECT_GT(turnedShown.pixelColor(75, 160).blue(), 150) << "blue below";
    window->grab().save(testsupport::screenshotFolder() + "/chat_received_picture_with_orientation_mark.png");

    const qint64 failure = plat::Image::named(QStringLiteral("app_fail_image")).cacheKey();
    qsizetype rows = 2;
    // JPEGs that declare far more than they hold, and files of other
    // formats: the failure picture, cheaply, the window never held.
    for (const testsupport::HostileJpeg& jpeg : testsupport::hostileJpegs() + testsupport::picturesOfOtherFormats()) {
        SCOPED_TRACE(jpeg.name);
        testsupport::CostWatch cost;
        receivePicture(jpeg.bytes, QSize(16, 16));
        ChatPictureTableViewCell* hostile = newestPicture(view, ++rows);
        ASSERT_NE(hostile, nullptr);
        ASSERT_TRUE(waitUntil(
            [&] {
                // The row is laid out again once its size is known.
                hostile = cellAt<ChatPictureTableViewCell>(view, int(rows - 1));
                return hostile && hostile->m_imageView->image().cacheKey() == failure;
            },
            60000));
        cost.stop();
        std::printf("cost: %s\n", qPrintable(cost.summary()));
        EXPECT_LT(cost.peakGrowthMb(), 50);
        // The decodes' own work, not the whole process's (its servers, the
        // test's waiting): a file that would cost seconds to decode is refused
        // before it does.
        EXPECT_LT(cost.decodingCpuMs(), testsupport::cpuAllowanceMs(100));
        EXPECT_LE(cost.longestStallMs(), testsupport::cpuAllowanceMs(50));
    }
    window->grab().save(testsupport::screenshotFolder() + "/chat_received_refused_pictures.png");
}
