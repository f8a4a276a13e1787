/*
 * Three things are checked: how a held touch is told from a tap, how pictures are saved to the
 * album folder, and which strings are taken as addresses. The touch tests send mouse events to a
 * view whose tap handler and recognizer write to one shared list, so that a tap and a long press
 * for the same touch would both show. Long presses and album reports arrive later through the
 * event loop, and the tests wait for them before comparing.
 */
#include "platform/foundation/Url.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/PhotoAlbum.h"
#include "platform/ui/Window.h"
#include "tests/support/AppTest.h"
#include "tests/support/Waits.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>

#include <memory>

using plat::LongPressGestureRecognizer;
using State = plat::LongPressGestureRecognizer::State;

namespace {

// sendEvent delivers before it returns, so reports caused directly by an event can be read on the
// next line. The buttons are those held after the event, which is why a release carries none.
void sendMouse(QWidget* view, QEvent::Type type, const QPoint& at)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), view->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &event);
}

} // namespace

class LongPressTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        window = std::make_unique<plat::Window>();
        view = new plat::View(QRect(0, 0, 320, 400), window.get());
        view->addTapHandler([this] { reports << "tap"; });
        // States are logged as their numbers, which keeps them apart from the word "tap" in the
        // same list.
        recognizer = new LongPressGestureRecognizer(
            [this](LongPressGestureRecognizer* r) { reports << QString::number(int(r->state())); });
        view->addGestureRecognizer(recognizer);
        window->makeKeyAndVisible();
    }
    std::unique_ptr<plat::Window> window;
    plat::View* view = nullptr;
    LongPressGestureRecognizer* recognizer = nullptr;
    QStringList reports;
};

TEST_F(LongPressTest, AHeldFingerBeginsOnceMovesAndEndsWhileShortOrMovingTouchesStayTaps)
{
    const QString began = QString::number(int(State::Began));
    const QString changed = QString::number(int(State::Changed));
    const QString ended = QString::number(int(State::Ended));

    // Held past the minimum duration (half a second), then moved and lifted:
    // one beginning, and no tap.
    sendMouse(view, QEvent::MouseButtonPress, {100, 100});
    // 300 ms is short of the default half second, so nothing may have been reported yet.
    testsupport::spinFor(300);
    EXPECT_TRUE(reports.isEmpty());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !reports.isEmpty(); }));
    // Whatever is still queued gets its turn before the comparison, so a second beginning would
    // not go unnoticed.
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_EQ(reports, QStringList{began});
    sendMouse(view, QEvent::MouseMove, {140, 100});
    sendMouse(view, QEvent::MouseButtonRelease, {140, 100});
    EXPECT_EQ(reports, (QStringList{began, changed, ended}));
    // After the end the recognizer is back in its starting state, ready for the next touch.
    EXPECT_EQ(recognizer->state(), State::Possible);

    // A short touch is a tap; a finger that slides away first is neither.
    reports.clear();
    recognizer->setMinimumPressDurationMs(100);
    sendMouse(view, QEvent::MouseButtonPress, {100, 100});
    sendMouse(view, QEvent::MouseButtonRelease, {100, 100});
    EXPECT_EQ(reports, QStringList{"tap"});
    reports.clear();
    sendMouse(view, QEvent::MouseButtonPress, {100, 100});
    // The finger moves 60 points before the 100 ms are up. The 300 ms that follow would be long
    // enough for a press to begin if the move had not ruled it out.
    sendMouse(view, QEvent::MouseMove, {100, 160});
    testsupport::spinFor(300);
    sendMouse(view, QEvent::MouseButtonRelease, {100, 160});
    EXPECT_TRUE(reports.isEmpty());

    // The test hooks go through the same steps; a covered view takes none.
    ASSERT_TRUE(recognizer->touchDown());
    // touchDown only starts the press; the beginning still comes by time, so touchUp has to wait
    // for it or there would be no long press to end.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !reports.isEmpty(); }));
    recognizer->touchUp();
    EXPECT_EQ(reports, (QStringList{began, ended}));
    // This view fills the window and lies over the whole 320 by 400 view beneath, so the hook
    // finds the touch blocked and returns false.
    new plat::View(QRect(0, 0, 320, 568), window.get());
    EXPECT_FALSE(recognizer->touchDown());
}

