#include "platform/ui/Image.h"
#include "tests/support/AppTest.h"

#include <QFile>
#include <QImage>

class ImageTest : public testsupport::AppTest {};

TEST_F(ImageTest, DrawingsShowAtTheirSizeInPointsAndFilesAreRenderedForTheSharpScreen)
{
    const QByteArray drawing = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='6'>"
                               "<rect width='10' height='6' fill='#ff0000'/></svg>";
    const QString path = homePath() + "/drawing.svg";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(drawing);
    }

    const QPixmap fromFile = plat::Image::fromFile(path);
    EXPECT_EQ(fromFile.size(), QSize(20, 12));
    EXPECT_EQ(fromFile.devicePixelRatio(), 2.0);
    EXPECT_EQ(fromFile.toImage().pixelColor(10, 6), QColor(255, 0, 0));
    for (const QPixmap& picture : {fromFile, plat::Image::fromData(drawing)})
        EXPECT_EQ(plat::Image::pointSize(picture), QSize(10, 6));
    EXPECT_TRUE(plat::Image::fromData("<svg").isNull());
}
