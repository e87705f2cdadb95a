#pragma once
// What the user's input becomes on its way to the shell: the bytes of special keys, dropped file
// names, pasted text and the change of folder typed on the user's behalf. Each of these guards
// against text that would run commands by itself: control bytes reach a line editor before any
// quoting does.

#include <string>
#include <string_view>

namespace term {

// The bytes of the keys that send sequences.
enum class SpecialKey { Up, Down, Right, Left, ForwardDelete, PageUp, PageDown, Home, End, WordLeft, WordRight };
std::string_view specialKeyBytes(SpecialKey key);

// The control code that Control with a key produces (key given as its unshifted ASCII character,
// letters in either case), or -1 when the combination has none.
int controlCode(char32_t key);

// A dropped file's path as one shell word read back literally: a backslash before every ASCII
// character other than letters, digits and "-_./,:@+"; control bytes and bytes that are not UTF-8
// as $'\xNN' (a backslash would not keep a line editor from acting on them).
std::string quoteDroppedPath(std::string_view path);

// Pasted text made safe to send: ESC and the C0 controls other than tab and line breaks are
// dropped, and line breaks become CR. When the program asked for marked pastes the text is
// wrapped in ESC [ 200 ~ and ESC [ 201 ~, so that a line break is not taken as Return.
std::string preparePaste(std::string_view text, bool bracketed);

// A path as a $'…' word of bash, zsh and ksh: quote, backslash, control bytes and bytes that are
// not UTF-8 are escaped (\xNN), everything else stays as it is.
std::string dollarQuoted(std::string_view path);
// A path in single quotes (a quote inside as '\''), for shells without $'…'; only for paths
// without control bytes.
std::string singleQuoted(std::string_view path);
bool hasControlBytes(std::string_view text);

// The line that changes the shell named shellName (its process name) to a folder and clears the
// screen, or nothing when that shell is not one whose quoting is known here, or cannot be given
// the path safely.
std::string changeDirectoryLine(std::string_view shellName, std::string_view path);

} // namespace term
