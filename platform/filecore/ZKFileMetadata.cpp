/*
 * Reads and writes file tags, labels, comments, ratings and the stationery mark as extended
 * attributes, and merges labels and tags into one list. The typed getters go through
 * readOptional(), which turns a missing attribute into an empty value without error, and the
 * setters end in writeAttribute(), where an empty value means removal. QOTags sits on top: it puts
 * label names in front of the plain tags when reading and splits a list into both attributes when
 * writing. Nothing is cached between calls except the fixed table of label tags.
 */
#include "ZKFileMetadata.h"

#include "ZKPathUtilities.h"

#include <QFile>
#include <QSet>
#include <cerrno>
#include <sys/xattr.h>

namespace {
// Attribute values larger than this are not ours to show (ext4 keeps all of a file's in ~4 KiB).
constexpr size_t kMaxAttrSize = 64 * 1024;

void setErr(int *error, int e)
{
    if (error)
        *error = e;
}

// Blanks are trimmed, and empty or repeated tags dropped with the first one keeping its place: "a,
// b,,a" gives a and b.
QStringList splitTags(const QByteArray &raw)
{
    QStringList out;
    for (const QString &t : QString::fromUtf8(raw).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString s = t.trimmed();
        if (!s.isEmpty() && !out.contains(s))
            out.append(s);
    }
    return out;
}
} // namespace

// Tries a 1024-byte buffer first and asks for the real size only when that is too small. A
// 3000-byte value takes three calls: ERANGE, the size query, then the read. An attribute that
// exists but is empty returns an empty array with error 0, unlike a missing one, which sets
// ENODATA.
QByteArray ZKFileMetadata::readAttribute(const QByteArray &nativePath, const char *name, int *error)
{
    setErr(error, 0);
    QByteArray buf(1024, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::lgetxattr(nativePath.constData(), name, buf.data(), buf.size());
        if (n >= 0) {
            buf.resize(n);
            return buf;
        }
        // A full-size buffer that still gets ERANGE ends the loop, so a value over 64 KiB fails
        // with ERANGE instead of being cut short.
        if (errno != ERANGE || size_t(buf.size()) >= kMaxAttrSize) {
            setErr(error, errno);
            return {};
        }
        const ssize_t need = ::lgetxattr(nativePath.constData(), name, nullptr, 0);
        if (need < 0) {
            setErr(error, errno);
            return {};
        }
        // The value may grow between the size query and the next read; the loop then simply sizes
        // the buffer again.
        buf.resize(qMin<qsizetype>(need, kMaxAttrSize));
    }
}

bool ZKFileMetadata::writeAttribute(const QByteArray &nativePath, const char *name, const QByteArray &value, int *error)
{
    setErr(error, 0);
    if (value.isEmpty()) {
        // Removing what is not there counts as success, so clearing a value twice is fine.
        if (::lremovexattr(nativePath.constData(), name) == 0 || errno == ENODATA)
            return true;
        setErr(error, errno);
        return false;
    }
    if (::lsetxattr(nativePath.constData(), name, value.constData(), value.size(), 0) == 0)
        return true;
    setErr(error, errno);
    return false;
}

namespace {
// A missing attribute is not an error for the readers below.
QByteArray readOptional(const QByteArray &path, const char *name, int *error)
{
    // The code is caught locally because the caller may pass a null pointer, and ENODATA has to be
    // told apart from real failures.
    int e = 0;
    const QByteArray v = ZKFileMetadata::readAttribute(path, name, &e);
    setErr(error, e == ENODATA ? 0 : e);
    return v;
}
} // namespace

QStringList ZKFileMetadata::plainTags(const QByteArray &nativePath, int *error)
{
    return splitTags(readOptional(nativePath, kTagsAttr, error));
}

bool ZKFileMetadata::setPlainTags(const QByteArray &nativePath, const QStringList &tags, int *error)
{
    // Duplicates are looked for after cleaning, so "Red" and "Red", line feed, "6" are stored once
    // as "Red". A tag "a,b" becomes "ab".
    QStringList clean;
    for (const QString &t : tags) {
        // A "," would split the tag in two for every reader; it cannot be kept. A tag string's
        // colour (after its line feed) is ours, kept with the tag list: the file holds the name.
        const QString s = t.section(QLatin1Char('\n'), 0, 0).trimmed().remove(QLatin1Char(','));
        if (!s.isEmpty() && !clean.contains(s))
            clean.append(s);
    }
    return writeAttribute(nativePath, kTagsAttr, clean.join(QLatin1Char(',')).toUtf8(), error);
}

