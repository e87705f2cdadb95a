/*
 * Builds trees of search conditions and tests folder entries against them. The makers do the
 * costly work once: they fold or compile the wanted text and drop parts that cannot change the
 * outcome. matches() then walks the tree for one Item, which keeps its attributes, folded name,
 * tags and MIME type after their first use, so several conditions share one read. Matching leaves
 * the tree unchanged, so walking threads can share it; an Item is changed and belongs to one
 * thread.
 */
#include "ZKSearchQuery.h"

#include "ZKFileAttrs.h"
#include "ZKFileMetadata.h"
#include "ZKNaturalSort.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <QMimeDatabase>
#include <cstring>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A runaway expression (nested repeats over a long name or text) gives up after this many steps
// and counts as no match.
constexpr uint32_t kRegexMatchLimit = 1000000;
// The head of a file that must hold no NUL byte for a file of no text type to count as text.
constexpr size_t kTextProbeBytes = 4096;

// Each byte of a multi-byte UTF-8 character has its high bit set and counts as part of a word, so
// in "caféteria" the text "teria" does not start a word.
bool isWordByte(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c & 0x80);
}

// Whether `needle` occurs in `hay` at the start of a word (after a byte that is no letter or digit).
bool containsAtWordStart(QByteArrayView hay, QByteArrayView needle)
{
    for (qsizetype from = 0;;) {
        const qsizetype at = hay.indexOf(needle, from);
        if (at < 0)
            return false;
        if (at == 0 || !isWordByte(hay[at - 1]))
            return true;
        // Goes on one byte further, so overlapping places are tried: for "cat" in "concat cat" the
        // hit at 3 follows an "n", the one at 7 follows a space and counts.
        from = at + 1;
    }
}

bool looksLikeTextType(const QString &mime)
{
    static const QMimeDatabase db;
    if (mime.startsWith(QLatin1String("text/")))
        return true;
    const QMimeType t = db.mimeTypeForName(mime);
    return t.isValid() && t.inherits(QStringLiteral("text/plain"));
}

} // namespace

// Owns one PCRE2 expression. Call compile() once per object, as a second call would lose the first
// expression. Matching only reads the compiled code, so threads can share it.
struct ZKSearchQuery::Compiled {
    pcre2_code *code = nullptr;
    ~Compiled() { pcre2_code_free(code); }

    // Compiles `pattern` (literal: matched as it stands); false with `*error` on a bad expression.
    bool compile(const QByteArray &pattern, uint32_t flags, QString *error)
    {
        int err = 0;
        PCRE2_SIZE offset = 0;
        // Names and file text need not be valid UTF-8, and a read can cut a character in two.
        // Without PCRE2_MATCH_INVALID_UTF such a subject would end the match in an error and count
        // as no match.
        code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.constData()), pattern.size(),
                             flags | PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &err, &offset, nullptr);
        if (!code) {
            if (error) {
                PCRE2_UCHAR buf[256];
                pcre2_get_error_message(err, buf, sizeof buf);
                *error = QString::fromUtf8(reinterpret_cast<const char *>(buf)) + QStringLiteral(" (at %1)").arg(offset);
            }
            return false;
        }
        pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);   // without JIT the interpreter matches
        return true;
    }

    bool matches(QByteArrayView subject) const
    {
        // A match writes to its match data, so each thread has its own, made at its first match
        // and reused for other expressions. One offset pair is enough because only the outcome is
        // wanted.
        struct PerThread {
            pcre2_match_data *data = pcre2_match_data_create(1, nullptr);
            pcre2_match_context *context = pcre2_match_context_create(nullptr);
            PerThread() { pcre2_set_match_limit(context, kRegexMatchLimit); }
            ~PerThread()
            {
                pcre2_match_data_free(data);
                pcre2_match_context_free(context);
            }
        };
        thread_local PerThread t;
        const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), size_t(subject.size()), 0, 0,
                                   t.data, t.context);
        // 0 is a match too: it says that the expression has more groups than the one offset pair
        // can hold. No match and a reached step limit are negative.
        return rc >= 0;
    }
};

