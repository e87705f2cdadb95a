/*
 * Turns a search, given as typed words or as a metadata query expression, into a tree of
 * ZKSearchQuery nodes. The factory functions check the input and keep only its text; query()
 * builds the tree anew on each call, with relative dates worked out from the `now` it is given.
 * Expressions go through a recursive descent parser that looks one token ahead: orExpr() calls
 * andExpr(), that calls unary(), and comparison() hands one key and one value to leaf(). The first
 * error is kept and makes each level return null. Typed words skip the parser in query(), while
 * format() writes them out as an expression.
 */
#include "ZKSpotlightPredicate.h"

#include "ZKDefaultDirectory.h"

#include <QRegularExpression>

namespace {

// Falls back to the home folder when no location is given, and to an empty list when there is no
// home either.
ZKFileDescList orHome(const ZKFileDescList &locations)
{
    if (!locations.isEmpty())
        return locations;
    if (const ZKFileDescPtr home = ZKDefaultDirectory::home())
        return {home};
    return {};
}

using Q = ZKSearchQuery;

enum class KeyKind { Name, Content, Kind, Date, Size, Invisible, Tags, Owner, Group };
// Ties a key, as written in an expression, to the kind of test that leaf() builds for it.
struct KeyInfo {
    const char *key;
    KeyKind kind;
    // Read for Date keys only; the other rows carry Modified just to fill the field.
    Q::DateField field;
};
// Keys are matched exactly, including case. Several keys may share a kind, and leaf() then treats
// them alike.
constexpr KeyInfo kKeys[] = {
    {"kMDItemFSName", KeyKind::Name, Q::Modified},
    {"kMDItemDisplayName", KeyKind::Name, Q::Modified},
    {"kMDItemTextContent", KeyKind::Content, Q::Modified},
    {"kMDItemContentType", KeyKind::Kind, Q::Modified},
    {"kMDItemContentTypeTree", KeyKind::Kind, Q::Modified},
    {"kMDItemKind", KeyKind::Kind, Q::Modified},
    {"kMDItemFSContentChangeDate", KeyKind::Date, Q::Modified},
    {"kMDItemContentModificationDate", KeyKind::Date, Q::Modified},
    {"kMDItemFSCreationDate", KeyKind::Date, Q::Created},
    {"kMDItemContentCreationDate", KeyKind::Date, Q::Created},
    {"kMDItemLastUsedDate", KeyKind::Date, Q::LastUsed},
    {"kMDItemFSSize", KeyKind::Size, Q::Modified},
    {"kMDItemLogicalSize", KeyKind::Size, Q::Modified},
    {"kMDItemPhysicalSize", KeyKind::Size, Q::Modified},
    {"kMDItemFSInvisible", KeyKind::Invisible, Q::Modified},
    {"_kMDItemUserTags", KeyKind::Tags, Q::Modified},
    {"kMDItemUserTags", KeyKind::Tags, Q::Modified},
    {"kMDItemFSOwnerUserID", KeyKind::Owner, Q::Modified},
    {"kMDItemFSOwnerGroupID", KeyKind::Group, Q::Modified},
};

// Type identifiers and the MIME types (or families) that stand for them here.
constexpr std::pair<const char *, const char *> kTypeIdentifiers[] = {
    {"public.folder", "inode/directory"},        {"public.directory", "inode/directory"},
    {"public.image", "image/*"},                 {"public.jpeg", "image/jpeg"},
    {"public.png", "image/png"},                 {"public.audio", "audio/*"},
    {"public.movie", "video/*"},                 {"public.video", "video/*"},
    {"public.text", "text/plain"},               {"public.plain-text", "text/plain"},
    {"public.source-code", "text/plain"},        {"public.html", "text/html"},
    {"com.adobe.pdf", "application/pdf"},        {"public.zip-archive", "application/zip"},
    {"public.archive", "application/zip"},       {"com.apple.application", "application/x-desktop"},
    {"public.symlink", "inode/symlink"},
};

// The parser's single token of lookahead. `text` holds the unescaped content for a string and the
// upper-case name for a word operator.
struct Token {
    enum Kind { End, Word, String, Number, Op, LParen, RParen, Variable } kind = End;
    QString text;
    double number = 0;
    int options = 0;   // [cdw] after an operator
    // Index in the text where the token begins, counted from 0; error messages quote it.
    int at = 0;
};

// Each parsing method starts with m_tok on its first token and, on success, leaves it on the first
// token after its part. On failure m_error is set, and callers test that before they use a result.
class Parser {
public:
    // The text is held by reference and must outlive the parser.
    Parser(const QString &text, const QDateTime &now) : m_s(text), m_now(now) {}