QList<int> ZKFileMetadata::labels(const QByteArray &nativePath, int *error)
{
    QList<int> out;
    // Anything but a number from 1 to 7 is skipped, so "3, 9,x,3" gives just 3. A missing
    // attribute splits into one empty piece, which fails toInt() and leaves the list empty.
    for (const QByteArray &p : readOptional(nativePath, kLabelsAttr, error).split(',')) {
        bool ok = false;
        const int n = p.trimmed().toInt(&ok);
        if (ok && n >= 1 && n <= 7 && !out.contains(n))
            out.append(n);
    }
    return out;
}

// Invalid and repeated numbers are dropped silently: 3, 9, 3, 1 is written as "3,1". If none
// remain, the empty value removes the attribute.
bool ZKFileMetadata::setLabels(const QByteArray &nativePath, const QList<int> &labels, int *error)
{
    QByteArray v;
    QList<int> seen;
    for (int n : labels) {
        if (n < 1 || n > 7 || seen.contains(n))
            continue;
        seen.append(n);
        if (!v.isEmpty())
            v += ',';
        v += QByteArray::number(n);
    }
    return writeAttribute(nativePath, kLabelsAttr, v, error);
}

QString ZKFileMetadata::comment(const QByteArray &nativePath, int *error)
{
    return QString::fromUtf8(readOptional(nativePath, kCommentAttr, error));
}

bool ZKFileMetadata::setComment(const QByteArray &nativePath, const QString &comment, int *error)
{
    return writeAttribute(nativePath, kCommentAttr, comment.toUtf8(), error);
}

int ZKFileMetadata::rating(const QByteArray &nativePath, int *error)
{
    bool ok = false;
    const int r = readOptional(nativePath, kRatingAttr, error).trimmed().toInt(&ok);
    // A stored "12" reads as 10; text that is no number reads as 0, the same as no rating.
    return ok ? qBound(0, r, 10) : 0;
}

bool ZKFileMetadata::setRating(const QByteArray &nativePath, int rating, int *error)
{
    const int r = qBound(0, rating, 10);
    // Zero is kept as the absence of the attribute, so only 1 to 10 are ever written here.
    return writeAttribute(nativePath, kRatingAttr, r == 0 ? QByteArray() : QByteArray::number(r), error);
}

bool ZKFileMetadata::isStationery(const QByteArray &nativePath, int *error)
{
    return readOptional(nativePath, kStationeryAttr, error).trimmed() == "1";
}

bool ZKFileMetadata::setStationery(const QByteArray &nativePath, bool stationery, int *error)
{
    return writeAttribute(nativePath, kStationeryAttr, stationery ? QByteArrayLiteral("1") : QByteArray(), error);
}

bool ZKSetFileAttribute::setValue(bool value, quint32 flag, const QUrl &url, int *error)
{
    // The flag must be exactly this one; a mask that combines it with other bits is refused.
    if (flag != kStationeryFlag || !url.isLocalFile()) {
        if (error)
            *error = EINVAL;
        return false;
    }
    return ZKFileMetadata::setStationery(QFile::encodeName(url.toLocalFile()), value, error);
}

// ---- QOTags -------------------------------------------------------------------------------------

QStringList QOTags::labelNames()
{
    return {QStringLiteral("Gray"), QStringLiteral("Green"), QStringLiteral("Purple"), QStringLiteral("Blue"),
            QStringLiteral("Yellow"), QStringLiteral("Red"), QStringLiteral("Orange")};
}

QStringList QOTags::labelTags()
{
    QStringList out = labelNames();
    const QStringList names = labelNames();
    for (int i = 0; i < names.size(); ++i)
        out.append(names[i] + QLatin1Char('\n') + QString::number(i + 1));
    return out;
}

// Both forms of a label lie seven entries apart, so the remainder finds either. "Red" is at index
// 5 and its numbered form at 12, and both give 6. The match is exact, so "red" is a plain tag.
int QOTags::labelForTag(const QString &tag)
{
    static const QStringList all = labelTags();
    const qsizetype i = all.indexOf(tag);
    return i < 0 ? 0 : int(i % 7) + 1;
}

QList<int> QOTags::labelsInTags(const QStringList &tags)
{
    QList<int> out;
    for (const QString &t : tags)
        if (const int n = labelForTag(t); n && !out.contains(n))
            out.append(n);
    return out;
}