ZKSearchQuery::~ZKSearchQuery() = default;

// ---- Making queries -----------------------------------------------------------------------------

ZKSearchQueryPtr ZKSearchQuery::all()
{
    static const auto q = std::make_shared<const ZKSearchQuery>(All);
    return q;
}

ZKSearchQueryPtr ZKSearchQuery::nothing()
{
    static const auto q = std::make_shared<const ZKSearchQuery>(Nothing);
    return q;
}

ZKSearchQueryPtr ZKSearchQuery::nameChecked(Operator op, const QString &text, int options, QString *error)
{
    auto q = std::make_shared<ZKSearchQuery>(Name);
    q->m_op = op;
    q->m_text = text;
    q->m_options = options;
    // Either option alone folds case and accents together, as foldName does both: "É" becomes "e".
    // matchName must fold the item's name under this same condition, or needle and name would not
    // meet.
    const bool folded = options & (CaseInsensitive | DiacriticInsensitive);
    q->m_needle = folded ? foldName(text.toUtf8()) : text.toUtf8();
    if (op == Matches) {
        auto c = std::make_shared<Compiled>();
        if (!c->compile(text.toUtf8(), (options & CaseInsensitive) ? PCRE2_CASELESS : 0, error))
            return nullptr;
        q->m_compiled = std::move(c);
    }
    return q;
}

// A bad expression becomes nothing() and not null, because allOf skips null parts: a null there
// would widen the search to whatever the other parts match.
ZKSearchQueryPtr ZKSearchQuery::name(Operator op, const QString &text, int options)
{
    QString error;
    if (auto q = nameChecked(op, text, options, &error))
        return q;
    return nothing();
}

// An empty text sets no condition and gives all(), which also matches folders. Otherwise the
// needle stays unfolded and case is left to the expression; PCRE2_LITERAL keeps "a.b" from
// matching "axb".
ZKSearchQueryPtr ZKSearchQuery::content(const QString &text, int options)
{
    auto q = std::make_shared<ZKSearchQuery>(Content);
    q->m_op = Contains;
    q->m_text = text;
    q->m_options = options;
    q->m_needle = text.toUtf8();
    if (q->m_needle.isEmpty())
        return all();
    if (options & (CaseInsensitive | DiacriticInsensitive)) {
        auto c = std::make_shared<Compiled>();
        if (!c->compile(q->m_needle, PCRE2_LITERAL | PCRE2_CASELESS, nullptr))
            return nothing();
        q->m_compiled = std::move(c);
    }
    return q;
}

#define ZK_NUMBER_QUERY(TYPE, OP, N)              \
    auto q = std::make_shared<ZKSearchQuery>(TYPE); \
    q->m_op = OP;                                   \
    q->m_number = N;

ZKSearchQueryPtr ZKSearchQuery::date(DateField field, Operator op, qint64 ns)
{
    ZK_NUMBER_QUERY(Date, op, ns)
    q->m_dateField = field;
    return q;
}

ZKSearchQueryPtr ZKSearchQuery::size(Operator op, qint64 bytes)
{
    ZK_NUMBER_QUERY(Size, op, bytes)
    return q;
}

ZKSearchQueryPtr ZKSearchQuery::kind(const QString &mimeType)
{
    auto q = std::make_shared<ZKSearchQuery>(Kind);
    q->m_op = Equal;
    q->m_text = mimeType;
    return q;
}

ZKSearchQueryPtr ZKSearchQuery::tag(const QString &tag)
{
    auto q = std::make_shared<ZKSearchQuery>(Tag);
    q->m_op = Equal;
    q->m_text = tag;
    q->m_options = CaseInsensitive | DiacriticInsensitive;
    q->m_needle = foldName(tag.toUtf8());
    return q;
}

