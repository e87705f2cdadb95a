#pragma once
// The values the emulator core passes around: screen positions and character cells.

#include <cstdint>
#include <memory>
#include <utility>

namespace term {

// A position: a grid location (column, row) or a line location (position, line index).
struct LongTuple {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const LongTuple &, const LongTuple &) = default;
};

// One character cell, packed into eight bytes so that a full scrollback stays small.
// Foreground 15 and background 0 stand for the user's default colours unless the program chose
// that palette index itself (explicitForeground, explicitBackground): then they are the palette's
// colours like any other index.
// A character two cells wide is stored in its first cell; the second holds kWideTail. A character
// with marks that have no precomposed form is a combined character (Composition.h), above kWideTail.
struct StyledChar {
    // What the cell after a two-cell character holds instead of a character of its own.
    static constexpr uint32_t kWideTail = 0x110000;

    uint32_t character = 0;
    uint8_t foreground = 15;
    uint8_t background = 0;
    uint8_t bold : 1 = 0;
    uint8_t inverse : 1 = 0;
    uint8_t underline : 1 = 0;
    uint8_t blink : 1 = 0;
    uint8_t fifth : 1 = 0;
    uint8_t faint : 1 = 0;
    uint8_t explicitForeground : 1 = 0;
    uint8_t explicitBackground : 1 = 0;
    // Named so that every bit of a cell is defined: the bulk writers build cells as 64-bit words
    // from a style, and a copy of indeterminate padding would make equal cells differ in memory.
    uint8_t unused = 0;

    // A space in the default colours: what padding and erased cells hold.
    static constexpr StyledChar blank()
    {
        StyledChar c;
        c.character = ' ';
        return c;
    }
    friend bool operator==(const StyledChar &, const StyledChar &) = default;
};
static_assert(sizeof(StyledChar) == 8, "a cell must stay eight bytes");

// The allocator of a line's cells. Growing a line without a value (resize(n)) leaves the new cells
// for the caller to write, so that text appended to a line is written once, not twice; every
// other way of adding cells constructs them as usual.
template <typename T>
struct CellAllocator : std::allocator<T> {
    using std::allocator<T>::allocator;
    template <typename U>
    struct rebind {
        using other = CellAllocator<U>;
    };
    template <typename U>
    void construct(U *) noexcept
    {
    }
    template <typename U, typename... Args>
    void construct(U *p, Args &&...args)
    {
        std::construct_at(p, std::forward<Args>(args)...);
    }
};

} // namespace term
