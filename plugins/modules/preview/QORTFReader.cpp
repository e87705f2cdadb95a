/*
 * Turns RTF bytes into a list of text runs, each with one character format, in a single pass.
 * Opening braces save the current state and closing braces restore it, so styles and hidden parts
 * end with their group. Text goes through emit, which starts a new run when the style differs,
 * while escaped bytes are gathered first and decoded together. Unknown control words are skipped
 * and their groups read on as text.
 */
#include "QORTFReader.h"

#include <QColor>
#include <QStringDecoder>

namespace {
// Copied whole onto the stack at each opening brace, so a field added here is scoped to its group
// automatically.
struct State {
    bool bold = false, italic = false, underline = false, strike = false;
    int halfPoints = 24;   // \fs
    int colour = 0;        // \cf: index into the colour table (0: automatic)
    int skipAfterUnicode = 1;   // \uc
    bool hidden = false;   // a destination not shown
    bool colourTable = false;
};

// Destinations whose content is not text.
bool isHiddenDestination(const QByteArray &word)
{
    static const char *const kHidden[] = {"fonttbl", "stylesheet", "info", "pict", "object", "fldinst", "header", "footer",
                                          "headerl", "headerr", "footerl", "footerr", "listtable", "listoverridetable",
                                          "revtbl", "rsidtbl", "generator", "xmlnstbl", "themedata", "colorschememapping",
                                          "datastore", "latentstyles", "filetbl", "mmathPr", "pgdsctbl", "nonshppict"};
    for (const char *h : kHidden)
        if (word == h)
            return true;
    return false;
}
} // namespace

QString QORTFReader::plainText(const QList<Run> &runs)
{
    QString out;
    for (const Run &r : runs)
        out += r.text;
    return out;
}

