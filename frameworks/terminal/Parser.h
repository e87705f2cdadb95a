#pragma once
// Turns the bytes a program writes into calls on the dispatcher: printable characters, combining
// marks, control characters, escape sequences, character-set designations, line attributes,
// control sequences with parameters and operating-system commands. It decodes UTF-8 itself and
// keeps all progress between calls, so a sequence may be split across reads anywhere.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace term {

class Dispatcher;

class Parser {
public:
    // Bounds on what one sequence may collect, so that output that never ends a sequence cannot
    // make memory grow: longer operating-system commands are dropped whole, further parameters
    // and intermediate bytes are ignored.
    static constexpr size_t kMaxCommandLength = 4096;
    static constexpr size_t kMaxParameters = 32;
    static constexpr size_t kMaxCollected = 32;

    enum State {
        Text = 0,
        UnicodeContinuation = 1,
        Escape = 2,
        CharacterSet = 3,
        LineAttribute = 4,
        ControlSequence = 5,
        OperatingSystemCommand = 6,
        // An escape sequence with intermediate bytes (ESC "%" "G", ESC " " "F"): consumed whole.
        EscapeIntermediate = 7,
        // A device-control, start-of-string, privacy or application string: consumed up to its
        // terminator (ESC "\").
        IgnoredString = 8,
    };

    explicit Parser(Dispatcher &dispatcher);

    void parse(const unsigned char *bytes, size_t length);
    void parse(const char *bytes, size_t length) { parse(reinterpret_cast<const unsigned char *>(bytes), length); }
    void parse(uint8_t byte);

    State state() const { return State(m_state); }

private:
    void parseTextChar(uint8_t byte);
    void parseUnicodeTextChar(uint8_t byte);
    void parseEscapeSequenceChar(uint8_t byte);
    void parseCharacterSetSequenceChar(uint8_t byte);
    void parseLineAttributeSequenceChar(uint8_t byte);
    void parseControlSequenceChar(uint8_t byte);
    void parseOperatingSystemCommandChar(uint8_t byte);
    void parseEscapeIntermediateChar(uint8_t byte);
    void parseIgnoredStringChar(uint8_t byte);
    // A malformed UTF-8 sequence or byte: reported, and shown as U+FFFD.
    void invalidUnicode(const char *text, uint8_t byte);
    void endControlSequence(uint8_t finalByte);
    // Passes the run of printable characters, ASCII or UTF-8, that starts at bytes[i] to the
    // dispatcher; answers where it ends (i itself when the first character needs the states).
    size_t parseUnicodeRun(const unsigned char *bytes, size_t i, size_t length);
    // Parses a whole control sequence starting at bytes[i] (ESC "[") when it ends within the
    // buffer and holds no control characters, and answers where it ends; answers i itself,
    // consuming nothing, otherwise.
    size_t parseWholeControlSequence(const unsigned char *bytes, size_t length, size_t i);
    // The same for the commonest sequence by far, colours and attributes: ESC "[", at most a few
    // parameters of digits separated by ";", then "m". Answers i itself, consuming nothing, for
    // anything else, which parseWholeControlSequence then reads.
    size_t parseGraphicRendition(const unsigned char *bytes, size_t length, size_t i);
    // CAN and SUB cancel the sequence in progress; nothing of it is acted on.
    void cancelSequence();

    Dispatcher &m_dispatcher;
    std::vector<uint32_t> m_collected;
    std::vector<uint32_t> m_parameters;
    std::string m_commandText;
    uint8_t m_designator = 0;
    int32_t m_codePoint = 0;
    int32_t m_remaining = 0;
    uint32_t m_minimum = 0;
    uint32_t m_subParameters = 0;
    uint8_t m_marker = 0;
    uint8_t m_intermediate = 0;
    bool m_ignored = false;
    bool m_stringEscape = false;
    bool m_private = false;
    bool m_parametersOverflowed = false;
    bool m_commandOverflowed = false;
    bool m_commandEscape = false;
    int m_state = Text;
};

} // namespace term
