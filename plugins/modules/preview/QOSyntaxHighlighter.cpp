/*
 * Turns source text into coloured ranges with the source-highlight library. A theme is built
 * first, from a style file or from the built-in table, as a list of formats plus a map from
 * element names to places in that list. highlight() then registers one formatter per mapped
 * element and feeds the text through line by line; the formatters append to one shared list, which
 * is handed over in batches. A range holds only an index, so it has to be applied with the same
 * theme that highlight() was given. Exceptions end here as an empty name, the built-in theme or
 * false.
 */
#include "QOSyntaxHighlighter.h"

#include <QDir>
#include <QFileInfo>

#include <srchilite/formatter.h>
#include <srchilite/formatterfactory.h>
#include <srchilite/formattermanager.h>
#include <srchilite/formatterparams.h>
#include <srchilite/langdefmanager.h>
#include <srchilite/langmap.h>
#include <srchilite/regexrulefactory.h>
#include <srchilite/sourcehighlighter.h>
#include <srchilite/stylefileparser.h>

namespace {
const char *const kDataDirectory = "/usr/share/source-highlight";

struct Style {
    const char *element;
    QRgb colour;
    bool bold;
    bool italic;
};
// Our light theme.
constexpr Style kLightTheme[] = {
    {"keyword", 0xFF9B2393, true, false},  {"type", 0xFF0B4F79, false, false},     {"usertype", 0xFF0B4F79, false, false},
    {"string", 0xFFC41A16, false, false},  {"regexp", 0xFFC41A16, false, false},   {"specialchar", 0xFF8A4A00, false, false},
    {"comment", 0xFF5D6C79, false, true},  {"todo", 0xFF5D6C79, true, true},       {"number", 0xFF1C00CF, false, false},
    {"preproc", 0xFF643820, false, false}, {"function", 0xFF326D74, false, false},  {"classname", 0xFF0B4F79, true, false},
    {"variable", 0xFF3E6D74, false, false}, {"label", 0xFF643820, false, false},   {"symbol", 0xFF262626, false, false},
    {"cbracket", 0xFF262626, false, false}, {"property", 0xFF326D74, false, false}, {"value", 0xFFC41A16, false, false},
    {"selector", 0xFF9B2393, false, false}, {"attribute", 0xFF326D74, false, false},
};

// Accepts a name with or without surrounding quotes: the nine characters "#C41A16" with their
// quotes become #C41A16. The size test keeps a lone quote from counting as a pair. A name that is
// no colour gives an invalid QColor, so callers test isValid() before using it.
QColor colourOf(const std::string &name)
{
    QString n = QString::fromStdString(name).trimmed();
    if (n.startsWith(QLatin1Char('"')) && n.endsWith(QLatin1Char('"')) && n.size() >= 2)
        n = n.mid(1, n.size() - 2);
    return QColor::fromString(n);
}

// Collects the formats a style file describes.
class ThemeFactory : public srchilite::FormatterFactory {
public:
    ThemeFactory(QOSyntaxHighlighter::Theme *theme, const QFont &font) : m_theme(theme), m_font(font) {}
    bool createFormatter(const std::string &key, const std::string &color, const std::string &bgcolor,
                         srchilite::StyleConstantsPtr constants) override
    {
        const QString element = QString::fromStdString(key);
        // The first entry for an element wins; a later one leaves the stored index and format as
        // they are.
        if (m_theme->elements.contains(element))
            return false;
        QTextCharFormat f;
        f.setFont(m_font);
        // A colour that cannot be read leaves the brush unset, which theme() later recognises as
        // "no colour of its own".
        if (const QColor c = colourOf(color); c.isValid())
            f.setForeground(c);
        if (const QColor c = colourOf(bgcolor); c.isValid())
            f.setBackground(c);
        if (constants)
            for (srchilite::StyleConstant sc : *constants) {
                if (sc == srchilite::ISBOLD)
                    f.setFontWeight(QFont::Bold);
                else if (sc == srchilite::ISITALIC)
                    f.setFontItalic(true);
                else if (sc == srchilite::ISUNDERLINE)
                    f.setFontUnderline(true);
            }
        // The index is taken before the format is appended: with three formats stored, the new one
        // gets index 3, which is where the next line puts it.
        m_theme->elements.insert(element, int(m_theme->formats.size()));
        m_theme->formats << f;
        return true;
    }

private:
    QOSyntaxHighlighter::Theme *m_theme;
    QFont m_font;
};

// Hands each coloured piece of a line over as a range of the whole text.
class RangeFormatter : public srchilite::Formatter {
public:
    struct Line {
        const QByteArray *utf8 = nullptr;   // the line
        int offset = 0;                     // its start in the text
        bool ascii = true;
    };
    // The line and the output list are borrowed and shared by all formatters of one highlight()
    // call, so both must outlive them.
    RangeFormatter(int format, const Line *line, QList<QOSyntaxHighlighter::Range> *out) : m_format(format), m_line(line), m_out(out) {}
    void format(const std::string &s, const srchilite::FormatterParams *params) override
    {
        // Without a start there is no telling where in the line the piece belongs, so it is
        // dropped.
        if (!params || params->start < 0 || s.empty())
            return;
        const int byteStart = params->start;
        int start = byteStart;
        int length = int(s.size());
        // For "é = 1" the piece "1" starts at byte 5, as é takes two bytes. Decoding those 5 bytes
        // gives 4 UTF-16 units, so the range starts at 4. In an ASCII line both counts agree and
        // the decoding is skipped.
        if (!m_line->ascii) {
            // Byte offsets of the UTF-8 line become UTF-16 offsets.
            start = int(QString::fromUtf8(m_line->utf8->constData(), byteStart).size());
            length = int(QString::fromUtf8(s.data(), qsizetype(s.size())).size());
        }
        m_out->append({m_line->offset + start, length, m_format});
    }

private:
    int m_format;
    const Line *m_line;
    QList<QOSyntaxHighlighter::Range> *m_out;
};
} // namespace