QStringList QOTags::tags(const QByteArray &nativePath, int *error)
{
    int e1 = 0, e2 = 0;
    const QList<int> labels = ZKFileMetadata::labels(nativePath, &e1);
    const QStringList plain = ZKFileMetadata::plainTags(nativePath, &e2);
    // When both reads fail, the label error is the one reported, and the list holds whatever could
    // be read.
    setErr(error, e1 ? e1 : e2);
    QStringList out;
    const QStringList names = labelNames();
    // The index is in range because labels() lets only 1 to 7 through.
    for (int n : labels)
        out.append(names[n - 1]);
    for (const QString &t : plain)
        if (!out.contains(t))
            out.append(t);
    return out;
}

QStringList QOTags::tagsWithUrl(const QUrl &url, int *error)
{
    if (!url.isLocalFile()) {
        setErr(error, EINVAL);
        return {};
    }
    // Decoding the percent-encoded path straight to bytes keeps file names that are not valid
    // UTF-8, which a detour through QString would damage.
    return tags(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()), error);
}

bool QOTags::setTags(const QByteArray &nativePath, const QStringList &tags, int *error)
{
    // Every tag stays in the shared tag list, also one named like a label ("Red"): other programs
    // know it only from there. The labels are kept in our attribute as well.
    int e = 0;
    // Both writes are tried even if the first fails, so a false result can leave one attribute
    // changed. The tags "Red" and "Work" are stored as label "6" and tag list "Red,Work".
    const bool ok1 = ZKFileMetadata::setLabels(nativePath, labelsInTags(tags), &e);
    int e2 = 0;
    const bool ok2 = ZKFileMetadata::setPlainTags(nativePath, tags, &e2);
    setErr(error, e ? e : e2);
    return ok1 && ok2;
}

QStringList QOTags::commonTagsWithUrls(const QList<QUrl> &urls, int *error)
{
    setErr(error, 0);
    QStringList common;
    bool first = true;
    for (const QUrl &u : urls) {
        int e = 0;
        const QStringList t = tagsWithUrl(u, &e);
        if (e)
            setErr(error, e);
        // A flag is needed, as an empty list may also mean that earlier items had nothing in
        // common, and it must then stay empty.
        if (first) {
            common = t;
            first = false;
        } else {
            const QSet<QString> have(t.begin(), t.end());
            common.removeIf([&](const QString &s) { return !have.contains(s); });
        }
    }
    return common;
}

// Works out what left the old common tags and applies that difference to each item. With items
// Red, A, X and Red, A, Y and new common tags A, B, Red is removed and B added, giving A, X, B and
// A, Y, B. Nothing is written here.
QList<QStringList> QOTags::tagsForCommonTags(const QStringList &commonTags, const QList<QUrl> &urls, int *error)
{
    setErr(error, 0);
    QList<QStringList> own;
    own.reserve(urls.size());
    for (const QUrl &u : urls) {
        int e = 0;
        own.append(tagsWithUrl(u, &e));
        if (e) {
            // Without an item's present tags its new list would drop them.
            setErr(error, e);
            return {};
        }
    }
    // value(0) gives an empty list when there are no items, where own[0] would be out of range.
    QStringList oldCommon = own.value(0);
    for (qsizetype i = 1; i < own.size(); ++i) {
        const QSet<QString> have(own[i].begin(), own[i].end());
        oldCommon.removeIf([&](const QString &s) { return !have.contains(s); });
    }
    const QSet<QString> kept(commonTags.begin(), commonTags.end());
    QSet<QString> removed;
    for (const QString &t : oldCommon)
        if (!kept.contains(t))
            removed.insert(t);
    // A label may change its form without leaving: if the numbered form of Red is replaced by
    // "Red", the old string is removed, but label 6 is still kept.
    const QList<int> labelsKept = labelsInTags(commonTags);
    QList<int> labelsRemoved;
    for (const QString &t : std::as_const(removed))
        if (const int n = labelForTag(t); n && !labelsKept.contains(n))
            labelsRemoved.append(n);

    QList<QStringList> out;
    out.reserve(own.size());
    for (QStringList tags : std::as_const(own)) {
        // Plain tags have label number 0, which never gets into labelsRemoved, so they go only
        // when named in removed.
        tags.removeIf([&](const QString &t) { return removed.contains(t) || labelsRemoved.contains(labelForTag(t)); });
        for (const QString &t : commonTags)
            if (!tags.contains(t))
                tags.append(t);
        out.append(tags);
    }
    return out;
}
