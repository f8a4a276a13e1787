/*
 * Pictures are loaded both from a file and from the same bytes in memory, and their pixel sizes,
 * point sizes and failures are compared. Each test writes its input under the test's home folder
 * first, then expects both ways of loading to agree.
 */
#include "platform/ui/Image.h"
#include "tests/support/AppTest.h"
#include "tests/support/PicturesOfSize.h"

#include <QFile>
#include <QImage>

class ImageTest : public testsupport::AppTest {};

TEST_F(ImageTest, DrawingsShowAtTheirSizeInPointsAndFilesAreRenderedForTheSharpScreen)
{
    const QByteArray drawing = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='6'>"
                               "<rect width='10' height='6' fill='#ff0000'/></svg>";
    const QString path = homePath() + "/drawing.svg";
    {
        // The inner scope closes the file, so the bytes are on disk before the picture is read
        // back.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(drawing);
    }

    const QPixmap fromFile = plat::Image::fromFile(path);
    EXPECT_EQ(fromFile.size(), QSize(20, 12));
    EXPECT_EQ(fromFile.devicePixelRatio(), 2.0);
    // Pixels, not points, are counted here: (10, 6) is the middle of the 20 by 12 picture and
    // would lie outside one of 10 by 6.
    EXPECT_EQ(fromFile.toImage().pixelColor(10, 6), QColor(255, 0, 0));
    for (const QPixmap& picture : {fromFile, plat::Image::fromData(drawing)})
        EXPECT_EQ(plat::Image::pointSize(picture), QSize(10, 6));
    EXPECT_TRUE(plat::Image::fromData("<svg").isNull());
}

// Pictures of files and bytes from outside the bundle come no larger than a
// screen shows them; one that claims more pixels than a photo holds is no
// picture, whatever its few bytes (a drawing is drawn within the screen).
TEST_F(ImageTest, PicturesFromOutsideAreDecodedWithinTheScreensBounds)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QSize pixels; // invalid: no picture
    };
    // The longer side is held to 2048 and the other follows in proportion: 3000 by 2000 gives 2000
    // * 2048 / 3000 = 1365, and the drawing's 2 to 1 shape gives 1024. A picture within the bound
    // keeps its own size.
    const QList<Case> cases{
        {"photo.png", testsupport::pngOfSize(QSize(640, 480)), QSize(640, 480)},
        {"large.png", testsupport::pngOfSize(QSize(3000, 2000)), QSize(2048, 1365)},
        {"spoiled.png", testsupport::pngOfSize(QSize(5600, 5600), QColor(Qt::gray), true), QSize()},
        {"vast.svg",
         "<svg xmlns='http://www.w3.org/2000/svg' width='100000' height='50000'>"
         "<rect width='100000' height='50000' fill='#ff0000'/></svg>",
         QSize(2048, 1024)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = homePath() + "/" + c.name;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        // Closed by hand, since fromFile reads the path while this QFile is still in scope.
        file.close();
        for (const QPixmap& picture : {plat::Image::fromFile(path), plat::Image::fromData(c.bytes)}) {
            EXPECT_EQ(picture.isNull(), !c.pixels.isValid());
            if (c.pixels.isValid()) {
                EXPECT_EQ(picture.size(), c.pixels);
            }
        }
    }
}
