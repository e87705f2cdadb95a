#include "Parser.h"

#include "CodePoints.h"
#include "Diagnostics.h"
#include "Dispatcher.h"

#include <bit>
#include <cstring>
#include <string>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace term {

namespace {
constexpr uint8_t kEscape = 0x1B;
constexpr uint8_t kBell = 0x07;
constexpr uint8_t kCancel = 0x18;
constexpr uint8_t kSubstitute = 0x1A;
constexpr uint32_t kReplacementCharacter = 0xFFFD;

void reportByte(const char *text, uint8_t byte)
{
    std::string line(text);
    line.push_back(char(byte));
    diagnostic(line);
}

// Four bytes as one little-endian word: bytes[0] in the low eight bits.
uint32_t load32(const unsigned char *bytes)
{
    static_assert(std::endian::native == std::endian::little, "the byte order of load32 is assumed");
    uint32_t w;
    std::memcpy(&w, bytes, sizeof w);
    return w;
}

// The code point of a three-byte UTF-8 sequence held in the low bytes of a word.
uint32_t decode3(uint32_t w)
{
    return (w & 0x0F) << 12 | (w >> 8 & 0x3F) << 6 | (w >> 16 & 0x3F);
}

bool isPrintableAscii(uint8_t byte)
{
    return byte >= 0x20 && byte < 0x7F;
}

// The end of the run of printable ASCII characters that starts at the given byte, looking at
// eight bytes at a time.
size_t printableRunEnd(const unsigned char *bytes, size_t i, size_t length)
{
#ifdef __SSE2__
    // Sixteen at a time: as signed bytes, the printable ones are exactly those above 0x1F and
    // below 0x7F (bytes of 0x80 and above are negative).
    const __m128i below = _mm_set1_epi8(0x1F);
    const __m128i above = _mm_set1_epi8(0x7F);
    while (i + 16 <= length) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i));
        const __m128i printable = _mm_and_si128(_mm_cmpgt_epi8(v, below), _mm_cmplt_epi8(v, above));
        const unsigned mask = unsigned(_mm_movemask_epi8(printable)) ^ 0xFFFFu;
        if (mask != 0)
            return i + size_t(std::countr_zero(mask));
        i += 16;
    }
#endif
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    while (i + 8 <= length) {
        uint64_t w;
        std::memcpy(&w, bytes + i, 8);
        // A byte below 0x20, or one of 0x7F and above, ends the run.
        const uint64_t low = (w - 0x20 * kOnes) & ~w & kHigh;
        const uint64_t high = (w | (w + kOnes)) & kHigh;
        if (low | high)
            break;
        i += 8;
    }
    while (i < length && isPrintableAscii(bytes[i]))
        ++i;
    return i;
}
} // namespace

Parser::Parser(Dispatcher &dispatcher)
    : m_dispatcher(dispatcher)
{
}

void Parser::parse(const unsigned char *bytes, size_t length)
{
    size_t i = 0;
    while (i < length) {
        if (m_state != Text) {
            parse(bytes[i++]);
            continue;
        }
        const uint8_t byte = bytes[i];
        if (isPrintableAscii(byte)) {
            // Plain text goes to the screen in runs rather than byte by byte.
            const size_t end = printableRunEnd(bytes, i + 1, length);
            m_dispatcher.text(bytes + i, end - i);
            i = end;
            continue;
        }
        if (byte == kEscape) {
            if (i + 1 < length && bytes[i + 1] == '[') {
                size_t end = parseGraphicRendition(bytes, length, i);
                if (end == i)
                    end = parseWholeControlSequence(bytes, length, i);
                if (end != i) {
                    i = end;
                    continue;
                }
            }
        } else if (byte >= 0xC2 && byte <= 0xF4) {
            const size_t end = parseUnicodeRun(bytes, i, length);
            if (end > i) {
                i = end;
                continue;
            }
        } else if (byte < 0x20) {
            // What parseTextChar does with a control character, without the two calls.
            m_dispatcher.controlChar(byte);
            ++i;
            continue;
        }
        parse(bytes[i++]);
    }
}