ZKSearchQueryPtr ZKSearchQuery::invisible(bool invisible)
{
    ZK_NUMBER_QUERY(Invisible, Equal, invisible ? 1 : 0)
    return q;
}

ZKSearchQueryPtr ZKSearchQuery::owner(quint32 uid)
{
    ZK_NUMBER_QUERY(Owner, Equal, uid)
    return q;
}

ZKSearchQueryPtr ZKSearchQuery::group(quint32 gid)
{
    ZK_NUMBER_QUERY(Group, Equal, gid)
    return q;
}

// Only the nine permission bits are kept, and matches() masks the item's mode alike: 04755 asks
// for 0755, and a set-user-ID bit on the item makes no difference.
ZKSearchQueryPtr ZKSearchQuery::access(int modeBits)
{
    ZK_NUMBER_QUERY(Access, Equal, modeBits & 0777)
    return q;
}

#undef ZK_NUMBER_QUERY

// All adds nothing to a conjunction and is dropped, while one Nothing decides it. With no parts
// left there is no condition, hence all(). The order of the parts is kept and matches() stops at
// the first that fails, so cheap conditions are best put first.
ZKSearchQueryPtr ZKSearchQuery::allOf(const QList<ZKSearchQueryPtr> &parts)
{
    QList<ZKSearchQueryPtr> kept;
    for (const auto &p : parts) {
        if (!p || p->m_type == All)
            continue;
        if (p->m_type == Nothing)
            return nothing();
        kept.append(p);
    }
    if (kept.isEmpty())
        return all();
    if (kept.size() == 1)
        return kept.first();
    auto q = std::make_shared<ZKSearchQuery>(And);
    q->m_parts = kept;
    return q;
}

// The mirror of allOf: Nothing is dropped, one All decides, and an empty list matches no item here
// but every item there.
ZKSearchQueryPtr ZKSearchQuery::anyOf(const QList<ZKSearchQueryPtr> &parts)
{
    QList<ZKSearchQueryPtr> kept;
    for (const auto &p : parts) {
        if (!p || p->m_type == Nothing)
            continue;
        if (p->m_type == All)
            return all();
        kept.append(p);
    }
    if (kept.isEmpty())
        return nothing();
    if (kept.size() == 1)
        return kept.first();
    auto q = std::make_shared<ZKSearchQuery>(Or);
    q->m_parts = kept;
    return q;
}

ZKSearchQueryPtr ZKSearchQuery::negation(const ZKSearchQueryPtr &part)
{
    if (!part || part->m_type == Nothing)
        return all();
    if (part->m_type == All)
        return nothing();
    auto q = std::make_shared<ZKSearchQuery>(Not);
    q->m_parts = {part};
    return q;
}

bool ZKSearchQuery::needsAttributes() const
{
    switch (m_type) {
    case All: case Nothing: case Name:
        return false;
    case And: case Or: case Not:
        for (const auto &p : m_parts)
            if (p->needsAttributes())
                return true;
        return false;
    default:
        return true;
    }
}

bool ZKSearchQuery::needsContent() const
{
    if (m_type == Content)
        return true;
    for (const auto &p : m_parts)
        if (p->needsContent())
            return true;
    return false;
}

// Parts are compared in order, so "a and b" is not equal to "b and a". The needle and the compiled
// expression are left out because they follow from the type, operator, text and options.
bool ZKSearchQuery::isEqualTo(const ZKSearchQuery &o) const
{
    if (m_type != o.m_type || m_op != o.m_op || m_options != o.m_options || m_dateField != o.m_dateField
        || m_text != o.m_text || m_number != o.m_number || m_parts.size() != o.m_parts.size())
        return false;
    for (qsizetype i = 0; i < m_parts.size(); ++i)
        if (!m_parts[i]->isEqualTo(*o.m_parts[i]))
            return false;
    return true;
}

// ---- Folding ------------------------------------------------------------------------------------

