#pragma once
// Maps what the parser recognised onto operations of the screen state: a VT102-class terminal
// with the xterm additions of the alternate screen, bright, 256 and direct colours, and tab and
// line moves. Unknown control functions are reported as diagnostics and otherwise ignored;
// sequences of the forms only newer terminals use (with a marker other than "?", intermediate
// bytes or sub-parameters) are ignored silently unless known.

#include "Context.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace term {

class Dispatcher {
public:
    explicit Dispatcher(Context &context) : m_context(context) {}

    // Text goes straight to the screen; inline, as the parser calls these for every run.
    void text(uint32_t codePoint) { m_context.echo(codePoint); }
    // A run of printable ASCII characters: the same as text for each of them.
    void text(const unsigned char *characters, size_t count) { m_context.echoAscii(characters, count); }
    // A run of printable code points (no controls, no combining marks): text for each of them.
    void text(const uint32_t *codePoints, size_t count) { m_context.echo(codePoints, count); }
    void diacritic(uint32_t codePoint);
    // Line breaks and carriage returns, two in every line of output, without the dispatch.
    void controlChar(uint8_t byte)
    {
        if (byte == '\r')
            m_context.moveCursorToFarLeft();
        else if (byte == '\n')
            m_context.pushCursorToNewLine();
        else
            otherControlChar(byte);
    }
    void escapeSequence(uint8_t finalByte, std::span<const uint32_t> collected);
    // marker: "<", "=" or ">" before the parameters ("?" sets isPrivate instead), or 0;
    // intermediate: the byte between space and "/" before the final byte, or 0;
    // subParameters: bit i set when parameter i followed a ":" rather than a ";".
    void controlSequence(uint8_t finalByte, bool isPrivate, std::span<const uint32_t> parameters, uint8_t marker = 0,
                         uint8_t intermediate = 0, uint32_t subParameters = 0);
    // Colours and attributes: controlSequence('m', false, parameters) without the dispatch.
    void selectGraphicRendition(std::span<const uint32_t> parameters) { m_context.selectGraphicRendition(parameters); }
    void charsetSequence(uint8_t designator, std::span<const uint32_t> collected);
    void lineAttributeSequence(uint8_t byte);
    void operatingSystemCommand(std::string_view text);

private:
    void otherControlChar(uint8_t byte);

    Context &m_context;
};

} // namespace term
