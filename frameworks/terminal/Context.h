#pragma once
// The screen state of one terminal session: the main and alternate text areas, the cursor, the
// scrolling margins, tab stops, the current colours and attributes, the modes and one pending
// reply to the program. The dispatcher drives it; the session collects its reply.

#include "StyledChar.h"
#include "TextArea.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace term {

enum class EraseInLineMode { ToEnd = 0, ToStart = 1, All = 2 };
enum class EraseInDisplayMode { ToEnd = 0, ToStart = 1, All = 2 };

class Context {
public:
    using BellCallback = std::function<void()>;
    using ResizeCallback = std::function<void(Context &, int columns, int rows)>;

    Context(int columns, int rows, int scrollbackLines, BellCallback bell = {}, ResizeCallback resize = {});
    Context(const Context &) = delete;
    Context &operator=(const Context &) = delete;

    // State access.
    TextArea &textArea() { return *m_current; }
    const TextArea &textArea() const { return *m_current; }
    int bufferIndex() const { return m_current == &m_alternate ? 1 : 0; }
    LongTuple cursorLoc() const { return m_cursor; }
    void setCursorLoc(LongTuple loc);
    bool shouldShowCursor() const { return m_cursorVisible; }
    const StyledChar &style() const { return m_style; }
    int topMargin() const { return m_topMargin; }
    int bottomMargin() const { return m_bottomMargin; }
    bool pendingWrap() const { return m_pendingWrap; }
    bool insertMode() const { return m_insertMode; }
    bool autowrap() const { return m_autowrap; }
    bool originMode() const { return m_originMode; }

    // Output.
    void echo(uint32_t codePoint);
    // A run of printable characters (no control characters, no combining marks): the same as
    // echoing each in turn.
    void echo(const uint32_t *codePoints, size_t count);
    // A run of printable ASCII characters (0x20 to 0x7E): the same as echoing each in turn.
    // Inline, as the parser hands over every run of text through it.
    void echoAscii(const unsigned char *characters, size_t count)
    {
        // The commonest case in one write: nothing pending or special, and the run ends before
        // the last column, so that the cursor simply moves on (the first step of echoRun).
        if (!(m_lineDrawing | m_insertMode | m_pendingWrap) && m_cursor.x < columns()
            && count < size_t(columns() - m_cursor.x)) {
            m_current->writeRun(m_cursor, m_style, characters, count);
            m_cursor.x += int32_t(count);
            return;
        }
        echoAsciiSlowly(characters, count);
    }
    void addDiacritic(uint32_t mark);

    // Cursor. Counts of 0 or less mean 1.
    void moveCursorUp(int64_t n);
    void moveCursorDown(int64_t n);
    void moveCursorLeft(int64_t n);
    void moveCursorRight(int64_t n);
    void moveCursorToFarLeft()
    {
        m_cursor.x = 0;
        m_pendingWrap = false;
    }
    void moveCursorToNextTabStop();
    void moveCursorToRowCol(int64_t row, int64_t column); // one-based
    void pushCursorUp();
    void pushCursorDown();
    void pushCursorToNewLine();
    void pushCursorToFirstColOfNewLine();
    void saveCursor();
    void restoreCursor();

    // Scrolling; margins are zero-based and inclusive.
    void scrollUp(int64_t n);
    void scrollDown(int64_t n);
    void scrollUp(int top, int bottom, int64_t n);
    void scrollDown(int top, int bottom, int64_t n);
    void setTopAndBottomMargins(int64_t top, int64_t bottom); // one-based

    // Editing.
    void eraseInLine(EraseInLineMode mode);
    void eraseInDisplay(EraseInDisplayMode mode);
    void eraseCharacters(int64_t n);
    void deleteCharacters(int64_t n);
    void insertBlankCharacters(int64_t n);
    void insertLines(int64_t n);
    void deleteLines(int64_t n);
    void fillWithTestPattern();
    void clearBuffer();

    // Tabs.
    void setTabStop();
    void clearTabStop();
    void clearAllTabStops();