QByteArray ZKSearchQuery::foldName(QByteArrayView name)
{
    // The key of an ASCII name is the name with its case kept, so the loop below does the
    // lower-casing; bytes of longer UTF-8 characters stay as they are. "Résumé" gives "resume".
    QByteArray k = ZKNaturalSort::isOwnKey(name) ? name.toByteArray() : ZKNaturalSort::key(name);
    for (char &c : k)
        if (c >= 'A' && c <= 'Z')
            c = char(c + ('a' - 'A'));
    return k;
}

// Looks at the name alone and opens no file. The default type says only that no pattern fits, so
// it is returned as empty, which the callers take as unknown.
QString ZKSearchQuery::mimeTypeForName(QByteArrayView name)
{
    static const QMimeDatabase db;
    const QMimeType t = db.mimeTypeForFile(QString::fromUtf8(name), QMimeDatabase::MatchExtension);
    return t.isDefault() ? QString() : t.name();
}

// ---- One item -----------------------------------------------------------------------------------

ZKSearchQuery::Item::Item(int dirFd, const QByteArray &dirPath, const char *name, size_t nameLength, unsigned char dirType)
    : m_dirFd(dirFd), m_dirPath(dirPath), m_name(name), m_nameLength(nameLength), m_dirType(dirType)
{
}

ZKSearchQuery::Item::~Item() = default;

const ZKFileAttrs *ZKSearchQuery::Item::attrs()
{
    if (!m_attrsRead) {
        // Set before the read so that a failure is remembered as well: later calls return null
        // without asking the disk again.
        m_attrsRead = true;
        std::unique_ptr<ZKFileAttrs> a = ZKFileAttrsReader::read(m_dirFd, m_name);
        if (a && a->error == 0) {
            // The folder's path ends in a slash, which path() relies on when it joins folder and
            // name: "/a/b/" is passed on as "/a/b", while the root "/" stays whole.
            const QByteArray dir = m_dirPath.size() > 1 ? m_dirPath.chopped(1) : m_dirPath;
            if (const auto hidden = ZKFileAttrsReader::hiddenNames(dir, m_dirFd))
                a->listedHidden = hidden->contains(QByteArray::fromRawData(m_name, qsizetype(m_nameLength)));
            m_attrs = std::move(a);
        }
    }
    return m_attrs.get();
}

// Reads the attributes first if no condition needed them, as with a query on names only.
// Afterwards attrs() returns null, since the read is not repeated, so take them only when matching
// is over.
std::unique_ptr<ZKFileAttrs> ZKSearchQuery::Item::takeAttrs()
{
    attrs();
    return std::move(m_attrs);
}

QByteArray ZKSearchQuery::Item::path() const
{
    QByteArray p;
    p.reserve(m_dirPath.size() + qsizetype(m_nameLength));
    return p.append(m_dirPath).append(m_name, qsizetype(m_nameLength));
}

// ---- Matching -----------------------------------------------------------------------------------

namespace {
bool compareNumbers(ZKSearchQuery::Operator op, qint64 value, qint64 wanted)
{
    switch (op) {
    case ZKSearchQuery::Less: return value < wanted;
    case ZKSearchQuery::LessOrEqual: return value <= wanted;
    case ZKSearchQuery::Greater: return value > wanted;
    case ZKSearchQuery::GreaterOrEqual: return value >= wanted;
    case ZKSearchQuery::NotEqual: return value != wanted;
    default: return value == wanted;
    }
}
}