    // Returns the whole query, or null with the first error in `error` if the caller passed one.
    // On success `error` is left untouched.
    ZKSearchQueryPtr parse(QString *error)
    {
        next();
        ZKSearchQueryPtr q = orExpr();
        // A complete expression must use up the text. In `kMDItemFSSize > 5 )` the parenthesis is
        // left over, giving `unexpected ")" at 18`.
        if (q && m_tok.kind != Token::End)
            failAt(QStringLiteral("unexpected \"%1\"").arg(m_tok.text));
        if (!m_error.isEmpty()) {
            if (error)
                *error = m_error;
            return nullptr;
        }
        return q;
    }

private:
    // Keeps the first message only, since later ones are mostly consequences of it. The position
    // is that of the current token, so call this before moving on.
    void failAt(const QString &what)
    {
        if (m_error.isEmpty())
            m_error = QStringLiteral("%1 at %2").arg(what).arg(m_tok.at);
    }

    // Reads the next token into m_tok. At the end of the text the fresh token stays of kind End,
    // and further calls give End again.
    void next()
    {
        while (m_i < m_s.size() && m_s[m_i].isSpace())
            ++m_i;
        m_tok = Token();
        m_tok.at = int(m_i);
        if (m_i >= m_s.size())
            return;
        const QChar c = m_s[m_i];
        if (c == QLatin1Char('(')) {
            ++m_i;
            m_tok.kind = Token::LParen;
            m_tok.text = QStringLiteral("(");
            return;
        }
        if (c == QLatin1Char(')')) {
            ++m_i;
            m_tok.kind = Token::RParen;
            m_tok.text = QStringLiteral(")");
            return;
        }
        // Either quote mark may open a string and the same one must close it, so the other can
        // stand inside unescaped.
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            ++m_i;
            QString out;
            bool closed = false;
            while (m_i < m_s.size()) {
                QChar d = m_s[m_i++];
                if (d == c) {
                    closed = true;
                    break;
                }
                if (d == QLatin1Char('\\') && m_i < m_s.size()) {
                    d = m_s[m_i++];
                    if (d == QLatin1Char('n'))
                        d = QLatin1Char('\n');
                    else if (d == QLatin1Char('t'))
                        d = QLatin1Char('\t');
                }
                out += d;
            }
            if (!closed)
                failAt(QStringLiteral("unterminated string"));
            m_tok.kind = Token::String;
            m_tok.text = out;
            return;
        }
        // A sign belongs to the number only when a digit follows it directly.
        if (c.isDigit() || ((c == QLatin1Char('-') || c == QLatin1Char('+')) && m_i + 1 < m_s.size() && m_s[m_i + 1].isDigit())) {
            const qsizetype start = m_i++;
            while (m_i < m_s.size() && (m_s[m_i].isDigit() || m_s[m_i] == QLatin1Char('.') || m_s[m_i] == QLatin1Char('e')))
                ++m_i;
            m_tok.kind = Token::Number;
            m_tok.text = m_s.mid(start, m_i - start);
            bool ok = false;
            // The scan above is loose and lets 1.2.3 through; the conversion is what refuses it.
            m_tok.number = m_tok.text.toDouble(&ok);
            if (!ok)
                failAt(QStringLiteral("bad number"));
            return;
        }
        // Dots are part of a word, so `$time.this_week` and `public.image` are each read as one
        // token.
        if (c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('$')) {
            const qsizetype start = m_i++;
            while (m_i < m_s.size() && (m_s[m_i].isLetterOrNumber() || m_s[m_i] == QLatin1Char('_') || m_s[m_i] == QLatin1Char('.')))
                ++m_i;
            m_tok.text = m_s.mid(start, m_i - start);
            m_tok.kind = c == QLatin1Char('$') ? Token::Variable : Token::Word;
            const QString up = m_tok.text.toUpper();
            static const QStringList wordOps{QStringLiteral("CONTAINS"), QStringLiteral("BEGINSWITH"), QStringLiteral("ENDSWITH"),
                                             QStringLiteral("LIKE"), QStringLiteral("MATCHES"), QStringLiteral("IN")};
            // Word operators are recognised in any case and stored in upper case, so comparison()
            // can match them exactly.
            if (wordOps.contains(up)) {
                m_tok.kind = Token::Op;
                m_tok.text = up;
                readOptions();
            }
            return;
        }
        // Two-character symbols come first, because the first match wins: with "<" ahead of "<=",
        // the "=" would be left behind as a token of its own.
        static const char *const symbols[] = {"==", "!=", "<>", "<=", ">=", "=<", "=>", "&&", "||", "=", "<", ">", "!"};
        for (const char *sym : symbols) {
            const QLatin1String s(sym);
            if (QStringView(m_s).mid(m_i).startsWith(s)) {
                m_i += s.size();
                m_tok.text = s;
                // The logical symbols become words, so that isWord() can treat && like AND. The
                // rest are comparison operators and may carry options.
                m_tok.kind = (s == QLatin1String("&&") || s == QLatin1String("||") || s == QLatin1String("!")) ? Token::Word : Token::Op;
                if (m_tok.kind == Token::Op)
                    readOptions();
                return;
            }
        }
        failAt(QStringLiteral("unexpected \"%1\"").arg(c));
        // Jumps to the end, so that any further call gives End and the parse winds down.
        m_i = m_s.size();
    }