QString QOSyntaxHighlighter::dataDirectory()
{
    return QString::fromLatin1(kDataDirectory);
}

QStringList QOSyntaxHighlighter::availableStyles()
{
    // The directory is listed once, on the first call; style files added later are not seen until
    // the program starts again. The 6 characters cut off are ".style".
    static const QStringList styles = [] {
        QStringList out{QString()};
        const QDir dir(dataDirectory());
        for (const QString &file : dir.entryList({QStringLiteral("*.style")}, QDir::Files, QDir::Name))
            out << file.chopped(6);
        return out;
    }();
    return styles;
}

QString QOSyntaxHighlighter::languageForFileName(const QString &fileName)
{
    // Any exception gives the empty name, which highlight() answers with false.
    try {
        srchilite::LangMap map(dataDirectory().toStdString(), "lang.map");
        return QString::fromStdString(map.getMappedFileNameFromFileName(fileName.toStdString()));
    } catch (...) {
        return {};
    }
}

QOSyntaxHighlighter::Theme QOSyntaxHighlighter::theme(const QString &name, const QFont &font)
{
    Theme theme;
    // Only a name from the list is made into a file name; any other goes straight to the built-in
    // table.
    if (!name.isEmpty() && availableStyles().contains(name)) {
        try {
            ThemeFactory factory(&theme, font);
            std::string background;
            srchilite::StyleFileParser::parseStyleFile(dataDirectory().toStdString(), (name + QStringLiteral(".style")).toStdString(),
                                                       &factory, background);
            theme.background = colourOf(background);
        } catch (...) {
            // Parsing may have stored some formats before it failed. They are thrown away, since a
            // non-empty list would keep the built-in theme from being used.
            theme = Theme();
        }
    }
    // Reached for the empty name, an unknown one, a failed parse and a style file that yields no
    // formats.
    if (theme.formats.isEmpty()) {
        for (const Style &s : kLightTheme) {
            QTextCharFormat f;
            f.setFont(font);
            f.setForeground(QColor::fromRgba(s.colour));
            if (s.bold)
                f.setFontWeight(QFont::Bold);
            f.setFontItalic(s.italic);
            theme.elements.insert(QString::fromLatin1(s.element), int(theme.formats.size()));
            theme.formats << f;
        }
    }
    if (!theme.background.isValid())
        theme.background = Qt::white;
    // The plain text is white on a dark background, black on a light one.
    theme.foreground = theme.background.toRgb().lightnessF() < 0.5 ? QColor(Qt::white) : QColor(Qt::black);
    // A "normal" element with a colour of its own overrides the black or white chosen from the
    // background's lightness.
    if (const int normal = theme.elements.value(QStringLiteral("normal"), -1); normal >= 0)
        if (const QBrush b = theme.formats.at(normal).foreground(); b.style() != Qt::NoBrush)
            theme.foreground = b.color();
    return theme;
}