    // Attributes and modes.
    // Inline, as the parser applies every colour change through it.
    void selectGraphicRendition(std::span<const uint32_t> parameters);
    void setUseLineDrawingCharacters(bool on) { m_lineDrawing = on; }
    void enableMode(std::span<const uint32_t> parameters, bool isPrivate);
    void disableMode(std::span<const uint32_t> parameters, bool isPrivate);

    // Replies to the program.
    void requestDeviceAttributes() { m_pendingRequest = Request::DeviceAttributes; }
    void requestDeviceStatusReport(int64_t n);
    // The pending reply, which is then forgotten; empty when none is pending.
    std::string_view getResponse();

    void reset();
    void resize(int columns, int rows, bool notify, bool adjustBottomMargin, bool keepCursorOnLine);
    void bell();
    void setTitle(std::string_view) {}

private:
    enum class Request { None, DeviceAttributes, CursorPosition };

    int columns() const { return int(m_current->width()); }
    int rows() const { return int(m_current->height()); }
    // Cells scrolled in or inserted: spaces in the current background when background colour
    // erase applies, otherwise nothing (empty lines) or default blanks.
    std::optional<StyledChar> scrollFill() const;
    StyledChar insertedBlank() const;
    void erase(LongTuple start, LongTuple end);
    template <typename Char>
    void echoRun(const Char *characters, size_t count);
    void echoAsciiSlowly(const unsigned char *characters, size_t count);
    void advanceAfterWrite();
    void wrapAndWrite(const StyledChar &cell);
    void clampCursor();
    void setMode(uint32_t mode, bool isPrivate, bool on);
    void enterAlternateScreen(bool saveAndErase);
    void leaveAlternateScreen(bool eraseMain);

    TextArea m_main;
    TextArea m_alternate;
    TextArea *m_current;
    LongTuple m_cursor;
    LongTuple m_savedCursor;
    StyledChar m_style;
    StyledChar m_savedStyle;
    int m_topMargin = 0;
    int m_bottomMargin = 0;
    std::set<uint64_t> m_tabStops;
    bool m_insertMode = false;
    bool m_autowrap = true;
    bool m_reverseWraparound = false;
    bool m_originMode = false;
    bool m_newlineMode = false;
    bool m_lineDrawing = false;
    bool m_pendingWrap = false;
    bool m_backgroundColorErase = true;
    bool m_cursorVisible = true;
    BellCallback m_bellCallback;
    ResizeCallback m_resizeCallback;
    Request m_pendingRequest = Request::None;
    std::string m_reply;
};

inline void Context::selectGraphicRendition(std::span<const uint32_t> parameters)
{
    static constexpr uint32_t kReset[] = {0};
    if (parameters.empty())
        parameters = kReset;
    for (size_t i = 0; i < parameters.size(); ++i) {
        const uint32_t p = parameters[i];
        switch (p) {
        case 0:
            m_style.foreground = 15;
            m_style.background = 0;
            m_style.bold = m_style.inverse = m_style.underline = m_style.blink = m_style.fifth = 0;
            break;
        case 1: m_style.bold = 1; break;
        case 2: m_style.bold = 0; break;
        case 4: m_style.underline = 1; break;
        case 24: m_style.underline = 0; break;
        case 5: m_style.blink = 1; break;
        case 7: m_style.inverse = 1; break;
        case 27: m_style.inverse = 0; break;
        case 38:
        case 48:
            // Only the indexed form (5 and an index) is known; otherwise the rest reads as usual.
            if (i + 2 < parameters.size() && parameters[i + 1] == 5) {
                const uint8_t index = uint8_t(parameters[i + 2]);
                (p == 38 ? m_style.foreground : m_style.background) = index;
                i += 2;
            }
            break;
        case 39: m_style.foreground = 15; break;
        case 49: m_style.background = 0; break;
        default:
            if (p >= 30 && p <= 37)
                m_style.foreground = uint8_t(p - 30);
            else if (p >= 40 && p <= 47)
                m_style.background = uint8_t(p - 40);
            else if (p >= 90 && p <= 97)
                m_style.foreground = uint8_t(p - 82);
            else if (p >= 100 && p <= 107)
                m_style.background = uint8_t(p - 92);
            break;
        }
    }
}

} // namespace term
