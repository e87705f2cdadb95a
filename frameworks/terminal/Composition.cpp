/*
 * Turns a character and the marks after it into one 32-bit value that fits a cell. joinMark looks
 * for a precomposed character through combineCodepoints; failing that, it enters the whole
 * sequence in a table shared by the process and returns its number. appendCodePoints and
 * baseCharacter turn such numbers back into code points under the same lock. Entries are not
 * removed, so a number keeps its meaning while the process runs.
 */
#include "Composition.h"
#include "StyledChar.h"

#include <algorithm>
#include <deque>
#include <iterator>
#include <mutex>
#include <unordered_map>

namespace term {

namespace {
struct Composition {
    uint32_t base;
    uint32_t mark;
    uint32_t composed;
};

// The rows must be sorted by base and then by mark, since combineCodepoints searches them by
// halves.
constexpr Composition kCompositions[] = {
#include "CompositionTable.inc"
};

static_assert(kFirstCombinedCharacter == StyledChar::kWideTail + 1, "combined characters follow the wide tail");

// The combined characters made so far: each sequence once, numbered in the order they came. Any
// screen's thread may join marks or read them back (the screens of a process share them).
struct CombinedCharacters {
    std::mutex mutex;
    std::deque<std::u32string> sequences;
    std::unordered_map<std::u32string, uint32_t> numbers;
};

CombinedCharacters &combinedCharacters()
{
    // Never destroyed: a screen may still be read while the process ends.
    static auto *table = new CombinedCharacters;
    return *table;
}

// Under the table's lock: the sequence a combined character stands for, or nothing.
const std::u32string *sequenceOf(CombinedCharacters &table, uint32_t character)
{
    // The number is the position plus the first value, so 0x110003 is sequences[2]. A smaller
    // character wraps round to a huge index and finds nothing.
    const uint32_t index = character - kFirstCombinedCharacter;
    return index < table.sequences.size() ? &table.sequences[index] : nullptr;
}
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

uint32_t joinMark(uint32_t character, uint32_t mark)
{
    if (!isCombinedCharacter(character)) {
        const uint32_t composed = combineCodepoints(character, mark);
        if (composed != character)
            return composed;
    }
    CombinedCharacters &table = combinedCharacters();
    std::lock_guard lock(table.mutex);
    std::u32string sequence;
    if (isCombinedCharacter(character)) {
        const std::u32string *marked = sequenceOf(table, character);
        // The size counts the base too: a full cell holds 9 code points, the base and 8 marks.
        if (!marked || marked->size() > kMaxMarksPerCell)
            return character;
        sequence = *marked;
    } else {
        sequence.push_back(char32_t(character));
    }
    sequence.push_back(char32_t(mark));
    // Looked up before the limit is checked, so known sequences still join when the table is full.
    if (const auto it = table.numbers.find(sequence); it != table.numbers.end())
        return it->second;
    if (table.sequences.size() >= kMaxCombinedCharacters)
        return character;
    const uint32_t number = kFirstCombinedCharacter + uint32_t(table.sequences.size());
    // Copied here because the next line moves the string away. If x with U+0301 comes first it
    // gets 0x110001; a further mark on it makes a new entry, and the shorter one stays valid.
    table.sequences.push_back(sequence);
    table.numbers.emplace(std::move(sequence), number);
    return number;
}

void appendCodePoints(std::u32string &out, uint32_t character)
{
    if (!isCombinedCharacter(character)) {
        out.push_back(char32_t(character));
        return;
    }
    CombinedCharacters &table = combinedCharacters();
    std::lock_guard lock(table.mutex);
    if (const std::u32string *sequence = sequenceOf(table, character))
        out += *sequence;
}

uint32_t baseCharacter(uint32_t character)
{
    if (!isCombinedCharacter(character))
        return character;
    CombinedCharacters &table = combinedCharacters();
    std::lock_guard lock(table.mutex);
    const std::u32string *sequence = sequenceOf(table, character);
    // A number that was not handed out reads as a space.
    return sequence ? uint32_t(sequence->front()) : uint32_t(' ');
}

} // namespace term