size_t Parser::parseUnicodeRun(const unsigned char *bytes, size_t i, size_t length)
{
    // Only what the byte-by-byte states would pass to the screen unchanged is taken here: printable
    // ASCII and complete, well-formed, shortest-form multi-byte sequences that decode to a character
    // that takes a cell (not a mark), other than a surrogate or a value beyond Unicode. The run stops before
    // anything else (including a sequence cut off by the end of the buffer), which the states then
    // handle, so both ways give the same screen and the same diagnostics.
    constexpr size_t kBatch = 256;
    uint32_t decoded[kBatch];
    size_t count = 0;
    const auto continuation = [&](size_t at) { return at < length && (bytes[at] & 0xC0) == 0x80; };
    while (i < length) {
        const uint8_t b = bytes[i];
        uint32_t c;
        size_t size;
        if (isPrintableAscii(b)) {
            c = b;
            size = 1;
        } else if (i + 4 <= length && (load32(bytes + i) & 0x00C0C0F0u) == 0x008080E0u
                   && (c = decode3(load32(bytes + i))) >= 0x800 && c - 0xD800 >= 0x800 && characterWidth(c) != 0) {
            // The three-byte form, most characters of East Asian scripts, tested and decoded
            // four bytes at a time (a lead byte 1110xxxx and two continuation bytes 10xxxxxx):
            // what the general branch below decodes, and from 0x800 up (surrogates aside) a value
            // that passes every check after it but the width. Anything else, the buffer's last
            // three bytes included, takes the general way.
            decoded[count++] = c;
            i += 3;
            if (count == kBatch) {
                m_dispatcher.text(decoded, count);
                count = 0;
            }
            continue;
        } else if (b >= 0xC2 && b <= 0xDF && continuation(i + 1)) {
            c = uint32_t(b & 0x1F) << 6 | (bytes[i + 1] & 0x3F);
            size = 2;
        } else if (b >= 0xE0 && b <= 0xEF && continuation(i + 1) && continuation(i + 2)) {
            c = uint32_t(b & 0x0F) << 12 | uint32_t(bytes[i + 1] & 0x3F) << 6 | (bytes[i + 2] & 0x3F);
            size = 3;
            if (c < 0x800)
                break;
        } else if (b >= 0xF0 && b <= 0xF4 && continuation(i + 1) && continuation(i + 2) && continuation(i + 3)) {
            c = uint32_t(b & 0x07) << 18 | uint32_t(bytes[i + 1] & 0x3F) << 12 | uint32_t(bytes[i + 2] & 0x3F) << 6
                | (bytes[i + 3] & 0x3F);
            size = 4;
            if (c < 0x10000)
                break;
        } else {
            break;
        }
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF || characterWidth(c) == 0)
            break;
        decoded[count++] = c;
        i += size;
        if (count == kBatch) {
            m_dispatcher.text(decoded, count);
            count = 0;
        }
    }
    if (count > 0)
        m_dispatcher.text(decoded, count);
    return i;
}

inline size_t Parser::parseGraphicRendition(const unsigned char *bytes, size_t length, size_t i)
{
    // What parseWholeControlSequence does with such a sequence, minus what it never holds: no
    // "?", "!" or ">", no control characters, and too few parameters to overflow (kFast is well
    // below kMaxParameters). Values wrap around exactly as there, and the parameters are there
    // ("started") as soon as a digit or ";" came, that is whenever "m" is not the first byte.
    constexpr size_t kFast = 8;
    static_assert(kFast < kMaxParameters);
    uint32_t parameters[kFast];
    size_t count = 0;
    uint32_t value = 0;
    for (size_t j = i + 2; j < length; ++j) {
        const uint8_t c = bytes[j];
        const uint32_t digit = uint32_t(c) - '0';
        if (digit < 10) {
            value = value * 10 + digit;
        } else if (c == ';') {
            if (count + 1 == kFast)
                return i;
            parameters[count++] = value;
            value = 0;
        } else if (c == 'm') {
            parameters[count] = value;
            const bool started = j > i + 2;
            m_dispatcher.selectGraphicRendition(std::span<const uint32_t>(parameters, started ? count + 1 : 0));
            return j + 1;
        } else {
            return i;
        }
    }
    return i;
}

size_t Parser::parseWholeControlSequence(const unsigned char *bytes, size_t length, size_t i)
{
    // The same rules as the byte-by-byte state below, in one loop over the buffer. The parameter
    // being read is kept in `value` and stored when a ";" or the final byte ends it; `started`
    // tells "no parameters" from "one parameter of 0". Once the parameters overflow, the last one
    // is stored as it stands and later digits go into `value` unused.
    // Only the plain form is read here: an optional "?" first, digits and ";", and a final byte.
    // Anything else (sub-parameters, other markers, intermediate bytes, controls) is left to the
    // states, consuming nothing.
    uint32_t parameters[kMaxParameters];
    size_t last = 0;
    uint32_t value = 0;
    bool started = false;
    bool isPrivate = false;
    bool overflowed = false;
    size_t j = i + 2;
    if (j < length && bytes[j] == '?') {
        isPrivate = true;
        ++j;
    }
    for (; j < length; ++j) {
        const uint8_t c = bytes[j];
        const uint32_t digit = uint32_t(c) - '0';
        if (digit < 10) {
            value = value * 10 + digit;
            started = true;
        } else if (c == ';') {
            started = true;
            if (last + 1 < kMaxParameters) {
                parameters[last++] = value;
            } else if (!overflowed) {
                parameters[last] = value;
                overflowed = true;
            }
            value = 0;
        } else if (c < 0x40 || c > 0x7E) {
            return i;
        } else {
            if (!overflowed)
                parameters[last] = value;
            m_dispatcher.controlSequence(c, isPrivate, std::span<const uint32_t>(parameters, started ? last + 1 : 0));
            return j + 1;
        }
    }
    return i;
}

