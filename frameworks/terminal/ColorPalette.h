#pragma once
// The 256-colour palette of the terminal: 16 basic colours, a 6×6×6 cube and a 24-step grey ramp.

#include <cstdint>

namespace term {

// Writes red, green and blue (each 0 to 1) of a palette index into rgb[0..2].
void getRGBForIndex(uint8_t index, float rgb[3]);

} // namespace term
