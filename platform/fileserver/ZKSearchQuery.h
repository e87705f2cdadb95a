#pragma once
// What a search looks for: a tree of conditions on one item (its name, its text, its dates, size,
// kind, tags, owner, group, access bits and visibility), joined with AND, OR and NOT. Both kinds of
// search request (a find by attributes and a metadata predicate) are turned into one; the tree
// walker evaluates it once per entry it reads.
//
// Conditions are asked for lazily and in the order they stand: a name that fails an AND never
// costs a statx, an item whose attributes fail never has its text read. Put the cheap conditions
// first.
//
// Names: with the case or diacritic option, a name and the text it is compared with are folded as
// ZKNaturalSort folds them (case and accents ignored); without, they are compared as bytes. Names
// that are not UTF-8 are compared by their bytes. Wildcards are fnmatch patterns; regular
// expressions are PCRE2 (UTF, compiled once, JIT where the machine allows it).
//
// Text: only the text of regular files that look like text (a text type by name, else no NUL in
// the first block) is searched, read with pread in overlapping chunks into a buffer of the thread.
// A file that shrinks while it is read ends where it ends.
//
// A compiled query is immutable and may be evaluated on several threads at once.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

struct ZKFileAttrs;
class ZKSearchQuery;
using ZKSearchQueryPtr = std::shared_ptr<const ZKSearchQuery>;

class ZKSearchQuery {
public:
    enum Type {
        All,        // every item
        Nothing,    // no item
        And,
        Or,
        Not,
        Name,       // string: the name
        Content,    // string: the text of the file
        Date,       // number (ns since the epoch) against a date field
        Size,       // number (bytes)
        Kind,       // string: a MIME type, a MIME type's family ("image/*") or "inode/directory"
        Tag,        // string: one of the item's tags (labels by their names) equals it
        Invisible,  // number 1: invisible items, 0: visible ones
        Owner,      // number: uid
        Group,      // number: gid
        Access,     // number: the permission bits (0–0777) exactly
    };
    enum Operator { Contains, BeginsWith, EndsWith, Equal, NotEqual, Like, Matches, Less, LessOrEqual, Greater, GreaterOrEqual };
    enum Option { CaseInsensitive = 1, DiacriticInsensitive = 2, WordBased = 4 };
    enum DateField { Modified, Created, LastUsed, Changed };

    // Leaves.
    static ZKSearchQueryPtr all();
    static ZKSearchQueryPtr nothing();
    static ZKSearchQueryPtr name(Operator op, const QString &text, int options = CaseInsensitive | DiacriticInsensitive);
    // Null with `*error` set when the regular expression (op Matches) does not compile.
    static ZKSearchQueryPtr nameChecked(Operator op, const QString &text, int options, QString *error);
    static ZKSearchQueryPtr content(const QString &text, int options = CaseInsensitive | DiacriticInsensitive);
    static ZKSearchQueryPtr date(DateField field, Operator op, qint64 nsSinceEpoch);
    static ZKSearchQueryPtr size(Operator op, qint64 bytes);
    static ZKSearchQueryPtr kind(const QString &mimeType);
    static ZKSearchQueryPtr tag(const QString &tag);
    static ZKSearchQueryPtr invisible(bool invisible);
    static ZKSearchQueryPtr owner(quint32 uid);
    static ZKSearchQueryPtr group(quint32 gid);
    static ZKSearchQueryPtr access(int modeBits);
    // Joins. An AND of nothing is all(), an OR of nothing nothing().
    static ZKSearchQueryPtr allOf(const QList<ZKSearchQueryPtr> &parts);
    static ZKSearchQueryPtr anyOf(const QList<ZKSearchQueryPtr> &parts);
    static ZKSearchQueryPtr negation(const ZKSearchQueryPtr &part);

    Type type() const { return m_type; }
    Operator op() const { return m_op; }
    int options() const { return m_options; }
    DateField dateField() const { return m_dateField; }
    const QString &text() const { return m_text; }
    qint64 number() const { return m_number; }
    const QList<ZKSearchQueryPtr> &parts() const { return m_parts; }

    // Whether some condition needs more than the name (then every candidate is statx'd), and
    // whether some condition reads the text of files.
    bool needsAttributes() const;
    bool needsContent() const;
    // Structural equality (same tree, same values).
    bool isEqualTo(const ZKSearchQuery &other) const;

    // One item as the walker sees it. Everything beyond the name is read on first need.
    class Item {
    public:
        // `dirFd` is the open folder, `dirPath` its path ending with "/".
        Item(int dirFd, const QByteArray &dirPath, const char *name, size_t nameLength, unsigned char dirType);
        ~Item();
        QByteArrayView name() const { return {m_name, qsizetype(m_nameLength)}; }
        // The item's attributes (one statx, not following a link); null when it vanished.
        const ZKFileAttrs *attrs();
        std::unique_ptr<ZKFileAttrs> takeAttrs();
        QByteArray path() const;

    private:
        friend class ZKSearchQuery;
        int m_dirFd;
        const QByteArray &m_dirPath;
        const char *m_name;
        size_t m_nameLength;
        unsigned char m_dirType;
        bool m_attrsRead = false;
        std::unique_ptr<ZKFileAttrs> m_attrs;
        bool m_foldedMade = false;
        QByteArray m_folded;         // a name that needs a key of its own, folded
        QByteArrayView m_foldedView; // the folded name (in m_folded, or in the thread's buffer)
        bool m_tagsRead = false;
        QStringList m_tags;
        bool m_mimeMade = false;
        QString m_mime;
        int m_textState = 0;   // 0 not looked at, 1 text, 2 not text (or unreadable)
    };

    bool matches(Item &item) const;

    // The name folded as the case- and diacritic-insensitive comparisons fold it.
    static QByteArray foldName(QByteArrayView name);
    // The MIME family a name belongs to by its extension ("" when none is known).
    static QString mimeTypeForName(QByteArrayView name);

    // The size of the chunks files are read in (text search).
    static constexpr size_t kContentChunk = 256 * 1024;

    struct Compiled;
    ZKSearchQuery(Type type) : m_type(type) {}
    ~ZKSearchQuery();

private:
    bool matchName(Item &item) const;
    bool matchContent(Item &item) const;
    bool matchText(QByteArrayView haystack) const;

    Type m_type;
    Operator m_op = Equal;
    int m_options = 0;
    DateField m_dateField = Modified;
    QString m_text;
    qint64 m_number = 0;
    QList<ZKSearchQueryPtr> m_parts;
    QByteArray m_needle;                    // the text as compared (folded when asked)
    std::shared_ptr<Compiled> m_compiled;   // a regular expression or caseless text pattern
};
