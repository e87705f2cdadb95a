/*
 * Checks the colours getRGBForIndex() writes for chosen palette indices, mostly at the ends of the
 * ranges where the expected formula changes.
 */
#include "ColorPalette.h"

#include <gtest/gtest.h>

TEST(PaletteTest, Colours)
{
    struct Case {
        uint8_t index;
        float r, g, b;
    };
    // Index 231 has every channel at step 5 of 5.999; index 17 is 17 - 16 = 1 step of blue.
    const float n = 0.7333f, top = 5.0f / 5.999f;
    const Case cases[] = {
        {0, 0, 0, 0},       {1, n, 0, 0},        {7, n, n, n},
        {8, 0, 0, 0},       {9, 1, 0, 0},        {15, 1, 1, 1},
        {16, 0, 0, 0},      {231, top, top, top}, {17, 0, 0, 1 / 5.999f},
        {232, 8 / 255.0f, 8 / 255.0f, 8 / 255.0f}, {255, 238 / 255.0f, 238 / 255.0f, 238 / 255.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.index));
        float rgb[3];
        term::getRGBForIndex(c.index, rgb);
        EXPECT_FLOAT_EQ(rgb[0], c.r);
        EXPECT_FLOAT_EQ(rgb[1], c.g);
        EXPECT_FLOAT_EQ(rgb[2], c.b);
    }
}