QList<QORTFReader::Run> QORTFReader::read(const QByteArray &data, const QFont &baseFont)
{
    QList<Run> runs;
    // Data that is not RTF gives an empty list, not an error.
    if (!isRTF(data))
        return runs;
    QList<State> stack;
    State st;
    QList<QColor> colours;
    QColor pendingColour;
    QByteArray codePage = "windows-1252";
    QString text;
    QByteArray pendingBytes;   // \'hh bytes waiting to be decoded together
    // Bytes are decoded as a batch because a character in an East Asian code page can take two of
    // them. The code page is looked up here, at decoding time, with windows-1252 as the fallback.
    auto flushBytes = [&] {
        if (pendingBytes.isEmpty())
            return;
        QStringDecoder decoder(codePage.constData());
        if (!decoder.isValid())
            decoder = QStringDecoder("windows-1252");
        text += decoder.decode(pendingBytes);
        pendingBytes.clear();
    };
    State shown;   // the style of `text`
    auto formatOf = [&](const State &s) {
        QTextCharFormat f;
        QFont font = baseFont;
        font.setBold(s.bold);
        font.setItalic(s.italic);
        font.setUnderline(s.underline);
        font.setStrikeOut(s.strike);
        // Sizes are in half points: 24 becomes 12 pt.
        if (s.halfPoints > 0)
            font.setPointSizeF(s.halfPoints / 2.0);
        f.setFont(font);
        // Index 0, an index beyond the table and an entry without a colour leave the text colour
        // unset.
        if (s.colour > 0 && s.colour < colours.size() && colours.at(s.colour).isValid())
            f.setForeground(colours.at(s.colour));
        return f;
    };
    auto flushText = [&] {
        flushBytes();
        if (text.isEmpty())
            return;
        runs.append({text, formatOf(shown)});
        text.clear();
    };
    // Adds text in the current style. If waiting text or bytes have another style, they are closed
    // as a run first, in the style still held in shown; only then may shown be overwritten.
    auto emit = [&](const QString &s) {
        if (st.hidden || st.colourTable)
            return;
        if (!text.isEmpty() || !pendingBytes.isEmpty()) {
            if (st.bold != shown.bold || st.italic != shown.italic || st.underline != shown.underline || st.strike != shown.strike
                || st.halfPoints != shown.halfPoints || st.colour != shown.colour)
                flushText();
        }
        // Waiting bytes come earlier in the document, so they must be decoded before the new text
        // is appended.
        flushBytes();
        shown = st;
        text += s;
    };
    int skip = 0;   // characters still to skip after \uN
    const qsizetype n = data.size();
    qsizetype i = 0;
    while (i < n) {
        const char c = data.at(i);
        if (c == '{') {
            // Saved before the group can become hidden, so the closing brace brings back the
            // visible state.
            stack.append(st);
            ++i;
            // {\* ...}: an optional destination, not shown.
            if (i + 1 < n && data.at(i) == '\\' && data.at(i + 1) == '*')
                st.hidden = true;
            continue;
        }
        if (c == '}') {
            // A closing brace without a partner is ignored.
            if (!stack.isEmpty())
                st = stack.takeLast();
            ++i;
            continue;
        }
        // Bare line breaks only wrap the source; paragraphs come from control words.
        if (c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c != '\\') {
            if (skip > 0) {
                --skip;
                ++i;
                continue;
            }
            if (st.colourTable) {
                // A semicolon ends an entry, even an empty one. With
                // {\colortbl;\red255\green0\blue0;} entry 0 has no colour and entry 1 is red, so
                // \cf1 gives red.
                if (c == ';') {
                    colours << pendingColour;
                    pendingColour = QColor();
                }
                ++i;
                continue;
            }
            emit(QString(QLatin1Char(c)));
            ++i;
            continue;
        }
        // A control word or symbol.
        ++i;
        if (i >= n)
            break;
        const char s = data.at(i);
        if (s == '\\' || s == '{' || s == '}') {
            if (skip > 0)
                --skip;
            else
                emit(QString(QLatin1Char(s)));
            ++i;
            continue;
        }
        if (s == '\'') {
            // Both hex digits must be present; a sequence cut off by the end of the data ends the
            // reading.
            if (i + 2 < n) {
                bool ok = false;
                const int byte = data.mid(i + 1, 2).toInt(&ok, 16);
                i += 3;
                if (!ok)
                    continue;
                if (skip > 0) {
                    --skip;
                    continue;
                }
                if (!st.hidden && !st.colourTable) {
                    // The empty text makes emit close a run of another style and take on the
                    // current one before the first byte is stored.
                    if (pendingBytes.isEmpty())
                        emit(QString());
                    pendingBytes.append(char(byte));
                }
            } else {
                i = n;
            }
            continue;
        }
        if (s == '~') {
            emit(QString(QChar(0x00A0)));
            ++i;
            continue;
        }
        if (s == '-' || s == '_') {
            // An optional hyphen yields no text; the non-breaking one becomes U+2011.
            emit(s == '_' ? QString(QChar(0x2011)) : QString());
            ++i;
            continue;
        }
        if (s == '*') {
            st.hidden = true;
            ++i;
            continue;
        }
        if (s == '\r' || s == '\n') {
            emit(QStringLiteral("\n"));
            ++i;
            continue;
        }
        if (!((s >= 'a' && s <= 'z') || (s >= 'A' && s <= 'Z'))) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < n && ((data.at(i) >= 'a' && data.at(i) <= 'z') || (data.at(i) >= 'A' && data.at(i) <= 'Z')))
            ++i;
        const QByteArray word = data.mid(start, i - start);
        bool hasParam = false;
        int param = 0;
        if (i < n && (data.at(i) == '-' || (data.at(i) >= '0' && data.at(i) <= '9'))) {
            const qsizetype ps = i;
            if (data.at(i) == '-')
                ++i;
            // At most ten characters are converted, sign included, and the loop below swallows
            // further digits so that they do not appear as text. A number too large for int counts
            // as no parameter.
            while (i < n && data.at(i) >= '0' && data.at(i) <= '9' && i - ps < 10)
                ++i;
            param = data.mid(ps, i - ps).toInt(&hasParam);
            while (i < n && data.at(i) >= '0' && data.at(i) <= '9')
                ++i;
        }
        // One space after a control word belongs to the word; a second one would be text.
        if (i < n && data.at(i) == ' ')
            ++i;
        // \b switches on and \b0 switches off.
        const bool on = !hasParam || param != 0;
        if (word == "u") {
            // Values above 32767 are written as negative numbers: -10179 + 65536 = 55357, or
            // 0xD83D, the first half of a surrogate pair.
            const char16_t unit = char16_t(param < 0 ? param + 65536 : param);
            emit(QString(QChar(unit)));
            skip = st.skipAfterUnicode;
        } else if (word == "uc") {
            st.skipAfterUnicode = std::max(0, param);
        } else if (word == "par" || word == "line" || word == "sect" || word == "page") {
            emit(QStringLiteral("\n"));
        } else if (word == "tab") {
            emit(QStringLiteral("\t"));
        } else if (word == "emdash") {
            emit(QString(QChar(0x2014)));
        } else if (word == "endash") {
            emit(QString(QChar(0x2013)));
        } else if (word == "bullet") {
            emit(QString(QChar(0x2022)));
        } else if (word == "lquote" || word == "rquote") {
            emit(QString(QChar(word == "lquote" ? 0x2018 : 0x2019)));
        } else if (word == "ldblquote" || word == "rdblquote") {
            emit(QString(QChar(word == "ldblquote" ? 0x201C : 0x201D)));
        } else if (word == "b") {
            st.bold = on;
        } else if (word == "i") {
            st.italic = on;
        } else if (word == "ul") {
            st.underline = on;
        } else if (word == "ulnone") {
            st.underline = false;
        } else if (word == "strike") {
            st.strike = on;
        } else if (word == "plain") {
            // Resets the character style only; whether the group is hidden stays as it was.
            st.bold = st.italic = st.underline = st.strike = false;
            st.halfPoints = 24;
            st.colour = 0;
        } else if (word == "fs") {
            // Limits the size to between 1 and 1638 points, so zero or a negative number never
            // reaches the font.
            st.halfPoints = std::clamp(param, 2, 3276);
        } else if (word == "cf") {
            st.colour = std::max(0, param);
        } else if (word == "ansicpg" && hasParam) {
            codePage = "windows-" + QByteArray::number(param);
            // These four East Asian code pages are asked for under a "CP" name instead of a
            // "windows-" one.
            if (param == 932 || param == 936 || param == 949 || param == 950)
                codePage = "CP" + QByteArray::number(param);
        } else if (word == "colortbl") {
            st.colourTable = true;
            pendingColour = QColor();
        } else if (st.colourTable && (word == "red" || word == "green" || word == "blue")) {
            // The first component turns the entry into black, so a component not given counts as
            // 0.
            if (!pendingColour.isValid())
                pendingColour = QColor(0, 0, 0);
            const int v = std::clamp(param, 0, 255);
            if (word == "red")
                pendingColour.setRed(v);
            else if (word == "green")
                pendingColour.setGreen(v);
            else
                pendingColour.setBlue(v);
        } else if (isHiddenDestination(word)) {
            // Groups nested inside inherit this through the saved copy, so the whole destination
            // stays hidden up to its closing brace.
            st.hidden = true;
        }
    }
    // The last run has no change of style after it to close it.
    flushText();
    return runs;
}
