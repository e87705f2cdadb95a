#pragma once
// Joining a combining mark to the character before it.

#include <cstdint>

namespace term {

// The canonical composition (normalisation form C) of a base character and a mark that takes no
// cell of its own; the base itself when no precomposed character exists (the mark is dropped).
// Works on whole code points, so characters beyond the Basic Multilingual Plane are kept intact.
uint32_t combineCodepoints(uint32_t base, uint32_t mark);

} // namespace term
