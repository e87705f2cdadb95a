/*
 * Turns keys, pasted text and paths into the bytes that are sent to a shell. The functions keep no
 * state and send nothing themselves; they return the bytes or an empty result. The path quoting
 * functions that emit hex escapes step through the input one UTF-8 sequence at a time, so that
 * valid characters are copied whole and stray bytes are escaped singly. The change of folder picks
 * its quoting by shell name and gives up when neither form fits.
 */
#include "ShellInput.h"

#include <algorithm>
#include <array>

namespace term {

namespace {

// The length of the UTF-8 sequence that starts at text[i], or 0 when none does.
size_t utf8SequenceLength(std::string_view text, size_t i)
{
    // The index i must lie inside the text. The bytes after it are read only once the length check
    // below has passed.
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b = byte(i);
    size_t n = 0;
    char32_t c = 0;
    if (b < 0x80)
        return 1;
    // C0 and C1 could only begin overlong forms, F5 and above only values past U+10FFFF, and 80 to
    // BF continue a sequence, so none of them starts one.
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        c = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        c = b & 0x07;
    } else {
        return 0;
    }
    if (i + n > text.size())
        return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        // Each following byte adds six bits: E2 82 AC builds 0x2, 0x82 and then 0x20AC. E0 80 AF
        // would build 0x2F, which the overlong check rejects.
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values past the last code point are not UTF-8.
    if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return n;
}

bool isControl(unsigned char b)
{
    return b < 0x20 || b == 0x7F;
}

void appendHexEscape(std::string &out, unsigned char b)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
}

} // namespace

std::string_view specialKeyBytes(SpecialKey key)
{
    switch (key) {
    case SpecialKey::Up: return "\x1bOA";
    case SpecialKey::Down: return "\x1bOB";
    case SpecialKey::Right: return "\x1bOC";
    case SpecialKey::Left: return "\x1bOD";
    case SpecialKey::ForwardDelete: return "\x1b[3~";
    case SpecialKey::PageUp: return "\x1b[5~";
    case SpecialKey::PageDown: return "\x1b[6~";
    case SpecialKey::Home: return "\x1bOH";
    case SpecialKey::End: return "\x1bOF";
    // The literal is split because a hex escape takes in all hex digits that follow, and b is one;
    // the same goes for f below.
    case SpecialKey::WordLeft: return "\x1b" "b";
    case SpecialKey::WordRight: return "\x1b" "f";
    }
    return {};
}

int controlCode(char32_t key)
{
    // Either case gives the same code, so c and C both give 3.
    if (key >= 'a' && key <= 'z')
        return int(key - 'a' + 1);
    if (key >= 'A' && key <= 'Z')
        return int(key - 'A' + 1);
    // The digits 2 to 8 stand in for the symbols beside them. Zero is a real result here, so a
    // caller must compare with -1 to detect a key without a code.
    switch (key) {
    case '@':
    case ' ':
    case '2': return 0;
    case '[':
    case '3': return 27;
    case '\\':
    case '4': return 28;
    case ']':
    case '5': return 29;
    case '^':
    case '6': return 30;
    case '_':
    case '-':
    case '7': return 31;
    case '?':
    case '8': return 127;
    default: return -1;
    }
}

bool hasControlBytes(std::string_view text)
{
    for (const char c : text) {
        if (isControl(static_cast<unsigned char>(c)))
            return true;
    }
    return false;
}

std::string quoteDroppedPath(std::string_view path)
{
    std::string out;
    out.reserve(path.size() * 2);
    for (size_t i = 0; i < path.size();) {
        const auto b = static_cast<unsigned char>(path[i]);
        const size_t n = utf8SequenceLength(path, i);
        // Only one byte is consumed, and the scan resumes at the next, so a broken sequence does
        // not swallow valid characters after it. Each escape has its own quotes, which keeps a
        // following hex digit out of it: "a", a line feed and "b" become a$'\x0a'b.
        if (n == 0 || isControl(b)) {
            out += "$'";
            appendHexEscape(out, b);
            out += '\'';
            ++i;
            continue;
        }
        if (n == 1) {
            const bool plain = (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z')
                || std::string_view("-_./,:@+").find(char(b)) != std::string_view::npos;
            if (!plain)
                out += '\\';
        }
        out.append(path.substr(i, n));
        i += n;
    }
    return out;
}

std::string preparePaste(std::string_view text, bool bracketed)
{
    std::string out;
    // The extra 12 bytes are the two markers of six bytes each.
    out.reserve(text.size() + 12);
    if (bracketed)
        out += "\x1b[200~";
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        // A CR LF pair becomes one CR, so a line break is not sent twice.
        if (b == '\r') {
            out += '\r';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (b == '\n') {
            out += '\r';
        } else if (b == '\t' || b >= 0x20) {
            out += char(b);
        }
    }
    if (bracketed)
        out += "\x1b[201~";
    return out;
}

std::string dollarQuoted(std::string_view path)
{
    std::string out = "$'";
    for (size_t i = 0; i < path.size();) {
        const auto b = static_cast<unsigned char>(path[i]);
        const size_t n = utf8SequenceLength(path, i);
        if (n == 0 || isControl(b)) {
            appendHexEscape(out, b);
            ++i;
            continue;
        }
        // These two would end the word or start an escape: it's becomes $'it\'s'.
        if (b == '\'' || b == '\\')
            out += '\\';
        out.append(path.substr(i, n));
        i += n;
    }
    out += '\'';
    return out;
}

std::string singleQuoted(std::string_view path)
{
    std::string out = "'";
    for (const char c : path) {
        // A backslash means nothing inside single quotes, so the quoting is closed, an escaped
        // quote added and the quoting opened again: it's becomes 'it'\''s'.
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

std::string changeDirectoryLine(std::string_view shellName, std::string_view path)
{
    if (path.empty())
        return {};
    // A login shell's process name commonly starts with a dash, as in -zsh.
    if (!shellName.empty() && shellName.front() == '-')
        shellName.remove_prefix(1);
    static constexpr std::array<std::string_view, 4> kDollarQuoting = {"bash", "zsh", "ksh", "mksh"};
    static constexpr std::array<std::string_view, 3> kSingleQuoting = {"sh", "dash", "ash"};
    const auto named = [shellName](const auto &names) {
        return std::find(names.begin(), names.end(), shellName) != names.end();
    };
    std::string word;
    if (named(kDollarQuoting))
        word = dollarQuoted(path);
    else if (named(kSingleQuoting) && !hasControlBytes(path))
        word = singleQuoted(path);
    else
        return {};
    // The double dash keeps a folder named -old from being read as options, the screen is cleared
    // only if cd succeeds, and the final CR acts as Return. Shells set to ignore lines with a
    // leading space leave this one out of their history.
    return " cd -- " + word + " && clear\r";
}

} // namespace term
