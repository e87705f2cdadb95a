/*
 * Turns recognised input into calls on a Context. The dispatcher keeps nothing but its reference
 * to that object, so the operation it picks depends on the arguments alone. In most methods a
 * switch on the final or control byte makes the choice, and bytes that no case knows go to the
 * diagnostic sink through report. Control sequences first pass a chain of early returns for
 * intermediate bytes, markers and sub-parameters, so the large switch sees only plain and "?"
 * forms.
 */
#include "Dispatcher.h"

#include "Context.h"
#include "Diagnostics.h"

#include <string>

namespace term {

namespace {
void report(const char *text, uint8_t byte)
{
    std::string line(text);
    line.push_back(char(byte));
    diagnostic(line);
}
} // namespace

void Dispatcher::diacritic(uint32_t codePoint)
{
    m_context.addDiacritic(codePoint);
}

// controlChar deals with "\r" and "\n" before it calls this, so the other control bytes arrive
// here. Vertical tab and form feed (0x0B, 0x0C) start a new line just as line feed does.
void Dispatcher::otherControlChar(uint8_t byte)
{
    switch (byte) {
    case 0x05: m_context.requestDeviceAttributes(); break;
    case 0x07: m_context.bell(); break;
    case 0x08: m_context.moveCursorLeft(1); break;
    case 0x09: m_context.moveCursorToNextTabStop(); break;
    case 0x0A:
    case 0x0B:
    case 0x0C: m_context.pushCursorToNewLine(); break;
    case 0x0D: m_context.moveCursorToFarLeft(); break;
    case 0x0E: m_context.invokeCharacterSet(1); break;
    case 0x0F: m_context.invokeCharacterSet(0); break;
    default: report("Unrecognized control character: ", byte); break;
    }
}

void Dispatcher::escapeSequence(uint8_t finalByte, std::span<const uint32_t>)
{
    switch (finalByte) {
    case '7': m_context.saveCursor(); break;
    case '8': m_context.restoreCursor(); break;
    case '=':
    case '>': break; // keypad modes are not distinguished
    case 'D': m_context.pushCursorDown(); break;
    case 'E': m_context.pushCursorToFirstColOfNewLine(); break;
    case 'H': m_context.setTabStop(); break;
    case 'M': m_context.pushCursorUp(); break;
    case 'Z': m_context.requestDeviceAttributes(); break;
    case 'c': m_context.reset(); break;
    default: report("Unrecognized escaped character: ", finalByte); break;
    }
}

void Dispatcher::controlSequence(uint8_t finalByte, bool isPrivate, std::span<const uint32_t> parameters,
                                 uint8_t marker, uint8_t intermediate, uint32_t subParameters)
{
    if (marker == 0 && intermediate == 0 && finalByte == 'm') {
        // Colours and attributes: by far the most frequent, so ahead of the rest.
        m_context.selectGraphicRendition(parameters, subParameters);
        return;
    }
    if (intermediate != 0) {
        // Of these only the soft reset is used here.
        if (intermediate == '!' && finalByte == 'p' && marker == 0 && !isPrivate)
            m_context.softReset();
        return;
    }
    if (marker != 0) {
        // Secondary device attributes get the primary answer; the rest are other terminals' own.
        if (marker == '>' && finalByte == 'c')
            m_context.requestDeviceAttributes();
        return;
    }
    // Only colours and attributes, handled above, take ":" values. "ESC [ 4:3 H" arrives with bit
    // 1 set and is dropped here rather than read as row 4, column 3.
    if (subParameters != 0)
        return;
    // With "?" these final bytes do not mean margins or cursor save and restore, so they must not
    // reach the cases below.
    if (isPrivate && (finalByte == 'r' || finalByte == 's' || finalByte == 'u'))
        return;
    // A missing parameter reads as 0, the same as an explicit 0, so the operations cannot tell the
    // two apart. Widening to 64 bits keeps the largest 32-bit value positive.
    const int64_t p1 = parameters.size() > 0 ? int64_t(parameters[0]) : 0;
    const int64_t p2 = parameters.size() > 1 ? int64_t(parameters[1]) : 0;
    Context &c = m_context;
    switch (finalByte) {
    case '@': c.insertBlankCharacters(p1); break;
    case 'A': c.moveCursorUp(p1); break;
    case 'B': c.moveCursorDown(p1); break;
    case 'C': c.moveCursorRight(p1); break;
    case 'D': c.moveCursorLeft(p1); break;
    case 'E': c.moveCursorDownToFirstColumn(p1); break;
    case 'F': c.moveCursorUpToFirstColumn(p1); break;
    case 'G': c.moveCursorToColumn(p1); break;
    case 'H':
    case 'f': c.moveCursorToRowCol(p1, p2); break;
    // Modes 0 to 2 pass through and anything larger becomes -1: "ESC [ 7 J" gives -1. Testing
    // before the cast keeps a huge parameter from wrapping into a valid mode.
    case 'J': c.eraseInDisplay(EraseInDisplayMode(p1 <= 2 ? int(p1) : -1)); break;
    case 'K': c.eraseInLine(EraseInLineMode(p1 <= 2 ? int(p1) : -1)); break;
    case 'L': c.insertLines(p1); break;
    case 'M': c.deleteLines(p1); break;
    case 'P': c.deleteCharacters(p1); break;
    case 'S': c.scrollUp(p1); break;
    case 'T': c.scrollDown(p1); break;
    case 'X': c.eraseCharacters(p1); break;
    case 'Z': c.moveCursorToPreviousTabStop(p1); break;
    case 'c': c.requestDeviceAttributes(); break;
    case 'd': c.moveCursorToRow(p1); break;
    case 'g':
        // Only 0 and 3 have an effect; "ESC [ 2 g" changes nothing and is not reported.
        if (p1 == 0)
            c.clearTabStop();
        else if (p1 == 3)
            c.clearAllTabStops();
        break;
    case 'h': c.enableMode(parameters, isPrivate); break;
    case 'l': c.disableMode(parameters, isPrivate); break;
    case 'm': c.selectGraphicRendition(parameters); break;
    case 'n': c.requestDeviceStatusReport(p1); break;
    case 'p': c.reset(); break;
    case 'q':
    case 't': break; // cursor styles and window operations are not supported
    case 'r': c.setTopAndBottomMargins(p1, p2); break;
    case 's': c.saveCursor(); break;
    case 'u': c.restoreCursor(); break;
    default: report("Unrecognized control sequence: ", finalByte); break;
    }
}

void Dispatcher::charsetSequence(uint8_t designator, std::span<const uint32_t> collected)
{
    // The parser also delivers "*" and "+" designators, which end here.
    if (designator != '(' && designator != ')')
        return; // only G0 and G1 are used
    // The DEC special graphics set is "0" alone; every other set reads as ASCII.
    const bool lineDrawing = collected.size() == 1 && collected[0] == '0';
    // Slots 0 and 1 are the numbers that control bytes 0x0F and 0x0E pass to invokeCharacterSet,
    // so the two mappings must stay in step.
    m_context.designateCharacterSet(designator == '(' ? 0 : 1, lineDrawing);
}

void Dispatcher::lineAttributeSequence(uint8_t byte)
{
    if (byte == '8')
        m_context.fillWithTestPattern();
    else
        report("Unrecognized line attribute sequence: ", byte);
}

void Dispatcher::operatingSystemCommand(std::string_view text)
{
    // The size test means a bare "0;" leaves the title alone. Commands with another number, such
    // as "2;name", are ignored without a report.
    if (text.size() > 2 && text.substr(0, 2) == "0;")
        m_context.setTitle(text.substr(2));
}

} // namespace term
