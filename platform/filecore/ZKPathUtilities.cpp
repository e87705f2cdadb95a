/*
 * Tests, splits, joins and converts paths, mostly by working on their text alone. Only pathOK
 * looks at the disk, and normalize asks for the current folder when given a relative path. The
 * splitting helpers expect the form normalize produces, without a trailing slash. One strict UTF-8
 * decoder serves both isUtf8 and displayString, so they agree on which bytes are valid.
 */
#include "ZKPathUtilities.h"

#include <QList>

#include <sys/stat.h>
#include <unistd.h>

bool ZKPathUtilities::pathOK(const QByteArray &nativePath)
{
    struct stat st;
    // Any lstat failure counts as nothing there, including a parent folder that may not be
    // searched.
    return !nativePath.isEmpty() && ::lstat(nativePath.constData(), &st) == 0;
}

bool ZKPathUtilities::pathOK(const QString &path)
{
    return pathOK(encode(path));
}

bool ZKPathUtilities::isNormal(const QByteArray &p)
{
    const qsizetype n = p.size();
    if (n == 0 || p[0] != '/')
        return false;
    if (n == 1)
        return true;
    if (p[n - 1] == '/')
        return false;
    // Look at each component start: "//", "/./", "/../", and the same at the end.
    const char *d = p.constData();
    for (qsizetype i = 0; i < n; ++i) {
        if (d[i] != '/')
            continue;
        // The end of the text is treated as a slash, so "/a/." is caught like "/a/./b".
        const char c1 = i + 1 < n ? d[i + 1] : '/';
        if (c1 == '/')
            return false;
        if (c1 == '.') {
            const char c2 = i + 2 < n ? d[i + 2] : '/';
            if (c2 == '/')
                return false;
            // Two dots count only as a whole component: "/a/.." is not normal, while "/a/..b" is.
            if (c2 == '.' && (i + 3 >= n || d[i + 3] == '/'))
                return false;
        }
    }
    return true;
}