    // Reads a suffix such as [cd] into the operator's option bits. It must follow the operator
    // without a blank; after a blank, next() meets the bracket as an unexpected character.
    void readOptions()
    {
        if (m_i >= m_s.size() || m_s[m_i] != QLatin1Char('['))
            return;
        const qsizetype close = m_s.indexOf(QLatin1Char(']'), m_i);
        if (close < 0) {
            failAt(QStringLiteral("unterminated options"));
            return;
        }
        for (QChar o : QStringView(m_s).mid(m_i + 1, close - m_i - 1)) {
            switch (o.toLower().unicode()) {
            case 'c': m_tok.options |= Q::CaseInsensitive; break;
            case 'd': m_tok.options |= Q::DiacriticInsensitive; break;
            case 'w': m_tok.options |= Q::WordBased; break;
            default: failAt(QStringLiteral("unknown option \"%1\"").arg(o));
            }
        }
        m_i = close + 1;
    }

    // `a` is compared without regard to case, `b` exactly. The token must be of kind Word, so the
    // quoted string "and" is never taken for the operator.
    bool isWord(const char *a, const char *b = nullptr) const
    {
        if (m_tok.kind != Token::Word)
            return false;
        return m_tok.text.compare(QLatin1String(a), Qt::CaseInsensitive) == 0
            || (b && m_tok.text == QLatin1String(b));
    }

    // Lowest precedence: `a OR b AND c` is read as a OR (b AND c), because each part is a whole
    // andExpr().
    ZKSearchQueryPtr orExpr()
    {
        QList<ZKSearchQueryPtr> parts{andExpr()};
        while (m_error.isEmpty() && isWord("OR", "||")) {
            next();
            parts.append(andExpr());
        }
        // A single part is returned as it is, without a group around it.
        return m_error.isEmpty() ? (parts.size() == 1 ? parts.first() : Q::anyOf(parts)) : nullptr;
    }

    ZKSearchQueryPtr andExpr()
    {
        QList<ZKSearchQueryPtr> parts{unary()};
        while (m_error.isEmpty() && isWord("AND", "&&")) {
            next();
            parts.append(unary());
        }
        return m_error.isEmpty() ? (parts.size() == 1 ? parts.first() : Q::allOf(parts)) : nullptr;
    }

    // Deeper nesting than this is refused: a hostile text must not exhaust the stack.
    static constexpr int kMaxDepth = 200;

