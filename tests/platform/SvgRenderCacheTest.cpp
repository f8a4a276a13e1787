#include "platform/ui/SvgRenderCache.h"
#include "platform/ui/Image.h"
#include "tests/support/AppTest.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QThreadPool>

using plat::SvgRenderCache;

namespace {

const QString kDrawing = QStringLiteral(":/bundle/images/Icon_Home.svg");

QStringList renderedFiles()
{
    return QDir(SvgRenderCache::folder()).entryList(QDir::Files);
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A kept file as the cache writes one: a 24-byte header (a mark, the width,
// the height, the pixels' format and a zero), then the 32-bit rows.
QByteArray keptFile(const QImage& picture, QImage::Format format = QImage::Format_ARGB32_Premultiplied)
{
    const QImage pixels = picture.convertToFormat(format);
    QByteArray file("VZPIXEL2");
    const quint32 fields[4] = {quint32(pixels.width()), quint32(pixels.height()), quint32(format), 0};
    file.append(reinterpret_cast<const char*>(fields), sizeof fields);
    file.append(reinterpret_cast<const char*>(pixels.constBits()), pixels.sizeInBytes());
    return file;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QImage filled(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

} // namespace

class SvgRenderCacheTest : public testsupport::AppTest {};

TEST_F(SvgRenderCacheTest, ADrawingIsRenderedOnceAndLaterReadFromItsFile)
{
    // A bundle picture by name goes through the cache.
    const QPixmap first = plat::Image::named(QStringLiteral("Icon_Home"));
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.devicePixelRatio(), 2.0);
    EXPECT_EQ(plat::Image::pointSize(first), QSize(20, 20));
    // The file is written off the main thread, and holds exactly the pixels
    // shown: a later start copies them back and decodes nothing.
    QThreadPool::globalInstance()->waitForDone();
    ASSERT_EQ(renderedFiles().size(), 1);
    const QString file = SvgRenderCache::folder() + '/' + renderedFiles().first();
    EXPECT_EQ(file, SvgRenderCache::fileOf(bytesOf(kDrawing)));
    EXPECT_TRUE(bytesOf(file) == keptFile(first.toImage())) << "the file is not the pixels shown";
    // A drawing with no transparent pixel is kept as RGB, which the pixmap
    // takes as it is.
    const QPixmap background = plat::Image::named(QStringLiteral("login_bg"));
    ASSERT_FALSE(background.isNull());
    EXPECT_EQ(background.toImage().format(), QImage::Format_RGB32);
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(bytesOf(SvgRenderCache::fileOf(bytesOf(QStringLiteral(":/bundle/images/login_bg.svg"))))
                == keptFile(background.toImage(), QImage::Format_RGB32));
    ASSERT_TRUE(QFile::remove(SvgRenderCache::fileOf(bytesOf(QStringLiteral(":/bundle/images/login_bg.svg")))));

    // What the file holds is what is shown: the drawing is not rendered again.
    ASSERT_TRUE(writeFile(file, keptFile(filled(QSize(40, 40), QColor(200, 30, 30)))));
    const QPixmap fromFile = SvgRenderCache::atDefaultSize(kDrawing);
    EXPECT_EQ(fromFile.devicePixelRatio(), 2.0);
    EXPECT_EQ(fromFile.toImage().pixelColor(20, 20), QColor(200, 30, 30));

    // A file that is not whole, or not one of ours, is rendered anew and
    // written again.
    const QByteArray whole = keptFile(first.toImage());
    const struct {
        const char* description;
        QByteArray bytes;
    } damaged[] = {
        {"cut short", whole.left(whole.size() - 1)},
        {"one byte too many", whole + 'x'},
        {"header only", whole.left(24)},
        {"empty", {}},
        {"another mark", QByteArray("XXPIXEL2") + whole.mid(8)},
        {"an older start's mark", QByteArray("VZPIXEL1") + whole.mid(8)},
        {"a format not kept", whole.left(16) + QByteArray("\x05\x00\x00\x00", 4) + whole.mid(20)},
        {"a PNG of an older start", bytesOf(QStringLiteral(":/bundle/images/arrow@2x.png"))},
        {"a size past any drawing",
         QByteArray("VZPIXEL2") + QByteArray("\xff\xff\x00\x00\x01\x00\x00\x00", 8) + whole.mid(16)},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.description);
        ASSERT_TRUE(writeFile(file, d.bytes));
        const QPixmap again = SvgRenderCache::atDefaultSize(kDrawing);
        EXPECT_EQ(again.toImage(), first.toImage());
        QThreadPool::globalInstance()->waitForDone();
        EXPECT_TRUE(bytesOf(file) == whole);
        EXPECT_EQ(renderedFiles().size(), 1);
    }
}

TEST_F(SvgRenderCacheTest, WhatIsNotADrawingGivesNoPictureAndNoFile)
{
    QFile text(homePath() + "/图.svg");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("<svg 这不是图");
    text.close();
    for (const QString& path : {homePath() + "/missing.svg", text.fileName(), QString()}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(SvgRenderCache::atDefaultSize(path).isNull());
    }
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(renderedFiles().isEmpty());
}

TEST_F(SvgRenderCacheTest, BundlePicturesAreReadWithoutLoadingAnImagePluginToGuess)
{
    // Image plugins stay mapped once an earlier test of this process used
    // one; run alone (as CTest does) this test checks.
    {
        QFile maps(QStringLiteral("/proc/self/maps"));
        ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
        if (maps.readAll().contains("/imageformats/"))
            GTEST_SKIP() << "an earlier test of this process loaded an image plugin, which stays for the process";
    }
    // A later start: the drawing's file is there (named by the drawing's
    // digest; writing one loads the plugins, on the first start only).
    ASSERT_TRUE(QDir().mkpath(SvgRenderCache::folder()));
    const QImage planted = filled(QSize(144, 144), QColor(30, 120, 200));
    ASSERT_TRUE(writeFile(SvgRenderCache::fileOf(bytesOf(QStringLiteral(":/bundle/images/login_logo.svg"))),
                          keptFile(planted)));

    const QPixmap logo = plat::Image::named(QStringLiteral("login_logo"));
    EXPECT_EQ(logo.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), planted)
        << "the drawing was not read from its file";
    EXPECT_EQ(logo.devicePixelRatio(), 2.0);
    const QPixmap arrow = plat::Image::named(QStringLiteral("arrow"));
    EXPECT_EQ(arrow.devicePixelRatio(), 2.0);
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_FALSE(maps.readAll().contains("/imageformats/"));
}