QByteArray ZKPathUtilities::normalize(const QByteArray &path)
{
    if (isNormal(path))
        return path;
    if (path.isEmpty())
        return {};
    QByteArray abs = path;
    if (abs[0] != '/') {
        // If the current folder cannot be read, "/" takes its place.
        char buf[4096];
        const char *cwd = ::getcwd(buf, sizeof buf);
        abs = QByteArray(cwd ? cwd : "/") + '/' + abs;
    }
    QList<QByteArray> parts;
    for (const QByteArray &c : abs.split('/')) {
        if (c.isEmpty() || c == ".")
            continue;
        // Removes the component before it without looking at links. In "/home/u", "../x" becomes
        // "/home/u/../x" and then "/home/x". At the root there is nothing to remove and ".." is
        // dropped.
        if (c == "..") {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(c);
    }
    if (parts.isEmpty())
        return QByteArray("/");
    QByteArray out;
    for (const QByteArray &c : parts) {
        out += '/';
        out += c;
    }
    return out;
}

QByteArray ZKPathUtilities::lastComponent(const QByteArray &p)
{
    if (p == "/")
        return p;
    // Without a slash, lastIndexOf gives -1 and the whole text is returned; a trailing slash would
    // give an empty name.
    return p.mid(p.lastIndexOf('/') + 1);
}

QByteArray ZKPathUtilities::deletingLastComponent(const QByteArray &p)
{
    const qsizetype slash = p.lastIndexOf('/');
    if (slash < 0)
        return {};
    // The slash of "/a" is the root and must stay, while "/" itself has no parent and gives an
    // empty result.
    if (slash == 0)
        return p.size() > 1 ? QByteArray("/") : QByteArray();
    return p.left(slash);
}

QByteArray ZKPathUtilities::appendingComponent(const QByteArray &dir, const QByteArray &name)
{
    // Keeps the root from producing "//name".
    if (dir.endsWith('/'))
        return dir + name;
    return dir + '/' + name;
}

namespace {
// Length of the valid UTF-8 sequence at d[i], or 0 when the byte there does not start one.
int utf8SequenceLength(const uchar *d, qsizetype i, qsizetype n)
{
    const uchar c = d[i];
    int len;
    uint min;
    uint cp;
    if (c < 0x80)
        return 1;
    if ((c & 0xE0) == 0xC0) { len = 2; min = 0x80; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { len = 3; min = 0x800; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { len = 4; min = 0x10000; cp = c & 0x07; }
    else return 0;
    // A sequence cut off by the end of the text is invalid; this also keeps the loop below within
    // the buffer.
    if (i + len > n)
        return 0;
    for (int k = 1; k < len; ++k) {
        if ((d[i + k] & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: C3 A9 starts with 3 and gives 3 * 64 + 41 = 233,
        // which is "é".
        cp = (cp << 6) | (d[i + k] & 0x3F);
    }
    // Rejects overlong forms, values above Unicode's range and surrogates. C0 80 decodes to 0,
    // below the minimum of 0x80 for two bytes.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}
} // namespace

bool ZKPathUtilities::isUtf8(const QByteArray &bytes)
{
    // Plain ASCII, the common case, needs no decoder.
    const char *d = bytes.constData();
    qsizetype i = 0;
    for (; i < bytes.size(); ++i)
        if (uchar(d[i]) >= 0x80)
            break;
    if (i == bytes.size())
        return true;
    const uchar *u = reinterpret_cast<const uchar *>(d);
    // Goes on from the first byte that is not ASCII; all before it are complete characters.
    while (i < bytes.size()) {
        const int len = utf8SequenceLength(u, i, bytes.size());
        if (len == 0)
            return false;
        i += len;
    }
    return true;
}

QString ZKPathUtilities::decode(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes);
}


QString ZKPathUtilities::displayString(const QByteArray &bytes)
{
    const uchar *d = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype n = bytes.size();
    QString out;
    out.reserve(n);
    for (qsizetype i = 0; i < n;) {
        const int len = utf8SequenceLength(d, i, n);
        // Only one byte is skipped, so a valid character right after a bad byte still shows. A
        // backslash in the name is not escaped, so the text cannot be turned back into the path.
        if (len == 0) {
            out += QLatin1String("\\x") + QString::number(uint(d[i]), 16).rightJustified(2, QLatin1Char('0')).toUpper();
            ++i;
        } else if (len == 1) {
            const uchar c = d[i];
            if (c < 0x20)
                out += QChar(0x2400 + c);      // control pictures: newline shows as U+240A
            else if (c == 0x7F)
                out += QChar(0x2421);
            else
                out += QLatin1Char(char(c));
            ++i;
        } else {
            out += QString::fromUtf8(reinterpret_cast<const char *>(d + i), len);
            i += len;
        }
    }
    return out;
}

QString ZKPathUtilities::pathExtension(const QString &name)
{
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    const QString last = name.mid(slash + 1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    // In "a.b.txt" the last dot is at 3 of 7, giving "txt". A dot at the start or the end gives no
    // extension.
    if (dot <= 0 || dot == last.size() - 1)
        return {};
    return last.mid(dot + 1);
}

QString ZKPathUtilities::strictStringByDeletingPathExtension(const QString &name)
{
    const QString ext = pathExtension(name);
    if (ext.isEmpty())
        return name;
    // The extra 1 is the dot. Folders stay in the result: "/x.d/a.txt" gives "/x.d/a".
    return name.left(name.size() - ext.size() - 1);
}

bool ZKPathUtilities::isValidFileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // A NUL would end the path early in system calls, and a slash would make it two components.
    if (name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        return false;
    // Counts bytes, not characters: 128 times "é" is 256 bytes and too long.
    return name.toUtf8().size() <= kMaxNameBytes;
}

QByteArray ZKPathUtilities::fileURIForPath(const QByteArray &nativePath)
{
    return "file://" + nativePath.toPercentEncoding("!$&'()*+,=:@/");
}
