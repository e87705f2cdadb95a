#include "Composition.h"

#include <algorithm>
#include <iterator>

namespace term {

namespace {
struct Composition {
    uint32_t base;
    uint32_t mark;
    uint32_t composed;
};

constexpr Composition kCompositions[] = {
#include "CompositionTable.inc"
};
} // namespace

uint32_t combineCodepoints(uint32_t base, uint32_t mark)
{
    const auto less = [](const Composition &c, std::pair<uint32_t, uint32_t> key) {
        return c.base != key.first ? c.base < key.first : c.mark < key.second;
    };
    const auto it = std::lower_bound(std::begin(kCompositions), std::end(kCompositions),
                                     std::make_pair(base, mark), less);
    if (it != std::end(kCompositions) && it->base == base && it->mark == mark)
        return it->composed;
    return base;
}

} // namespace term
