#pragma once
// Joining a combining mark to the character before it.

#include <cstdint>
#include <string>

namespace term {

// The canonical composition (normalisation form C) of a base character and a mark that takes no
// cell of its own; the base itself when no precomposed character exists.
// Works on whole code points, so characters beyond the Basic Multilingual Plane are kept intact.
uint32_t combineCodepoints(uint32_t base, uint32_t mark);

// A character with marks that have no precomposed form together (x and U+0301, a digit and
// U+20DD, a letter and a variation selector) stands in its cell as one value above every code
// point and above the second cell of a wide character: a combined character, which stands for its
// base and its marks in order.
constexpr uint32_t kFirstCombinedCharacter = 0x110001;
// Marks kept on one cell; further ones are dropped.
constexpr size_t kMaxMarksPerCell = 8;
// Combined characters a process keeps at most (they are shared by every screen and kept for good);
// beyond them a new combination keeps its base and drops the mark.
constexpr uint32_t kMaxCombinedCharacters = 1u << 16;

inline bool isCombinedCharacter(uint32_t c)
{
    return c >= kFirstCombinedCharacter;
}

// A cell's character with a mark joined to it: the precomposed character where one exists, else a
// combined character holding the base and its marks. The character itself when the mark cannot
// be kept (too many marks on the cell, or no room for another combination).
uint32_t joinMark(uint32_t character, uint32_t mark);

// Appends the code points a cell's character stands for: itself, or a combined character's base
// and marks.
void appendCodePoints(std::u32string &out, uint32_t character);

// The first code point a cell's character stands for (a combined character's base).
uint32_t baseCharacter(uint32_t character);

} // namespace term