bool ZKSearchQuery::matches(Item &item) const
{
    switch (m_type) {
    case All: return true;
    case Nothing: return false;
    case And:
        for (const auto &p : m_parts)
            if (!p->matches(item))
                return false;
        return true;
    case Or:
        for (const auto &p : m_parts)
            if (p->matches(item))
                return true;
        return false;
    // A condition that fails for want of data turns true here: a file without a birth time matches
    // the negation of a Created condition. Where the attributes could not be read at all,
    // ZKSearchListing drops the item when takeAttrs gives null.
    case Not: return !m_parts.first()->matches(item);
    case Name: return matchName(item);
    case Content: return matchContent(item);
    case Invisible: {
        // A leading dot settles it without reading attributes. Where they cannot be read, the item
        // counts as visible.
        bool hidden = item.m_nameLength > 0 && item.m_name[0] == '.';
        if (!hidden) {
            const ZKFileAttrs *a = item.attrs();
            hidden = a && a->listedHidden;
        }
        return hidden == (m_number != 0);
    }
    case Tag: {
        if (!item.m_tagsRead) {
            item.m_tagsRead = true;
            item.m_tags = QOTags::tags(item.path());
        }
        for (const QString &t : std::as_const(item.m_tags))
            if (foldName(t.toUtf8()) == m_needle)
                return true;
        return false;
    }
    case Kind: {
        const ZKFileAttrs *a = item.attrs();
        if (!a)
            return false;
        const bool dir = S_ISDIR(a->mode);
        if (m_text == QLatin1String("inode/directory"))
            return dir;
        if (m_text == QLatin1String("inode/symlink"))
            return S_ISLNK(a->mode);
        if (dir)
            return false;
        if (!item.m_mimeMade) {
            item.m_mimeMade = true;
            item.m_mime = mimeTypeForName(item.name());
        }
        if (item.m_mime.isEmpty())
            return false;
        if (m_text.endsWith(QLatin1String("/*")))
            return item.m_mime.startsWith(QStringView(m_text).chopped(1));
        if (item.m_mime == m_text)
            return true;
        // A type also counts as its parents in the MIME database, so a search for text/plain finds
        // types derived from it.
        static const QMimeDatabase db;
        return db.mimeTypeForName(item.m_mime).inherits(m_text);
    }
    default: break;
    }
    const ZKFileAttrs *a = item.attrs();
    if (!a)
        return false;
    switch (m_type) {
    case Date: {
        qint64 v = 0;
        switch (m_dateField) {
        case Modified: v = a->mtimeNs; break;
        case Created:
            if (a->btimeNs < 0)
                return false;   // the file system keeps no birth time
            v = a->btimeNs;
            break;
        case LastUsed: v = a->atimeNs; break;
        case Changed: v = a->ctimeNs; break;
        }
        return compareNumbers(m_op, v, m_number);
    }
    // A folder matches no size condition, whatever the operator, NotEqual included.
    case Size: return S_ISDIR(a->mode) ? false : compareNumbers(m_op, qint64(a->size), m_number);
    case Owner: return compareNumbers(m_op, a->uid, m_number);
    case Group: return compareNumbers(m_op, a->gid, m_number);
    case Access: return compareNumbers(m_op, a->mode & 0777, m_number);
    default: return false;
    }
}

bool ZKSearchQuery::matchName(Item &item) const
{
    const bool folded = m_options & (CaseInsensitive | DiacriticInsensitive);
    if (m_op == Matches)
        return m_compiled && m_compiled->matches(item.name());
    QByteArrayView name = item.name();
    if (folded) {
        if (!item.m_foldedMade) {
            item.m_foldedMade = true;
            if (ZKNaturalSort::isOwnKey(name)) {
                // Plain ASCII, by far the most names: lower-cased into the thread's buffer, which
                // holds it while the walker looks at this entry, with nothing allocated.
                thread_local QByteArray buffer;
                buffer.resize(name.size());
                char *out = buffer.data();
                for (qsizetype i = 0; i < name.size(); ++i) {
                    const char c = name[i];
                    out[i] = c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
                }
                // The view points into the thread's buffer, which the next ASCII name folded on
                // this thread overwrites, so finish with one Item before matching another.
                item.m_foldedView = QByteArrayView(buffer.constData(), name.size());
            } else {
                item.m_folded = foldName(name);
                item.m_foldedView = item.m_folded;
            }
        }
        name = item.m_foldedView;
    }
    const QByteArrayView needle = m_needle;
    switch (m_op) {
    case Contains:
        return (m_options & WordBased) ? containsAtWordStart(name, needle) : name.contains(needle);
    case BeginsWith: return name.startsWith(needle);
    case EndsWith: return name.endsWith(needle);
    case NotEqual: return name != needle;
    case Like: {
        // fnmatch needs a NUL-terminated string, which a view does not promise. With no flags "*"
        // also takes in a leading dot: "*rc" fits ".bashrc".
        const QByteArray subject = name.toByteArray();
        return ::fnmatch(m_needle.constData(), subject.constData(), 0) == 0;
    }
    default: return name == needle;
    }
}