    // Handles negation, parentheses and the two constants, and passes everything else to
    // comparison(). NOT applies to the next unary only, so `NOT a AND b` means (NOT a) AND b.
    ZKSearchQueryPtr unary()
    {
        // Both NOT and an opening parenthesis come back through here, so this one counter limits
        // either kind of nesting. A comparison inside 199 parentheses reaches 200 and is accepted;
        // one more pair is refused.
        if (++m_depth > kMaxDepth) {
            failAt(QStringLiteral("nested too deeply"));
            return nullptr;
        }
        ZKSearchQueryPtr q;
        if (isWord("NOT", "!")) {
            next();
            q = unary();
            // The inner query is null after an error and must not be wrapped.
            q = m_error.isEmpty() ? Q::negation(q) : nullptr;
        } else if (m_tok.kind == Token::LParen) {
            next();
            q = orExpr();
            if (m_error.isEmpty() && m_tok.kind != Token::RParen)
                failAt(QStringLiteral("missing \")\""));
            next();
        } else if (isWord("TRUEPREDICATE")) {
            next();
            q = Q::all();
        } else if (isWord("FALSEPREDICATE")) {
            next();
            q = Q::nothing();
        } else {
            q = comparison();
        }
        // The early return above skips this, which does no harm: the error set there ends the
        // parse.
        --m_depth;
        return m_error.isEmpty() ? q : nullptr;
    }

    // One side of a comparison: a key from the table, or a value as text, number or date. Which
    // fields are filled depends on the token, and leaf() picks the one its key needs.
    struct Operand {
        bool isKey = false;
        const KeyInfo *key = nullptr;
        QString text;
        double number = 0;
        bool isNumber = false;
        bool isDate = false;
        qint64 dateNs = 0;
    };

    // Fills `o` from the current token and moves past it. Answers false with the error set when
    // the token is neither a key nor a value.
    bool operand(Operand &o)
    {
        switch (m_tok.kind) {
        case Token::Word:
            if (isWord("true") || isWord("YES")) {
                o.isNumber = true;
                o.number = 1;
                next();
                return true;
            }
            // The number stays at its initial 0, the counterpart of the 1 for true.
            if (isWord("false") || isWord("NO")) {
                o.isNumber = true;
                next();
                return true;
            }
            for (const KeyInfo &k : kKeys)
                if (m_tok.text == QLatin1String(k.key)) {
                    o.isKey = true;
                    o.key = &k;
                    next();
                    return true;
                }
            // A bare word must be a constant or a known key, so text values need quotes.
            failAt(QStringLiteral("unknown key \"%1\"").arg(m_tok.text));
            return false;
        case Token::String: o.text = m_tok.text; next(); return true;
        // The text is kept besides the number, for keys that compare text: a name can be tested
        // against an unquoted 2024.
        case Token::Number: o.isNumber = true; o.number = m_tok.number; o.text = m_tok.text; next(); return true;
        case Token::Variable: return timeVariable(o);
        default:
            failAt(QStringLiteral("a key or a value expected"));
            return false;
        }
    }

    // Resolves a name such as `$time.today(-1)` to a moment. The number in parentheses is an
    // offset in the unit of the name: seconds for now, days for today and yesterday, otherwise
    // weeks, months or years.
    bool timeVariable(Operand &o)
    {
        const QString name = m_tok.text;
        next();
        // Without parentheses the offset is 0, so `$time.today` and `$time.today(0)` are the same.
        qint64 n = 0;
        if (m_tok.kind == Token::LParen) {
            next();
            if (m_tok.kind != Token::Number) {
                failAt(QStringLiteral("a number expected"));
                return false;
            }
            n = qint64(m_tok.number);
            next();
            if (m_tok.kind != Token::RParen) {
                failAt(QStringLiteral("missing \")\""));
                return false;
            }
            next();
        }
        // Apart from `$time.now`, the values start from the beginning of a day. Weeks begin on
        // Monday, which Qt numbers 1: on a Wednesday (3), this_week goes back 1 - 3 = -2 days, and
        // this_week(-1) goes back 9.
        const QDateTime midnight = m_now.date().startOfDay();
        QDateTime t;
        if (name == QLatin1String("$time.now"))
            t = m_now.addSecs(n);
        else if (name == QLatin1String("$time.today"))
            t = midnight.addDays(n);
        else if (name == QLatin1String("$time.yesterday"))
            t = midnight.addDays(n - 1);
        else if (name == QLatin1String("$time.this_week"))
            t = midnight.addDays(1 - m_now.date().dayOfWeek() + 7 * n);
        else if (name == QLatin1String("$time.this_month"))
            t = QDate(m_now.date().year(), m_now.date().month(), 1).startOfDay().addMonths(int(n));
        else if (name == QLatin1String("$time.this_year"))
            t = QDate(m_now.date().year(), 1, 1).startOfDay().addYears(int(n));
        else {
            failAt(QStringLiteral("unknown value \"%1\"").arg(name));
            return false;
        }
        o.isDate = true;
        // Milliseconds to nanoseconds, the unit leaf() uses for its other dates too.
        o.dateNs = t.toMSecsSinceEpoch() * 1000000;
        return true;
    }