void Parser::parse(uint8_t byte)
{
    switch (m_state) {
    case Text: parseTextChar(byte); break;
    case UnicodeContinuation: parseUnicodeTextChar(byte); break;
    case Escape: parseEscapeSequenceChar(byte); break;
    case CharacterSet: parseCharacterSetSequenceChar(byte); break;
    case LineAttribute: parseLineAttributeSequenceChar(byte); break;
    case ControlSequence: parseControlSequenceChar(byte); break;
    case OperatingSystemCommand: parseOperatingSystemCommandChar(byte); break;
    case EscapeIntermediate: parseEscapeIntermediateChar(byte); break;
    case IgnoredString: parseIgnoredStringChar(byte); break;
    }
}

void Parser::cancelSequence()
{
    m_collected.clear();
    m_parameters.clear();
    m_commandText.clear();
    m_private = m_parametersOverflowed = m_commandOverflowed = m_commandEscape = false;
    m_ignored = m_stringEscape = false;
    m_marker = m_intermediate = 0;
    m_subParameters = 0;
    m_state = Text;
}

void Parser::invalidUnicode(const char *text, uint8_t byte)
{
    if (text)
        reportByte(text, byte);
    else
        diagnostic("Invalid UTF-8 sequence.");
    m_dispatcher.text(kReplacementCharacter);
}

void Parser::parseTextChar(uint8_t byte)
{
    if (byte == kEscape) {
        m_state = Escape;
    } else if (byte < 0x20) {
        m_dispatcher.controlChar(byte);
    } else if (byte < 0x7F) {
        m_dispatcher.text(uint32_t(byte));
    } else if (byte == 0x7F) {
        // DEL is ignored.
    } else if (byte < 0xC0) {
        invalidUnicode("Unexpected UTF-8 continuation byte: ", byte);
    } else if (byte < 0xC2 || byte > 0xF4) {
        invalidUnicode("Illegal UTF-8 byte: ", byte);
    } else {
        const int ones = std::countl_one(byte);
        m_remaining = ones - 1;
        m_codePoint = byte & (0xFF >> (ones + 1));
        // The smallest value each length may encode; below it the form is overlong.
        m_minimum = ones == 2 ? 0x80 : ones == 3 ? 0x800 : 0x10000;
        m_state = UnicodeContinuation;
    }
}

void Parser::parseUnicodeTextChar(uint8_t byte)
{
    if (byte < 0x80 || byte > 0xBF) {
        // The sequence ends here, short: it shows as one replacement character, and the byte that
        // broke it is read again as what it is.
        m_state = Text;
        invalidUnicode("Invalid UTF-8 continuation byte: ", byte);
        parse(byte);
        return;
    }
    m_codePoint = (m_codePoint << 6) | (byte & 0x3F);
    if (--m_remaining > 0)
        return;
    m_state = Text;
    const uint32_t c = uint32_t(m_codePoint);
    if (c < m_minimum) {
        invalidUnicode(nullptr, 0);
    } else if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
        // Surrogates and values beyond Unicode are not characters.
        m_dispatcher.text(kReplacementCharacter);
    } else if (characterWidth(c) == 0) {
        m_dispatcher.diacritic(c);
    } else {
        m_dispatcher.text(c);
    }
}

void Parser::parseEscapeSequenceChar(uint8_t byte)
{
    if (byte == kCancel || byte == kSubstitute) {
        cancelSequence();
        return;
    }
    if (byte < 0x20) {
        m_dispatcher.controlChar(byte);
        return;
    }
    switch (byte) {
    case '#': m_state = LineAttribute; break;
    case '(':
    case ')':
    case '*':
    case '+':
        m_designator = byte;
        m_state = CharacterSet;
        break;
    case '[': m_state = ControlSequence; break;
    case ']': m_state = OperatingSystemCommand; break;
    case 'P':
    case 'X':
    case '^':
    case '_': m_state = IgnoredString; break;
    default:
        if (byte <= 0x2F) {
            m_state = EscapeIntermediate;
            break;
        }
        m_dispatcher.escapeSequence(byte, m_collected);
        m_collected.clear();
        m_state = Text;
        break;
    }
}