class PhotoAlbumTest : public testsupport::AppTest {};

TEST_F(PhotoAlbumTest, SavesWholePicturesUnderNewNamesAndReportsAFolderItCannotMake)
{
    EXPECT_EQ(plat::PhotoAlbum::folder(), homePath() + "/Pictures");
    QImage picture(40, 30, QImage::Format_ARGB32);
    // An alpha of 128 makes the picture half transparent, so the comparison of the saved files
    // also shows that transparency is kept.
    picture.fill(QColor(0, 171, 255, 128));

    QStringList errors;
    // The same picture is saved twice in a row, so two files can only come out if the second save
    // picks another name. Both callbacks write to the local list and are waited for while it is
    // alive.
    for (int i = 0; i < 2; ++i)
        plat::ImageWriteToSavedPhotosAlbum(picture, [&](const QString& error) { errors << error; });
    EXPECT_TRUE(errors.isEmpty()); // the report comes later, never inside the call
    ASSERT_TRUE(testsupport::waitUntil([&] { return errors.size() == 2; }));
    // An empty string is the report of success.
    EXPECT_EQ(errors, (QStringList{"", ""}));
    const QStringList saved = QDir(plat::PhotoAlbum::folder()).entryList(QDir::Files);
    ASSERT_EQ(saved.size(), 2);
    for (const QString& name : saved) {
        EXPECT_TRUE(name.startsWith("IMG_") && name.endsWith(".png")) << name.toStdString();
        EXPECT_EQ(QImage(plat::PhotoAlbum::folder() + "/" + name), picture.convertToFormat(QImage::Format_ARGB32));
    }

    // An album under a file cannot be made: the report says so.
    QFile blocker(homePath() + "/blocker");
    // An ordinary file now holds the name that the album's path needs as a folder.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    plat::PhotoAlbum::setFolder(homePath() + "/blocker/Pictures");
    errors.clear();
    plat::ImageWriteToSavedPhotosAlbum(picture, [&](const QString& error) { errors << error; });
    // A null picture gets a report of its own as well, so a caller can count on an answer even
    // when there is nothing to save.
    plat::ImageWriteToSavedPhotosAlbum(QImage(), [&](const QString& error) { errors << error; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return errors.size() == 2; }));
    EXPECT_FALSE(errors[0].isEmpty());
    EXPECT_FALSE(errors[1].isEmpty());
}

TEST(UrlWithStringTest, ReadsWellFormedAsciiAddressesOnly)
{
    struct Case {
        QString text;
        QString address; // empty: no address
    };
    // Characters that would need escaping make the whole text fail instead of being escaped: a
    // space (also in front), braces, Chinese text or a "%" without two hex digits. Escapes already
    // in place are fine, and so is a relative path.
    const QList<Case> cases{
        {"http://127.0.0.1:8080/news/1.html?id=3&t=a%20b#top", "http://127.0.0.1:8080/news/1.html?id=3&t=a%20b#top"},
        {"https://h.example/%E6%96%B0%E9%97%BB", "https://h.example/%E6%96%B0%E9%97%BB"},
        {"news/1.html", "news/1.html"},
        {"", ""},
        {"http://h.example/新闻", ""},
        {"http://h.example/a b", ""},
        {" http://h.example/", ""},
        {"http://h.example/100%", ""},
        {"http://h.example/{x}", ""},
        {"http://h.example/😀", ""},
    };
    for (const Case& c : cases) {
        const QUrl url = plat::URLWithString(c.text);
        // The encoded form is compared, so "%20" has to come back as it was, neither decoded nor
        // escaped again. For a refused text it is empty.
        EXPECT_EQ(url.toString(QUrl::FullyEncoded), c.address) << c.text.toStdString();
        EXPECT_EQ(url.isEmpty(), c.address.isEmpty()) << c.text.toStdString();
    }
}
