#include "platform/ui/Image.h"
#include "tests/support/AppTest.h"

#include <QPainter>

#include <gtest/gtest.h>

class UiStretchedImageTest : public testsupport::AppTest {};

// Corners inside the caps keep their size; the rest stretches.
TEST_F(UiStretchedImageTest, CapsKeepTheirSizeWhileTheMiddleStretches)
{
    QPixmap picture(20, 20);
    picture.fill(Qt::white);
    {
        QPainter p(&picture);
        p.fillRect(0, 0, 4, 4, Qt::red);    // top-left corner, inside the caps
        p.fillRect(16, 16, 4, 4, Qt::blue); // bottom-right corner
    }
    const QPixmap out = plat::Image::stretched(picture, plat::EdgeInsets{5, 5, 5, 5}, QSize(100, 40));
    ASSERT_EQ(plat::Image::pointSize(out), QSize(100, 40));
    const QImage image = out.toImage();
    const qreal r = out.devicePixelRatio();
    auto at = [&](int x, int y) { return QColor(image.pixel(int(x * r), int(y * r))); };
    EXPECT_EQ(at(3, 3), QColor(Qt::red));
    EXPECT_EQ(at(5, 5), QColor(Qt::white));
    EXPECT_EQ(at(97, 37), QColor(Qt::blue));
    EXPECT_EQ(at(96, 36), QColor(Qt::blue));
    EXPECT_EQ(at(95, 35), QColor(Qt::white)); // the cap's first column, before the corner
    EXPECT_EQ(at(50, 20), QColor(Qt::white));
    EXPECT_TRUE(plat::Image::stretched(QPixmap(), {}, QSize(10, 10)).isNull());
}