bool ZKSearchQuery::matchText(QByteArrayView hay) const
{
    if (m_compiled)
        return m_compiled->matches(hay);
    if (m_options & WordBased)
        return containsAtWordStart(hay, m_needle);
    return ::memmem(hay.data(), size_t(hay.size()), m_needle.constData(), size_t(m_needle.size())) != nullptr;
}

// Searches a regular file chunk by chunk. m_textState keeps the verdict for later conditions on
// the same item: 0 not looked at, 1 text, 2 not text or not readable.
bool ZKSearchQuery::matchContent(Item &item) const
{
    const ZKFileAttrs *a = item.attrs();
    if (!a || !S_ISREG(a->mode) || item.m_textState == 2 || a->size == 0)
        return false;
    // O_NONBLOCK: a FIFO put in the file's place after the statx does not hold the walker.
    const int fd = ::openat(item.m_dirFd, item.m_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        item.m_textState = 2;
        return false;
    }
    struct stat st;
    // Asks the opened file itself, as the entry may have been replaced since its attributes were
    // read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        item.m_textState = 2;
        return false;
    }
    // Case-insensitive matches of one character can be longer than the needle's bytes (up to
    // three times in UTF-8): the chunks overlap by that much so no match straddles unseen.
    const size_t overlap = size_t(m_needle.size()) * (m_compiled ? 3 : 1);
    // At most `overlap` bytes are carried over, so they and a full chunk fit. The buffer only
    // grows and stays with the thread for the next file.
    thread_local std::vector<char> buffer;
    if (buffer.size() < kContentChunk + overlap)
        buffer.resize(kContentChunk + overlap);
    bool found = false;
    size_t kept = 0;
    off_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buffer.data() + kept, kContentChunk, offset);
        if (n <= 0)
            break;   // the end, or a file truncated while read: what was there has been seen
        // Judged once, on the first chunk, where the buffer starts at the file's first byte. A
        // file with a NUL in its head is searched only if its name gives a text type.
        if (offset == 0 && item.m_textState == 0) {
            // The type by name is asked only of a head with a NUL (rare in text): the type
            // database is shared by the walking threads.
            if (std::memchr(buffer.data(), 0, std::min(size_t(n), kTextProbeBytes))) {
                if (!item.m_mimeMade) {
                    item.m_mimeMade = true;
                    item.m_mime = mimeTypeForName(item.name());
                }
                if (item.m_mime.isEmpty() || !looksLikeTextType(item.m_mime)) {
                    item.m_textState = 2;
                    break;
                }
            }
            item.m_textState = 1;
        }
        const size_t have = kept + size_t(n);
        if (matchText(QByteArrayView(buffer.data(), qsizetype(have)))) {
            found = true;
            break;
        }
        offset += n;
        // The tail moves to the front and the next read lands behind it. With the plain needle
        // "hello" and a chunk ending in "hel", the last five bytes are kept and "lo" from the next
        // chunk completes the match. A short read may leave fewer bytes than the overlap, hence
        // the minimum.
        kept = std::min(overlap, have);
        std::memmove(buffer.data(), buffer.data() + have - kept, kept);
    }
    ::close(fd);
    return found;
}
