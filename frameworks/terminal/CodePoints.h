#pragma once
// How many cells a character takes on the screen, by table (the Unicode version of the
// composition table): 0 for marks, format and other zero-width characters, which join the cell
// before them; 2 for East Asian wide and fullwidth characters (most emoji among them); 1 otherwise.

#include <cstdint>

namespace term {

namespace detail {
extern const uint8_t kWidthBlockIndex[];
extern const uint8_t kWidthBlocks[][64];
} // namespace detail

inline int characterWidth(uint32_t c)
{
    // Nothing below the combining diacritical marks joins another cell or takes two.
    if (c < 0x300)
        return 1;
    // The unified ideographs, the bulk of Chinese and Japanese text, without the table.
    if (c - 0x4E00 < 0x5200)
        return 2;
    if (c >= 0x110000)
        return 1;
    const uint8_t block = detail::kWidthBlockIndex[c >> 8];
    return (detail::kWidthBlocks[block][(c & 0xFF) >> 2] >> ((c & 3) * 2)) & 3;
}

} // namespace term
