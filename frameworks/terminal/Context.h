#pragma once
// The screen state of one terminal session: the main and alternate text areas, the cursor, the
// scrolling margins, tab stops, the current colours and attributes, the modes and the replies to
// the program not yet collected. The dispatcher drives it; the session collects the replies.

#include "StyledChar.h"
#include "TextArea.h"

#include <cstdint>
#include <functional>
#include <optional>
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
    // The program asked for pastes to be marked (ESC [ 200 ~ before, ESC [ 201 ~ after).
    bool bracketedPaste() const { return m_bracketedPaste; }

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
    void moveCursorToPreviousTabStop(int64_t n);
    void moveCursorToRowCol(int64_t row, int64_t column); // one-based
    void moveCursorToColumn(int64_t column);               // one-based, the row kept
    void moveCursorToRow(int64_t row);                     // one-based, the column kept
    void moveCursorDownToFirstColumn(int64_t n);
    void moveCursorUpToFirstColumn(int64_t n);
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
    // subParameters: bit i set when parameter i belongs to the one before it (written after ":").
    void selectGraphicRendition(std::span<const uint32_t> parameters, uint32_t subParameters = 0);
    // The DEC special graphics set or ASCII in G0.
    void setUseLineDrawingCharacters(bool on) { designateCharacterSet(0, on); }
    // The DEC special graphics set or ASCII in G0 or G1, and which of them is in use (SI, SO).
    void designateCharacterSet(int g, bool lineDrawing);
    void invokeCharacterSet(int g);
    void enableMode(std::span<const uint32_t> parameters, bool isPrivate);
    void disableMode(std::span<const uint32_t> parameters, bool isPrivate);

    // Replies to the program, each written when it is asked for.
    void requestDeviceAttributes();
    void requestDeviceStatusReport(int64_t n);
    // The replies not yet collected, in the order they were asked for, which are then forgotten;
    // empty when none is pending.
    std::string_view getResponse();

    void reset();
    // Modes, attributes, character sets, margins and the saved cursor back to their defaults;
    // the screen and the cursor stay.
    void softReset();
    void resize(int columns, int rows, bool notify, bool adjustBottomMargin, bool keepCursorOnLine);
    void bell();
    void setTitle(std::string_view) {}

    // The replies kept for the program at most; a stream of requests nobody collects drops the rest.
    static constexpr size_t kMaxReplyLength = 64 * 1024;

private:
    // Tab stops fall every this many columns after a reset.
    static constexpr size_t kTabWidth = 8;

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
    // A character two cells wide.
    void echoWide(uint32_t codePoint);
    void advanceAfterWrite();
    // Moves to the start of the next row for a pending wrap: the row joins the line above when
    // the cursor moves on to it; answers false when the cursor cannot move down (the foot of the
    // screen below the scrolling region), where the row is written over instead.
    bool wrap();
    void wrapAndWrite(const StyledChar &cell);
    void writeCells(const StyledChar &first, const StyledChar *second);
    void clampCursor();
    // Rows the cursor may move through with the relative moves: the region when it is in it,
    // otherwise the screen on its side of the region.
    int moveTop() const { return m_cursor.y >= m_topMargin ? m_topMargin : 0; }
    int moveBottom() const { return m_cursor.y <= m_bottomMargin ? m_bottomMargin : rows() - 1; }
    void setMode(uint32_t mode, bool isPrivate, bool on);
    // Makes the main or the alternate screen current, restoring the cursor saved for it if asked.
    void switchScreen(bool alternate, bool restore = false);
    void selectColour(std::span<const uint32_t> parameters, size_t &i, uint32_t subParameters);
    void resetTabStops();
    bool isTabStop(int column) const { return column >= 0 && size_t(column) < m_tabStops.size() && m_tabStops[size_t(column)]; }
    LongTuple &savedCursor() { return m_savedCursors[bufferIndex()]; }
    StyledChar &savedStyle() { return m_savedStyles[bufferIndex()]; }
    void addReply(std::string_view reply);

    TextArea m_main;
    TextArea m_alternate;
    TextArea *m_current;
    LongTuple m_cursor;
    // Saved with the cursor, one pair for each screen, as the two are used by different programs.
    LongTuple m_savedCursors[2];
    StyledChar m_style;
    StyledChar m_savedStyles[2];
    bool m_savedOriginMode[2] = {false, false};
    int m_topMargin = 0;
    int m_bottomMargin = 0;
    // A flag per column; every eighth column after a reset.
    std::vector<bool> m_tabStops;
    bool m_lineDrawingSets[2] = {false, false};
    int m_characterSet = 0;
    bool m_insertMode = false;
    bool m_autowrap = true;
    bool m_reverseWraparound = false;
    bool m_originMode = false;
    bool m_newlineMode = false;
    bool m_lineDrawing = false;
    bool m_pendingWrap = false;
    bool m_backgroundColorErase = true;
    bool m_cursorVisible = true;
    bool m_bracketedPaste = false;
    BellCallback m_bellCallback;
    ResizeCallback m_resizeCallback;
    std::string m_replies;
    std::string m_reply;
};

inline void Context::selectGraphicRendition(std::span<const uint32_t> parameters, uint32_t subParameters)
{
    static constexpr uint32_t kReset[] = {0};
    if (parameters.empty())
        parameters = kReset;
    for (size_t i = 0; i < parameters.size(); ++i) {
        const uint32_t p = parameters[i];
        // A parameter with sub-parameters after it is read as a whole, with them.
        if (p == 38 || p == 48 || p == 58 || (i + 1 < parameters.size() && (subParameters >> (i + 1) & 1))) {
            selectColour(parameters, i, subParameters);
            continue;
        }
        switch (p) {
        case 0:
            m_style.foreground = 15;
            m_style.background = 0;
            m_style.bold = m_style.inverse = m_style.underline = m_style.blink = m_style.fifth = 0;
            m_style.faint = m_style.explicitForeground = m_style.explicitBackground = 0;
            break;
        case 1: m_style.bold = 1; break;
        case 2: m_style.faint = 1; break;
        case 22: m_style.bold = m_style.faint = 0; break;
        case 4: m_style.underline = 1; break;
        case 24: m_style.underline = 0; break;
        case 5: m_style.blink = 1; break;
        case 25: m_style.blink = 0; break;
        case 7: m_style.inverse = 1; break;
        case 27: m_style.inverse = 0; break;
        case 39:
            m_style.foreground = 15;
            m_style.explicitForeground = 0;
            break;
        case 49:
            m_style.background = 0;
            m_style.explicitBackground = 0;
            break;
        default:
            if (p >= 30 && p <= 37) {
                m_style.foreground = uint8_t(p - 30);
                m_style.explicitForeground = 1;
            } else if (p >= 40 && p <= 47) {
                m_style.background = uint8_t(p - 40);
                m_style.explicitBackground = 1;
            } else if (p >= 90 && p <= 97) {
                m_style.foreground = uint8_t(p - 82);
                m_style.explicitForeground = 1;
            } else if (p >= 100 && p <= 107) {
                m_style.background = uint8_t(p - 92);
                m_style.explicitBackground = 1;
            }
            break;
        }
    }
}

} // namespace term
