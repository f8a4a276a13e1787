#include "platform/ui/SvgRenderCache.h"
#include "platform/ui/Image.h"
#include "tests/support/AppTest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QThreadPool>

using plat::SvgRenderCache;

namespace {

const QString kDrawing = QStringLiteral(":/bundle/images/Icon_Home.svg");

QStringList renderedFiles()
{
    return QDir(SvgRenderCache::folder()).entryList({QStringLiteral("*.png")}, QDir::Files);
}

// Pixels alike but for the rounding of semi-transparent edges that a PNG
// file (not premultiplied) brings.
bool alike(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return false;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            if (qAbs(qAlpha(p) - qAlpha(q)) > 2
                || (qAlpha(p) > 16
                    && (qAbs(qRed(p) - qRed(q)) > 8 || qAbs(qGreen(p) - qGreen(q)) > 8
                        || qAbs(qBlue(p) - qBlue(q)) > 8)))
                return false;
        }
    }
    return true;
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
    // The file is written off the main thread.
    QThreadPool::globalInstance()->waitForDone();
    ASSERT_EQ(renderedFiles().size(), 1);
    const QString file = SvgRenderCache::folder() + '/' + renderedFiles().first();
    EXPECT_TRUE(alike(QImage(file), first.toImage()));

    // What the file holds is what is shown: the drawing is not rendered again.
    QImage planted(40, 40, QImage::Format_ARGB32);
    planted.fill(QColor(200, 30, 30));
    ASSERT_TRUE(planted.save(file, "PNG"));
    const QPixmap fromFile = SvgRenderCache::atDefaultSize(kDrawing);
    EXPECT_EQ(fromFile.devicePixelRatio(), 2.0);
    EXPECT_EQ(fromFile.toImage().pixelColor(20, 20), QColor(200, 30, 30));

    // A damaged file is rendered anew and written again.
    QFile damaged(file);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("\x89PNG\r\n broken");
    damaged.close();
    const QPixmap again = SvgRenderCache::atDefaultSize(kDrawing);
    EXPECT_TRUE(alike(again.toImage(), first.toImage()));
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(alike(QImage(file), first.toImage()));
    EXPECT_EQ(renderedFiles().size(), 1);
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
    QFile drawing(QStringLiteral(":/bundle/images/login_logo.svg"));
    ASSERT_TRUE(drawing.open(QIODevice::ReadOnly));
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(drawing.readAll(), QCryptographicHash::Md5).toHex());
    ASSERT_TRUE(QDir().mkpath(SvgRenderCache::folder()));
    ASSERT_TRUE(QFile::copy(QStringLiteral(":/bundle/images/arrow@2x.png"),
                            SvgRenderCache::folder() + '/' + digest + "@2x.png"));

    const QPixmap logo = plat::Image::named(QStringLiteral("login_logo"));
    const QPixmap arrow = plat::Image::named(QStringLiteral("arrow"));
    EXPECT_EQ(logo.toImage(), arrow.toImage()) << "the drawing was not read from its file";
    EXPECT_EQ(arrow.devicePixelRatio(), 2.0);
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_FALSE(maps.readAll().contains("/imageformats/"));
}
