#pragma once
// Guessing the text encoding of a file before it is opened as text.
//
// Tuned for telling UTF-8 and plain ASCII from the Japanese legacy encodings (Shift-JIS, EUC-JP,
// ISO-2022-JP) and from UTF-16. It combines byte-order marks, UTF-8 and UTF-16 tests, a sniffer
// that decodes the text in each legacy candidate (QOTextSniffer.h) and the file's line-break style.
// When it cannot decide it answers QOUnknownStringEncoding, and the caller uses its own default.
//
// Detection reads at most the first kQOEncodingSampleLimit bytes, cut at a character boundary;
// the sniffer decodes up to 256 KiB of it, from the first byte beyond ASCII on.
// Detections keep no shared state and may run on any thread at the same time.

#include "QOStringEncoding.h"

#include <QByteArrayView>
#include <QList>
#include <QUrl>
#include <array>

// One row of the sniffer table: an encoding the detector can answer and how it is probed.
struct QOSniffer {
    QOScriptEncoding encoding;       // the encoding the row stands for
    QOScriptEncoding probeEncoding;  // the encoding the sniffer decodes for this row (0: none)
    qint64 kind;                     // 1 Mac encoding (CR breaks), 2 Windows code page (CRLF), 3 other
    bool enabled;                    // per detection: the row may be answered
    qint64 state;                    // per detection: −1 not enabled, 0 enabled but no candidate, 1 candidate
};

inline constexpr int QONumberOfSniffers = 17;

// The table with its terminating row (encoding −1) behind the last one. Detections work on a copy.
using QOSnifferTable = std::array<QOSniffer, QONumberOfSniffers + 1>;
extern const QOSnifferTable QOSniffers;

// The encodings a detection may answer: UTF-8, ISO-2022-JP, EUC-JP, Windows Japanese and UTF-16.
QList<QOStringEncoding> QOEnabledEncodings();

// A copy of the table prepared for one detection: enabled where the row's encoding is in `enabled`,
// state 0 for enabled rows and −1 for the others.
QOSnifferTable QOSnifferTableWithEnabledEncodings(const QList<QOStringEncoding> &enabled);

// The sniffer's answer for 7-bit text without escape sequences.
inline constexpr int kQOSniffSevenBitText = 9999;

// Marks the candidate rows of `table` (state 1) and answers their number, 0 for none, or
// kQOSniffSevenBitText for 7-bit text. With `filterByLineBreaks` a Mac or Windows row whose
// line-break style does not match the text's is dropped again.
int sniffWithEnabledEncodings(QOSnifferTable &table, const char *bytes, qsizetype length, bool filterByLineBreaks);

// UTF-8 of every sequence length; an incomplete sequence at the very end is accepted, because
// samples can end anywhere. An empty buffer is plausible.
bool isPossibleUTF8(const char *bytes, qsizetype length);
// Strictly valid UTF-8 (no overlong forms, surrogates or code points past U+10FFFF, nothing
// incomplete); `hasMultibyte` tells whether a sequence of two or more bytes occurs.
bool isValidUTF8(const char *bytes, qsizetype length, bool *hasMultibyte = nullptr);
// A CR or LF byte preceded by a zero byte within the first 2000 bytes.
bool isPossibleUTF16(const char *bytes, qsizetype length);
// 0 no line breaks, 1 CR, 2 CRLF, 3 LF: the style that dominates the first breaks.
int sniffLineBreakType(const char *bytes, qsizetype length);
// A byte of 0x80 or more, or an escape byte (0x1B).
bool containsHighASCII(const char *bytes, qsizetype length);

// At most this much of a file is examined.
inline constexpr qsizetype kQOEncodingSampleLimit = 1024 * 1024;

// The length of the first `length` bytes of a longer text, cut back to a character boundary.
qsizetype QOSampleLengthAtCharacterBoundary(const char *bytes, qsizetype length);

class QOEncodingDetector {
public:
    // The encoding of the file's text. QOUnknownStringEncoding for an empty or non-file URL, a
    // property-list or XML file (they declare their own encoding), something that is not a
    // regular file, a file that cannot be read, and text whose encoding could not be decided.
    QOStringEncoding encodingForFileAtURL(const QUrl &url) const;

    // The encoding of a text sample (the whole text, or a prefix cut at a character boundary).
    static QOStringEncoding encodingForSample(QByteArrayView sample);
};