void Parser::parseCharacterSetSequenceChar(uint8_t byte)
{
    if (byte == kCancel || byte == kSubstitute) {
        cancelSequence();
    } else if (byte >= 0x20 && byte <= 0x2F) {
        if (m_collected.size() < kMaxCollected)
            m_collected.push_back(byte);
    } else if (byte >= 0x30 && byte <= 0x7C) {
        m_collected.push_back(byte);
        m_dispatcher.charsetSequence(m_designator, m_collected);
        m_collected.clear();
        m_state = Text;
    }
}

void Parser::parseLineAttributeSequenceChar(uint8_t byte)
{
    if (byte == kCancel || byte == kSubstitute) {
        cancelSequence();
        return;
    }
    m_collected.push_back(byte);
    m_dispatcher.lineAttributeSequence(byte);
    m_collected.clear();
    m_state = Text;
}

void Parser::parseControlSequenceChar(uint8_t byte)
{
    // The form is: an optional marker ("<", "=", ">" or "?"), parameters of digits separated by
    // ";" (or ":" before a sub-parameter), intermediate bytes (space to "/"), a final byte. A
    // sequence out of that order is consumed up to its final byte and ignored.
    const bool started = !m_parameters.empty() || m_marker != 0 || m_private || m_intermediate != 0;
    if (byte >= '0' && byte <= '9') {
        if (m_intermediate != 0)
            m_ignored = true;
        if (m_parameters.empty())
            m_parameters.push_back(0);
        if (!m_parametersOverflowed)
            m_parameters.back() = m_parameters.back() * 10 + uint32_t(byte - '0');
        return;
    }
    if (byte == kCancel || byte == kSubstitute) {
        cancelSequence();
        return;
    }
    if (byte < 0x20) {
        m_dispatcher.controlChar(byte);
        return;
    }
    if (byte == ';' || byte == ':') {
        if (m_intermediate != 0)
            m_ignored = true;
        if (m_parameters.empty())
            m_parameters.push_back(0);
        if (m_parameters.size() < kMaxParameters) {
            if (byte == ':')
                m_subParameters |= 1u << m_parameters.size();
            m_parameters.push_back(0);
        } else {
            m_parametersOverflowed = true;
        }
        return;
    }
    if (byte >= '<' && byte <= '?') {
        if (started)
            m_ignored = true;
        else if (byte == '?')
            m_private = true;
        else
            m_marker = byte;
        return;
    }
    if (byte >= 0x20 && byte <= 0x2F) {
        if (m_intermediate == 0)
            m_intermediate = byte;
        else
            m_ignored = true; // no sequence in use has two
        return;
    }
    if (byte == 0x7F)
        return;
    endControlSequence(byte);
}

void Parser::endControlSequence(uint8_t finalByte)
{
    if (!m_ignored)
        m_dispatcher.controlSequence(finalByte, m_private, m_parameters, m_marker, m_intermediate, m_subParameters);
    m_parameters.clear();
    m_collected.clear();
    m_private = m_parametersOverflowed = m_ignored = false;
    m_marker = m_intermediate = 0;
    m_subParameters = 0;
    m_state = Text;
}

void Parser::parseEscapeIntermediateChar(uint8_t byte)
{
    if (byte == kCancel || byte == kSubstitute) {
        cancelSequence();
    } else if (byte < 0x20) {
        m_dispatcher.controlChar(byte);
    } else if (byte >= 0x30 && byte != 0x7F) {
        // The final byte: no sequence of this form is in use, so it ends here, silently.
        m_state = Text;
    }
}

void Parser::parseIgnoredStringChar(uint8_t byte)
{
    if (byte == kCancel || byte == kSubstitute) {
        cancelSequence();
        return;
    }
    if (m_stringEscape) {
        m_stringEscape = false;
        if (byte == '\\') {
            m_state = Text;
            return;
        }
        // Any other escape ends the string and starts a sequence of its own.
        m_state = Escape;
        parse(byte);
        return;
    }
    m_stringEscape = byte == kEscape;
}

void Parser::parseOperatingSystemCommandChar(uint8_t byte)
{
    if (byte == kCancel || byte == kSubstitute) {
        cancelSequence();
        return;
    }
    const bool ends = byte == kBell || (byte == '\\' && m_commandEscape);
    if (!ends) {
        m_commandEscape = byte == kEscape;
        if (m_commandText.size() < kMaxCommandLength)
            m_commandText.push_back(char(byte));
        else
            m_commandOverflowed = true;
        return;
    }
    if (!m_commandOverflowed)
        m_dispatcher.operatingSystemCommand(m_commandText);
    m_commandText.clear();
    m_commandOverflowed = m_commandEscape = false;
    m_state = Text;
}

} // namespace term