    // The operator to use once the two sides have been swapped. Equality and the text operators
    // stay as they are.
    static Q::Operator mirrored(Q::Operator op)
    {
        switch (op) {
        case Q::Less: return Q::Greater;
        case Q::LessOrEqual: return Q::GreaterOrEqual;
        case Q::Greater: return Q::Less;
        case Q::GreaterOrEqual: return Q::LessOrEqual;
        default: return op;
        }
    }

    // Reads `key op value` or `value op key` and brings it into the first form for leaf().
    ZKSearchQueryPtr comparison()
    {
        Operand left, right;
        if (!operand(left))
            return nullptr;
        if (m_tok.kind != Token::Op) {
            failAt(QStringLiteral("an operator expected"));
            return nullptr;
        }
        const QString opText = m_tok.text;
        // Saved here because next() replaces the token and its options.
        const int options = m_tok.options;
        next();
        if (!operand(right))
            return nullptr;
        Q::Operator op = Q::Equal;
        bool in = false;
        if (opText == QLatin1String("==") || opText == QLatin1String("=")) op = Q::Equal;
        else if (opText == QLatin1String("!=") || opText == QLatin1String("<>")) op = Q::NotEqual;
        else if (opText == QLatin1String("<")) op = Q::Less;
        else if (opText == QLatin1String("<=") || opText == QLatin1String("=<")) op = Q::LessOrEqual;
        else if (opText == QLatin1String(">")) op = Q::Greater;
        else if (opText == QLatin1String(">=") || opText == QLatin1String("=>")) op = Q::GreaterOrEqual;
        else if (opText == QLatin1String("CONTAINS")) op = Q::Contains;
        else if (opText == QLatin1String("BEGINSWITH")) op = Q::BeginsWith;
        else if (opText == QLatin1String("ENDSWITH")) op = Q::EndsWith;
        else if (opText == QLatin1String("LIKE")) op = Q::Like;
        else if (opText == QLatin1String("MATCHES")) op = Q::Matches;
        else if (opText == QLatin1String("IN")) in = true;
        // Refuses two keys as well as two values.
        if (left.isKey == right.isKey) {
            failAt(QStringLiteral("a comparison needs one key and one value"));
            return nullptr;
        }
        // `100 < kMDItemFSSize` becomes `kMDItemFSSize > 100`.
        if (!left.isKey) {
            std::swap(left, right);
            op = mirrored(op);
        }
        // IN replaces whatever operator was set before: a tag must be equal to the value, while
        // other keys are asked whether they contain it.
        if (in)
            op = left.key->kind == KeyKind::Tags ? Q::Equal : Q::Contains;
        return leaf(*left.key, op, options, right);
    }

