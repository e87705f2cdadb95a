#include "ColorPalette.h"

namespace term {

namespace {
// The basic colours are not at full strength; the bright ones are.
constexpr float kNormalLevel = 0.7333f;
// Dividing the cube steps by slightly more than 5 keeps its brightest level just below white.
constexpr float kCubeDivisor = 5.999f;
} // namespace

void getRGBForIndex(uint8_t index, float rgb[3])
{
    if (index < 16) {
        const float level = index < 8 ? kNormalLevel : 1.0f;
        rgb[0] = (index & 1) ? level : 0.0f;
        rgb[1] = (index & 2) ? level : 0.0f;
        rgb[2] = (index & 4) ? level : 0.0f;
    } else if (index < 232) {
        const int i = index - 16;
        rgb[0] = float(i / 36) / kCubeDivisor;
        rgb[1] = float((i % 36) / 6) / kCubeDivisor;
        rgb[2] = float(i % 6) / kCubeDivisor;
    } else {
        const float grey = float(int(index) * 10 - 2312) / 255.0f;
        rgb[0] = rgb[1] = rgb[2] = grey;
    }
}

} // namespace term
