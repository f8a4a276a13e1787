/*
 * One label is asked for the font and the lines it would use at several widths, to check when text
 * is shrunk, when it is cut and when its font is left alone.
 */
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "tests/support/AppTest.h"

#include <QFontMetricsF>

using LabelFitTest = testsupport::AppTest;

TEST_F(LabelFitTest, AOneLineTextTooWideIsDrawnSmallerDownToTheFloorThenCut)
{
    const QString name = QStringLiteral("发表3条班级动态😀");
    plat::Label label(QRect(0, 0, 200, 18));
    label.setFont(plat::Font::systemFont(13));
    // The widths below are shares of this measured one, so the cases hold whatever fonts the
    // machine has.
    const qreal natural = QFontMetricsF(label.font()).horizontalAdvance(name);
    // The kit's fonts are sized in pixels.
    const auto size = [](const QFont& font) {
        // Qt gives a point size of -1 for a font sized in pixels, hence the fallback to the pixel
        // size.
        return font.pointSizeF() > 0 ? font.pointSizeF() : qreal(font.pixelSize());
    };
    // For a natural width of 120 the widths are 122, 108, 60 and 108. Fitting 108 takes a scale of
    // about 0.9, above the floor of 0.75; fitting 60 would take 0.5, so shrinking stops at the
    // floor and the text is cut.
    const struct {
        const char* what;
        bool adjusts;
        qreal floor;
        int width;
        bool whole;
        bool smaller;
    } cases[] = {
        {"fits as it is", true, 0.75, int(natural) + 2, true, false},
        {"a little too wide", true, 0.75, int(natural * 0.9), true, true},
        {"too wide for the floor", true, 0.75, int(natural * 0.5), false, true},
        {"not adjusting", false, 0.75, int(natural * 0.9), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        label.setText(name);
        label.setAdjustsFontSizeToFitWidth(c.adjusts);
        label.setMinimumScaleFactor(c.floor);
        const QFont drawn = label.fontForWidth(c.width);
        EXPECT_EQ(label.displayedLines(c.width) == QStringList{name}, c.whole);
        EXPECT_EQ(size(drawn) < size(label.font()), c.smaller);
        EXPECT_GE(size(drawn), size(label.font()) * c.floor);
        if (c.whole) {
            EXPECT_LE(QFontMetricsF(drawn).horizontalAdvance(name), c.width);
        }
    }
    // Several lines keep their font.
    label.setAdjustsFontSizeToFitWidth(true);
    label.setNumberOfLines(2);
    // The same half width shrank the text on one line, so only the line count can explain the
    // unchanged font.
    EXPECT_EQ(label.fontForWidth(int(natural * 0.5)), label.font());
}