    // Builds the query for one comparison, with the key always on the left. Null means that the
    // value does not suit the key, and the error is then set.
    ZKSearchQueryPtr leaf(const KeyInfo &key, Q::Operator op, int options, const Operand &v)
    {
        switch (key.kind) {
        case KeyKind::Name: {
            // A plain == with a wildcard is matched as a pattern, so `kMDItemFSName == "*.txt"`
            // finds names by their ending.
            if (op == Q::Equal && (v.text.contains(QLatin1Char('*')) || v.text.contains(QLatin1Char('?'))))
                op = Q::Like;
            QString error;
            ZKSearchQueryPtr q = Q::nameChecked(op, v.isNumber ? v.text : v.text, options, &error);
            if (!q)
                failAt(error);
            return q;
        }
        case KeyKind::Content: {
            // Asterisks at either end are dropped and those inside stay: "*foo*" becomes "foo",
            // but "a*b" is kept.
            QString t = v.text;
            while (t.startsWith(QLatin1Char('*')))
                t.remove(0, 1);
            while (t.endsWith(QLatin1Char('*')))
                t.chop(1);
            const ZKSearchQueryPtr q = Q::content(t, options);
            // Q::content() is not given the operator, so "not equal" has to be put around it.
            return op == Q::NotEqual ? Q::negation(q) : q;
        }
        case KeyKind::Kind: {
            // Text with a slash is taken as a MIME type directly; otherwise it must be one of the
            // identifiers in the table, in any case. "public.jpeg" thus becomes "image/jpeg", and
            // an unknown one is an error.
            QString mime;
            if (v.text.contains(QLatin1Char('/')))
                mime = v.text;
            for (const auto &[uti, m] : kTypeIdentifiers)
                if (v.text.compare(QLatin1String(uti), Qt::CaseInsensitive) == 0)
                    mime = QLatin1String(m);
            if (mime.isEmpty()) {
                failAt(QStringLiteral("unknown kind \"%1\"").arg(v.text));
                return nullptr;
            }
            const ZKSearchQueryPtr q = Q::kind(mime);
            return op == Q::NotEqual ? Q::negation(q) : q;
        }
        case KeyKind::Date: {
            // Already set for a $time value. A number is scaled from seconds, so 1.5 gives
            // 1500000000, and anything else must be an ISO date.
            qint64 ns = v.dateNs;
            if (!v.isDate) {
                if (v.isNumber) {
                    ns = qint64(v.number * 1e9);   // seconds since the epoch
                } else {
                    const QDateTime d = QDateTime::fromString(v.text, Qt::ISODate);
                    if (!d.isValid()) {
                        failAt(QStringLiteral("bad date \"%1\"").arg(v.text));
                        return nullptr;
                    }
                    ns = d.toMSecsSinceEpoch() * 1000000;
                }
            }
            return Q::date(key.field, op, ns);
        }
        case KeyKind::Size:
        case KeyKind::Owner:
        case KeyKind::Group: {
            // A quoted number is accepted as well, if the whole text converts. A $time value has
            // neither number nor text and ends in the error.
            bool ok = v.isNumber;
            const qint64 n = v.isNumber ? qint64(v.number) : v.text.toLongLong(&ok);
            if (!ok) {
                failAt(QStringLiteral("a number expected"));
                return nullptr;
            }
            ZKSearchQueryPtr q = key.kind == KeyKind::Size ? Q::size(op, n)
                : key.kind == KeyKind::Owner ? Q::owner(quint32(n)) : Q::group(quint32(n));
            // Q::size() receives the operator itself, but owner and group take only the id, so
            // their "not equal" is added here.
            if (key.kind != KeyKind::Size && op == Q::NotEqual)
                q = Q::negation(q);
            return q;
        }
        case KeyKind::Invisible: {
            // A number counts as true unless it is 0; of the texts, only "1" and "true" do.
            const bool yes = v.isNumber ? v.number != 0 : (v.text == QLatin1String("1") || v.text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
            // "Not equal" flips the wanted value, so `!= 1` asks for items that are not invisible.
            return Q::invisible(op == Q::NotEqual ? !yes : yes);
        }
        case KeyKind::Tags: {
            const ZKSearchQueryPtr q = Q::tag(v.text);
            return op == Q::NotEqual ? Q::negation(q) : q;
        }
        }
        return nullptr;
    }

    const QString &m_s;
    // Fixed for the whole parse, so all relative dates in one expression start from the same
    // moment.
    QDateTime m_now;
    qsizetype m_i = 0;
    Token m_tok;
    QString m_error;
    // Current nesting of unary(), checked against kMaxDepth.
    int m_depth = 0;
};

// Words of a search string: runs of text between blanks; "quoted text" is one word.
QStringList wordsOf(const QString &s)
{
    QStringList out;
    // The quoted form is tried first and must start where a word starts: `"a b" c` gives `a b` and
    // `c`, but `x"a b"` splits at the blank into `x"a` and `b"`. An opening quote that is never
    // closed is an ordinary character.
    static const QRegularExpression re(QStringLiteral(R"re("([^"]*)"|(\S+))re"));
    for (auto it = re.globalMatch(s); it.hasNext();) {
        const auto m = it.next();
        const QString w = m.hasCaptured(1) ? m.captured(1) : m.captured(2);
        // An empty pair of quotes matches but gives no word.
        if (!w.isEmpty())
            out.append(w);
    }
    return out;
}

} // namespace

// Makes a predicate from typed words. Null when the text has none, be it blank or just empty
// quotes, so query() has at least one word to combine.
ZKSpotlightPredicatePtr ZKSpotlightPredicate::spotlightPredicateWithString(const QString &string,
                                                                           const ZKFileDescList &locations,
                                                                           bool contentSearch)
{
    if (wordsOf(string).isEmpty())
        return nullptr;
    auto p = std::make_shared<ZKSpotlightPredicate>();
    p->m_string = string;
    p->m_contentSearch = contentSearch;
    p->m_locations = orHome(locations);
    return p;
}

// Makes a predicate from an expression, or returns null with the reason in `error`. An empty
// display name is allowed; string() then shows the expression.
ZKSpotlightPredicatePtr ZKSpotlightPredicate::spotlightPredicateWithPredicate(const QString &format,
                                                                              const ZKFileDescList &locations,
                                                                              const QString &displayName, QString *error)
{
    // Parsed here only as a check, and the result is dropped. The text is kept and parsed again by
    // query(), so `$time.today` follows the day on which the search runs.
    if (!parse(format, QDateTime::currentDateTime(), error))
        return nullptr;
    auto p = std::make_shared<ZKSpotlightPredicate>();
    p->m_format = format;
    p->m_displayName = displayName;
    p->m_locations = orHome(locations);
    return p;
}

ZKSpotlightPredicatePtr ZKSpotlightPredicate::tagPredicate(const QString &tag, const ZKFileDescList &locations)
{
    if (tag.isEmpty())
        return nullptr;
    // The tag is quoted, so quotes or backslashes in it cannot end the string early, and it also
    // serves as the display name. For a tag key, IN means equality.
    return spotlightPredicateWithPredicate(QStringLiteral("_kMDItemUserTags IN[cd] ") + quoted(tag), locations, tag);
}

// The text to show for the search: the typed words if there are any, else the display name, else
// the expression itself.
QString ZKSpotlightPredicate::string() const
{
    if (!m_string.isEmpty())
        return m_string;
    return m_displayName.isEmpty() ? m_format : m_displayName;
}

// Writes text as a string the parser reads back unchanged: `a"b` becomes `"a\"b"`.
QString ZKSpotlightPredicate::quoted(const QString &text)
{
    QString out = QStringLiteral("\"");
    for (QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out + QLatin1Char('"');
}

// The search as an expression. Typed words are joined with AND, and each one is tested against the
// name, or against name and text when content is searched.
QString ZKSpotlightPredicate::format() const
{
    if (!m_format.isEmpty())
        return m_format;
    QStringList parts;
    for (const QString &w : wordsOf(m_string)) {
        const QString name = QStringLiteral("kMDItemFSName CONTAINS[cd] ") + quoted(w);
        // The parentheses are needed because AND binds tighter than OR. Both arguments go into one
        // arg() call, which fills the places in a single pass, so a word containing "%2" is left
        // alone.
        parts.append(m_contentSearch ? QStringLiteral("(%1 OR kMDItemTextContent CONTAINS[cd] %2)").arg(name, quoted(w)) : name);
    }
    return parts.join(QLatin1String(" AND "));
}

ZKSearchQueryPtr ZKSpotlightPredicate::parse(const QString &format, const QDateTime &now, QString *error)
{
    return Parser(format, now).parse(error);
}

// Builds the query for a run at `now`. `error` is filled only on the expression path, since typed
// words cannot fail to parse.
ZKSearchQueryPtr ZKSpotlightPredicate::query(const QDateTime &now, QString *error) const
{
    if (!m_format.isEmpty())
        return parse(m_format, now, error);
    // Each word in the name (cheap) or else in the text.
    QList<ZKSearchQueryPtr> words;
    // The same folding as the [cd] that format() writes, so both forms of a typed search ignore
    // case and accents.
    const int folded = ZKSearchQuery::CaseInsensitive | ZKSearchQuery::DiacriticInsensitive;
    for (const QString &w : wordsOf(m_string)) {
        const ZKSearchQueryPtr name = ZKSearchQuery::name(ZKSearchQuery::Contains, w, folded);
        words.append(m_contentSearch ? ZKSearchQuery::anyOf({name, ZKSearchQuery::content(w, folded)}) : name);
    }
    return ZKSearchQuery::allOf(words);
}

// The display name is left out: two predicates with the same expression and locations are equal
// whatever they are called.
bool ZKSpotlightPredicate::isEqualTo(const ZKSpotlightPredicate &other) const
{
    return m_string == other.m_string && m_contentSearch == other.m_contentSearch && m_format == other.m_format
        && ZKFileDesc::isEqualToDescs(m_locations, other.m_locations, true);
}