// Being stopped also counts as true; false means an empty language name or an exception. Batches
// already handed over are not taken back in either case.
bool QOSyntaxHighlighter::highlight(const QString &language, const QString &text, const Theme &theme,
                                    const std::function<void(QList<Range> &&)> &batch, const std::function<bool()> &stopped)
{
    if (language.isEmpty())
        return false;
    try {
        srchilite::RegexRuleFactory rules;
        srchilite::LangDefManager languages(&rules);
        srchilite::HighlightStatePtr state = languages.getHighlightState(dataDirectory().toStdString(), language.toStdString());
        srchilite::SourceHighlighter highlighter(state);
        QList<Range> pending;
        pending.reserve(kBatchSize);
        RangeFormatter::Line line;
        srchilite::FormatterManager formatters(srchilite::FormatterPtr(new RangeFormatter(-1, &line, &pending)));
        // "normal" gets no formatter of its own, so its text falls to the default one with index
        // -1 and is removed below.
        for (auto it = theme.elements.cbegin(); it != theme.elements.cend(); ++it)
            if (it.key() != QLatin1String("normal"))
                formatters.addFormatter(it.key().toStdString(), srchilite::FormatterPtr(new RangeFormatter(it.value(), &line, &pending)));
        srchilite::FormatterParams params;
        highlighter.setFormatterManager(&formatters);
        highlighter.setFormatterParams(&params);
        highlighter.setOptimize(false);
        int offset = 0;
        // The test is <= so that an empty last line is passed on too: "ab\n" has size 3 and gives
        // lines at offsets 0 and 3, then offset 4 ends the loop. One highlighter takes all lines,
        // so a comment left open on one line carries on in the next.
        while (offset <= text.size()) {
            if (stopped())
                return true;
            qsizetype end = text.indexOf(QLatin1Char('\n'), offset);
            if (end < 0)
                end = text.size();
            const QStringView piece = QStringView(text).mid(offset, end - offset);
            const QByteArray utf8 = piece.toUtf8();
            // Points at this pass's local array; the formatters read it only during the
            // highlightParagraph() call below.
            line.utf8 = &utf8;
            line.offset = offset;
            // Each character beyond ASCII takes more UTF-8 bytes than UTF-16 units, so equal sizes
            // mean the line is pure ASCII.
            line.ascii = utf8.size() == piece.size();
            highlighter.highlightParagraph(std::string(utf8.constData(), size_t(utf8.size())));
            // Ranges of the default formatter (-1) are plain text.
            pending.removeIf([](const Range &r) { return r.format < 0; });
            // Tested after a whole line, so a batch may exceed kBatchSize: 299 ranges waiting and
            // 10 more from the next line go out as 309.
            if (pending.size() >= kBatchSize) {
                batch(std::move(pending));
                pending = QList<Range>();
                pending.reserve(kBatchSize);
            }
            offset = int(end) + 1;
        }
        if (!pending.isEmpty() && !stopped())
            batch(std::move(pending));
        return true;
    } catch (...) {
        return false;
    }
}
