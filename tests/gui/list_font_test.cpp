/*
 * Checks GrownFont: it adds a delta to a font's size in whichever unit the font uses, pixels or
 * points, keeping its weight and family. It gives no font when the size would drop to zero or
 * below.
 */
#include <gtest/gtest.h>

#include <QFont>

#include "ui/app/list_font.h"

namespace {

// FontSizeChange grows the message font in the unit its size is given in, keeping its weight.
TEST(ListFont, GrowsBySizeChangeInPixelsOrPointsAndKeepsTheWeight)
{
    QFont pixels(QStringLiteral("DejaVu Sans"));
    pixels.setPixelSize(12);
    pixels.setBold(true);
    const auto grownPixels = GrownFont(pixels, 3);
    ASSERT_TRUE(grownPixels);
    EXPECT_EQ(grownPixels->pixelSize(), 15);
    EXPECT_TRUE(grownPixels->bold());

    QFont points(QStringLiteral("DejaVu Sans"));
    points.setPointSizeF(9);
    const auto grownPoints = GrownFont(points, 1);
    ASSERT_TRUE(grownPoints);
    EXPECT_DOUBLE_EQ(grownPoints->pointSizeF(), 10);
    EXPECT_EQ(grownPoints->family(), points.family());
}

TEST(ListFont, NoFontWhenTheSizeWouldVanish)
{
    QFont pixels;
    pixels.setPixelSize(12);
    // 12 px minus 12 gives 0, which is refused; 9 pt minus 8 gives 1 pt, which is still accepted.
    EXPECT_FALSE(GrownFont(pixels, -12));
    QFont points;
    points.setPointSizeF(9);
    EXPECT_FALSE(GrownFont(points, -9));
    EXPECT_TRUE(GrownFont(points, -8));
}

}  // namespace
