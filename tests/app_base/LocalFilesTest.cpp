/*
 * Checks the helper for local files: the upload folder of the logged-in user, time-based names for
 * voice files, saving and deleting them, and loading pictures as thumbnails. The folder depends on
 * the stored login record and the names on the clock, so the tests write the one and fix the other
 * first. Files are real ones under the test's home path.
 */
#include "app/base/LocalImageHelper.h"
#include "app/base/LoginUserUtil.h"
#include "tests/support/AppTest.h"

#include "platform/foundation/DateFormatter.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <unistd.h>

namespace {
class LocalFilesTest : public testsupport::AppTest {
protected:
    // The fixed time is kept outside the fixture, so it has to be cleared or later tests in the
    // process would still see it.
    void TearDown() override
    {
        plat::clearNowForTesting();
        AppTest::TearDown();
    }
    // Width and height go into the file name, so pictures of different sizes do not overwrite each
    // other. EXPECT is used because ASSERT cannot leave a function that returns a value.
    QString pictureFile(int width, int height, const char* format = "PNG")
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::green);
        const QString path = homePath() + QStringLiteral("/tmp/%1x%2.%3").arg(width).arg(height).arg(format);
        // QImage::save does not create missing folders.
        QDir().mkpath(homePath() + "/tmp");
        EXPECT_TRUE(image.save(path, format));
        return path;
    }
};
} // namespace

TEST_F(LocalFilesTest, OneFolderPerUserAndTimeNamedFiles)
{
    // The id is a number here and becomes the folder name 4711 as text.
    ASSERT_TRUE(LoginUserUtil::writeDictionaryToPlist(QVariantMap{{"id", 4711}}));
    EXPECT_EQ(LocalImageHelper::getStoredFilePath(true), homePath() + "/Documents/uploadFile/4711/file");
    EXPECT_EQ(LocalImageHelper::getStoredFilePath(false), LocalImageHelper::getStoredFilePath(true));
    // Asking for the path does not create the folder; whoever saves there must do so first.
    EXPECT_FALSE(QDir(LocalImageHelper::getStoredFilePath(true)).exists());

    plat::setNowForTesting(QDateTime(QDate(2016, 5, 4), QTime(10, 20, 7, 123)));
    EXPECT_EQ(LocalImageHelper::getAudioNameFromCurrentTime(), "2016-05-04 10:20:07:123");
}

TEST_F(LocalFilesTest, WritesAndDeletesVoiceFiles)
{
    const QString folder = LocalImageHelper::getStoredFilePath(true);
    const QString path = folder + "/2016-05-04 10:20:07:123";
    EXPECT_FALSE(LocalImageHelper::saveAudioFileWithFileData("OggS", path)); // no folder yet
    EXPECT_FALSE(QFile::exists(path));

    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(LocalImageHelper::saveAudioFileWithFileData("OggS voice", path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "OggS voice");
    file.close();

    // A second save replaces the file whole instead of writing into it: a
    // reader holding the old file (here a second link to it) still sees the
    // old voice, never a mix.
    const QString held = folder + "/held";
    // Both names now lead to the same file contents. Writing in place would change what the second
    // name shows, while replacing the file leaves it alone.
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(held).constData()), 0);
    EXPECT_TRUE(LocalImageHelper::saveAudioFileWithFileData("OggS newer", path));
    QFile newer(path), old(held);
    ASSERT_TRUE(newer.open(QIODevice::ReadOnly));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(newer.readAll(), "OggS newer");
    EXPECT_EQ(old.readAll(), "OggS voice");

    EXPECT_TRUE(LocalImageHelper::deleteCurrentFile(path));
    EXPECT_FALSE(LocalImageHelper::deleteCurrentFile(path));
    EXPECT_FALSE(LocalImageHelper::deleteCurrentFile(folder)); // a folder is no file
}

TEST_F(LocalFilesTest, ThumbnailsKeepTheAspectWithinAHundredPoints)
{
    // A side over 100 is scaled down to 100 and the other follows: 300x150 becomes 100x50.
    // Pictures that already fit, such as 40x90, are not enlarged.
    struct Case {
        int width, height;
        QSizeF thumbnail;
    } cases[] = {
        {300, 150, {100, 50}},  {150, 300, {50, 100}}, {100, 100, {100, 100}},
        {200, 200, {100, 100}}, {40, 90, {40, 90}},
    };
    for (const Case& c : cases) {
        const QPixmap picture = LocalImageHelper::getImageWithPath(pictureFile(c.width, c.height));
        // Compares points, not pixels, so the result does not depend on the pixel ratio of the
        // pixmap.
        EXPECT_EQ(picture.deviceIndependentSize(), c.thumbnail) << c.width << "x" << c.height;
    }
    EXPECT_TRUE(LocalImageHelper::getImageWithPath(homePath() + "/missing.png").isNull());
    // The name says PNG but the contents do not, so decoding must fail. The tmp folder exists
    // because pictureFile made it in the loop above.
    QFile notAPicture(homePath() + "/tmp/text.png");
    ASSERT_TRUE(notAPicture.open(QIODevice::WriteOnly));
    notAPicture.write("hello");
    notAPicture.close();
    EXPECT_TRUE(LocalImageHelper::getImageWithPath(notAPicture.fileName()).isNull());

    // Unlike the thumbnails, this stretches to exactly the size asked for: a square becomes 30x5.
    EXPECT_EQ(LocalImageHelper::imageWithImageSimple(QPixmap(10, 10), QSizeF(30, 5)).size(), QSize(30, 5));
}
