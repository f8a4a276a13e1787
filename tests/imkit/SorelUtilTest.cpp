#include "imkit/util/SorelUtil.h"
#include "imkit/util/UIImagePreloading.h"
#include "platform/foundation/AppFolders.h"
#include "tests/support/AppTest.h"
#include "tests/support/FullDisk.h"
#include "tests/support/OpensslTool.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

class SorelUtilTest : public testsupport::AppTest {};

namespace {

// MD5 text of a text by the openssl command.
QString opensslMd5(const QString& text)
{
    return QString::fromLatin1(testsupport::opensslMd5Hex(text.toUtf8()));
}

// Each pixel of `picture` scaled to `to` as the mean of the area it covers,
// computed plainly in doubles (premultiplied, as shown over black).
QImage areaMean(const QImage& picture, QSize to)
{
    const QImage source = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage mean(to, QImage::Format_RGB32);
    const double across = double(source.width()) / to.width();
    const double down = double(source.height()) / to.height();
    for (int ty = 0; ty < to.height(); ++ty) {
        for (int tx = 0; tx < to.width(); ++tx) {
            double sums[3] = {0, 0, 0};
            double area = 0;
            for (int y = int(ty * down); y < std::min(source.height(), int(std::ceil((ty + 1) * down))); ++y) {
                const double tall = std::min<double>(y + 1, (ty + 1) * down) - std::max<double>(y, ty * down);
                for (int x = int(tx * across); x < std::min(source.width(), int(std::ceil((tx + 1) * across))); ++x) {
                    const double share =
                        tall * (std::min<double>(x + 1, (tx + 1) * across) - std::max<double>(x, tx * across));
                    const QRgb p = source.pixel(x, y);
                    sums[0] += share * qRed(p);
                    sums[1] += share * qGreen(p);
                    sums[2] += share * qBlue(p);
                    area += share;
                }
            }
            mean.setPixel(tx, ty,
                          qRgb(int(std::lround(sums[0] / area)), int(std::lround(sums[1] / area)),
                               int(std::lround(sums[2] / area))));
        }
    }
    return mean;
}

// The largest difference of a channel between two pictures of one size,
// over the columns in [from, to).
int largestDifference(const QImage& a, const QImage& b, int from = 0, int to = -1)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = from; x < (to < 0 ? a.width() : to); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max(
                {largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

} // namespace

TEST_F(SorelUtilTest, PasswordDigestIsMd5OfPasswordAndLowerCasedSaltDigest)
{
    const QString password = opensslMd5("secret");
    const QString salt = "1023_ABC";
    const QString expected = opensslMd5(password + opensslMd5("1023_abc"));
    ASSERT_EQ(expected.size(), 32);
    EXPECT_EQ(SorelUtil::makePwd(password, salt), expected);
    EXPECT_EQ(SorelUtil::makePwd(QString::fromUtf8("密码"), QString::fromUtf8("ÄÖ")),
              opensslMd5(QString::fromUtf8("密码") + opensslMd5(QString::fromUtf8("äö"))));
}

TEST_F(SorelUtilTest, FoldersAndPaths)
{
    const QString documents = plat::AppFolders::documents();
    EXPECT_EQ(SorelUtil::uploadFolder(), documents + "/upload");
    EXPECT_EQ(SorelUtil::getAbsolutePath("a.jpg"), documents + "/upload/a.jpg");
    EXPECT_EQ(SorelUtil::voicePathFromFileName("upload/1.opus"), documents + "/upload/1.opus");
    EXPECT_EQ(SorelUtil::fullPath("x"), documents + "/x");
    EXPECT_TRUE(QFileInfo(SorelUtil::uploadFolder()).isDir());
    EXPECT_TRUE(QDir(SorelUtil::uploadFolder()).removeRecursively());
    // A folder removed while running comes back at the next save.
    const QString name = SorelUtil::filenameSaveData("abc", ".jpg");
    EXPECT_TRUE(QFile::exists(SorelUtil::getAbsolutePath(name)));
}

TEST_F(SorelUtilTest, SavedNamesAreNewHexNamesHoldingTheBytes)
{
    const QRegularExpression form("^[0-9a-f]+\\.jpg$");
    QSet<QString> names;
    for (int i = 0; i < 50; ++i) {
        const QByteArray bytes = QByteArray::number(i);
        const QString name = SorelUtil::filenameSaveData(bytes, ".jpg");
        EXPECT_TRUE(form.match(name).hasMatch()) << name.toStdString();
        QFile file(SorelUtil::getAbsolutePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), bytes);
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 50);

    const QString target = SorelUtil::generateTmpFileName(0xabc, 12);
    EXPECT_TRUE(target.startsWith(SorelUtil::uploadFolder() + "/"));
    EXPECT_TRUE(target.endsWith("abcc"));
    EXPECT_FALSE(QFile::exists(target));
}

// A save that fails names no file: a message would otherwise point to one
// that is not there.
TEST_F(SorelUtilTest, AFailedSaveAnswersNoNameAndLeavesNoFile)
{
    SorelUtil::generateTmpPath();
    const QStringList before = QDir(SorelUtil::uploadFolder()).entryList(QDir::Files);
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    {
        testsupport::FullDisk full;
        EXPECT_EQ(SorelUtil::filenameSaveData("abc", ".jpg"), QString());
        EXPECT_EQ(SorelUtil::filenameFromVoiceData("voice"), QString());
        EXPECT_FALSE(SorelUtil::scaleAndSaveImage(picture, QSizeF(320, 320)));
    }
    EXPECT_EQ(QDir(SorelUtil::uploadFolder()).entryList(QDir::Files), before);
    EXPECT_FALSE(SorelUtil::filenameSaveData("abc", ".jpg").isEmpty()) << "room again";
}

TEST_F(SorelUtilTest, VoiceNamesCarryAWrappingSignedCounter)
{
    const QRegularExpression form("^upload/(\\d+?)(-?\\d{1,3})\\.opus$");
    QList<QString> names;
    for (int i = 0; i < 257; ++i)
        names.append(SorelUtil::filenameFromVoiceData(QByteArray::number(i)));
    auto counterOf = [&](int nth) { return names[nth - 1]; };
    EXPECT_TRUE(counterOf(1).endsWith("0.opus"));
    EXPECT_TRUE(counterOf(128).endsWith("127.opus"));
    EXPECT_TRUE(counterOf(129).endsWith("-128.opus"));
    EXPECT_TRUE(counterOf(256).endsWith("-1.opus"));
    EXPECT_TRUE(counterOf(257).endsWith("0.opus"));
    for (const QString& name : names)
        EXPECT_TRUE(form.match(name).hasMatch()) << name.toStdString();
    QFile last(SorelUtil::fullPath(names.last()));
    ASSERT_TRUE(last.open(QIODevice::ReadOnly));
    EXPECT_EQ(last.readAll(), "256");
}

// Each home starts its voice names at counter 0, as a launch does.
TEST_F(SorelUtilTest, VoiceNamesStartAtZeroInANewHome)
{
    EXPECT_TRUE(SorelUtil::filenameFromVoiceData("a").endsWith("0.opus"));
    EXPECT_TRUE(SorelUtil::filenameFromVoiceData("b").endsWith("1.opus"));
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    plat::AppFolders::setHome(other.path());
    const QString name = SorelUtil::filenameFromVoiceData("c");
    EXPECT_TRUE(name.endsWith("0.opus")) << name.toStdString();
    EXPECT_TRUE(QFile::exists(other.path() + "/Documents/" + name));
}

TEST_F(SorelUtilTest, FittingArithmetic)
{
    struct Case {
        QSizeF size;
        QSizeF box;
        QSizeF fitted;
    };
    const Case cases[] = {
        {{1000, 500}, {320, 320}, {320, 160}}, {{1000, 500}, {800, 800}, {800, 400}},
        {{640, 1136}, {320, 320}, {180, 320}}, {{640, 1136}, {800, 800}, {450, 800}},
        {{200, 100}, {320, 320}, {200, 100}},  {{0.5, 0.5}, {320, 320}, {1, 1}},
        {{10000, 10}, {320, 320}, {320, 1}}, // never a side of 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(UIImagePreloading::fitSize(c.size, c.box), c.fitted) << c.size.width() << "x" << c.size.height();
}

TEST_F(SorelUtilTest, PicturesAreSavedUprightFittedAsJpeg)
{
    // A portrait photo stored lying on its side, shown turned a quarter
    // clockwise: the stored top-left corner shows at the top right.
    QImage stored(1136, 640, QImage::Format_RGB32);
    stored.fill(Qt::blue);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            stored.setPixel(x, y, qRgb(255, 0, 0));

    const auto info = SorelUtil::scaleAndSaveImage(stored, QSizeF(800, 800), QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, 450);
    EXPECT_EQ(info->height, 800);
    EXPECT_EQ(info->localPath, SorelUtil::getAbsolutePath(info->filename));
    QFile file(info->localPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray jpeg = file.readAll();
    EXPECT_EQ(info->size, jpeg.size());
    EXPECT_TRUE(jpeg.startsWith("\xff\xd8\xff"));
    const QImage saved = QImage::fromData(jpeg, "JPEG");
    ASSERT_EQ(saved.size(), QSize(450, 800));
    EXPECT_GT(qRed(saved.pixel(440, 10)), 200); // top right: red
    EXPECT_GT(qBlue(saved.pixel(10, 10)), 200); // top left: blue
    EXPECT_GT(qBlue(saved.pixel(440, 790)), 200);

    // Upright before fitting keeps the displayed size, for every orientation.
    using T = QImageIOHandler::Transformation;
    for (auto orientation :
         {T::TransformationNone, T::TransformationMirror, T::TransformationFlip, T::TransformationRotate180}) {
        EXPECT_EQ(UIImagePreloading::upright(stored, orientation).size(), QSize(1136, 640));
    }
    for (auto orientation : {T::TransformationRotate90, T::TransformationRotate270, T::TransformationMirrorAndRotate90,
                             T::TransformationFlipAndRotate90}) {
        EXPECT_EQ(UIImagePreloading::upright(stored, orientation).size(), QSize(640, 1136));
    }
    // Shown turned a quarter anticlockwise: the stored top-left shows at the bottom left.
    const QImage left = UIImagePreloading::upright(stored, T::TransformationRotate270);
    EXPECT_EQ(qRed(left.pixel(5, 1130)), 255);
    // Mirrored: the stored top-left shows at the top right.
    const QImage mirrored = UIImagePreloading::upright(stored, T::TransformationMirror);
    EXPECT_EQ(qRed(mirrored.pixel(1130, 5)), 255);
}

// A picture is sent as the views show it: each pixel of the thumbnail and
// of the picture the mean of the area it covers. Sampled instead, a thin
// strip of coloured rows came out as its middle row alone (all white), and
// fine stripes as whichever of them the samples hit.
TEST_F(SorelUtilTest, SentPicturesAreTheAreaMeanOfTheSource)
{
    // Red, white and blue rows on the left half, green and grey on the
    // right; a translucent one shows over black.
    QImage strip(5000, 7, QImage::Format_ARGB32);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 5000; ++x)
            strip.setPixel(x, y,
                           x < 2500 ? (y < 3    ? qRgb(255, 0, 0)
                                       : y == 3 ? qRgb(255, 255, 255)
                                                : qRgb(0, 0, 255))
                                    : (y % 2 ? qRgb(0, 200, 0) : qRgba(200, 200, 200, 128)));
    // Black and white columns a pixel wide, a photo of a fence.
    QImage fence(2400, 1200, QImage::Format_RGB32);
    for (int x = 0; x < fence.width(); ++x)
        for (int y = 0; y < fence.height(); ++y)
            fence.setPixel(x, y, x % 3 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    struct Case {
        const char* name;
        QImage picture;
        QSize thumbnail;
        QSize sent;
    };
    // Each in the pixel formats pictures come in: straight or premultiplied
    // alpha, opaque, grey bytes.
    const Case cases[] = {
        {"strip", strip, {320, 1}, {800, 1}},
        {"strip premultiplied", strip.convertToFormat(QImage::Format_ARGB32_Premultiplied), {320, 1}, {800, 1}},
        {"fence", fence, {320, 160}, {800, 400}},
        {"fence in grey", fence.convertToFormat(QImage::Format_Grayscale8), {320, 160}, {800, 400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [box, size] :
             {std::pair{QSizeF(320, 320), c.thumbnail}, std::pair{QSizeF(800, 800), c.sent}}) {
            SCOPED_TRACE(size.width());
            const QImage expected = areaMean(c.picture, size);
            const QImage fitted = SorelUtil::fixOrientation(c.picture, box, QImageIOHandler::TransformationNone);
            ASSERT_EQ(fitted.size(), size);
            EXPECT_LE(largestDifference(fitted, expected), 2);
            // What is saved and sent: the JPEG coder blurs colour across a
            // sharp edge, so the strip's halves are compared away from it.
            const auto info = SorelUtil::scaleAndSaveImage(c.picture, box);
            ASSERT_TRUE(info);
            const QImage saved = QImage(info->localPath).convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(saved.size(), size);
            if (QByteArray(c.name).startsWith("strip")) {
                EXPECT_LE(largestDifference(saved, expected, 0, size.width() / 2 - 8), 8);
                EXPECT_LE(largestDifference(saved, expected, size.width() / 2 + 8), 8);
            } else {
                EXPECT_LE(largestDifference(saved, expected), 8);
            }
        }
    }
}

TEST_F(SorelUtilTest, SmallAndEmptyPictures)
{
    QImage small(200, 100, QImage::Format_ARGB32);
    small.fill(Qt::transparent);
    const auto info = SorelUtil::scaleAndSaveImage(small, QSizeF(320, 320));
    ASSERT_TRUE(info);
    EXPECT_EQ(QSizeF(info->width, info->height), QSizeF(200, 100)); // never enlarged
    // A picture at scale 2 is fitted by its logical size.
    QImage retina(400, 200, QImage::Format_RGB32);
    retina.fill(Qt::white);
    retina.setDevicePixelRatio(2);
    const auto half = SorelUtil::scaleAndSaveImage(retina, QSizeF(320, 320));
    ASSERT_TRUE(half);
    EXPECT_EQ(QSizeF(half->width, half->height), QSizeF(200, 100));
    EXPECT_FALSE(SorelUtil::scaleAndSaveImage(QImage(), QSizeF(320, 320)));
}

TEST_F(SorelUtilTest, LooseDictionaryReaders)
{
    const QVariantMap dictionary{
        {"name", "王"}, {"count", "12abc"}, {"number", 7}, {"null", QVariant::fromValue(nullptr)}};
    EXPECT_EQ(SorelUtil::GetDicString(dictionary, "name"), QString::fromUtf8("王"));
    EXPECT_EQ(SorelUtil::GetDicString(dictionary, "number"), "");
    EXPECT_EQ(SorelUtil::GetDicString(dictionary, "missing"), "");
    EXPECT_EQ(SorelUtil::GetDicString(QVariant("not a dictionary"), "name"), "");
    EXPECT_EQ(SorelUtil::GetDicInt(dictionary, "count"), 12);
    EXPECT_EQ(SorelUtil::GetDicInt(dictionary, "number"), 7);
    EXPECT_EQ(SorelUtil::GetDicInt(dictionary, "null"), 0);
    EXPECT_EQ(SorelUtil::GetDicInt(QVariantList{}, "number"), 0);
    const QString uuid = SorelUtil::UUID();
    EXPECT_TRUE(
        QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").match(uuid).hasMatch());
}
