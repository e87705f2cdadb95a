/*
 * Reads favourites from two bookmark files and edits the GTK one. The readers stop at kReadCap and
 * give entries that sharedFolders merges into one list of paths, while append and remove load the
 * whole file, since what they leave out of a rewrite would be lost. Reading and editing both find
 * a line's URI with lineURI, and sameURI decides whether it names a given URL.
 */
#include "QOSidebarGtkBookmarks.h"

#include "ZKDefaultDirectory.h"
#include "ZKLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QXmlStreamReader>

namespace {
// The whole file (a rewrite must keep every byte); empty with *ok false when it cannot be read.
QByteArray readAll(const QString &path, bool *ok)
{
    QFile f(path);
    if (!f.exists()) {
        *ok = true;
        // A missing file counts as read and empty, so append can create it. One that exists but
        // does not open makes append and remove give up before they overwrite it.
        return {};
    }
    *ok = f.open(QIODevice::ReadOnly);
    return *ok ? f.readAll() : QByteArray();
}

bool writeAtomically(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    // The bytes go to a temporary file that commit() renames over the target, so a failure at any
    // of these steps leaves the old file as it was.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        ZKLog("QOSidebarGtkBookmarks", "write", QStringLiteral("could not write %1: %2").arg(path, f.errorString()));
        return false;
    }
    return true;
}

bool sameURI(const QByteArray &uri, const QUrl &url)
{
    const QUrl other = QUrl::fromEncoded(uri, QUrl::StrictMode);
    return other.isValid() && other.adjusted(QUrl::StripTrailingSlash) == url.adjusted(QUrl::StripTrailingSlash);
}
} // namespace

QString QOSidebarGtkBookmarks::gtkPath() { return ZKDefaultDirectory::userPreferences()->path() + QStringLiteral("/gtk-3.0/bookmarks"); }
QString QOSidebarGtkBookmarks::kdePath() { return ZKDefaultDirectory::userLibrary()->path() + QStringLiteral("/user-places.xbel"); }

QByteArray QOSidebarGtkBookmarks::lineURI(const QByteArray &line)
{
    const QByteArray trimmed = line.endsWith('\r') ? line.chopped(1) : line;
    const qsizetype space = trimmed.indexOf(' ');
    return space < 0 ? trimmed : trimmed.left(space);
}

QList<QOSidebarGtkBookmarks::Entry> QOSidebarGtkBookmarks::readGtk(const QString &path)
{
    QList<Entry> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    QByteArray bytes = f.read(kReadCap);
    if (!f.atEnd()) {
        // A line cut at the cap is not read.
        const qsizetype last = bytes.lastIndexOf('\n');
        // With no line break in the bytes read there is no whole line, and nothing is kept.
        bytes.truncate(last < 0 ? 0 : last);
        ZKLog("QOSidebarGtkBookmarks", "readGtk", QStringLiteral("%1 is longer than %2 bytes; the rest is not read").arg(path).arg(kReadCap));
    }
    for (const QByteArray &line : bytes.split('\n')) {
        const QByteArray uri = lineURI(line);
        if (!uri.startsWith("file:///"))
            continue;
        const QUrl url = QUrl::fromEncoded(uri, QUrl::StrictMode);
        if (!url.isValid() || !url.isLocalFile())
            continue;
        // lineURI returns the start of the line, so its size is where the label begins; trimming
        // takes off the separating space and a trailing carriage return.
        const QByteArray rest = line.mid(uri.size()).trimmed();
        out << Entry{url, QString::fromUtf8(rest)};
    }
    return out;
}

QList<QOSidebarGtkBookmarks::Entry> QOSidebarGtkBookmarks::readKde(const QString &path)
{
    QList<Entry> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    // A document cut off by the cap no longer parses, so it gives no places at all, unlike a long
    // GTK file.
    const QByteArray bytes = f.read(kReadCap);
    QXmlStreamReader xml(bytes);
    Entry current;
    bool inBookmark = false, hidden = false, system = false;
    QString element;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            element = xml.name().toString();
            if (element == QLatin1String("bookmark")) {
                inBookmark = true;
                // Reset for each bookmark, or one hidden place would hide those after it.
                hidden = system = false;
                current = Entry{QUrl::fromEncoded(xml.attributes().value(QStringLiteral("href")).toUtf8(), QUrl::StrictMode), {}};
            } else if (inBookmark && element == QLatin1String("title")) {
                // readElementText also consumes the closing tag, and a child element inside the
                // title is a parse error that drops the whole file.
                current.label = xml.readElementText();
            } else if (inBookmark && element == QLatin1String("IsHidden")) {
                hidden = xml.readElementText().trimmed() == QLatin1String("true");
            } else if (inBookmark && element == QLatin1String("isSystemItem")) {
                system = xml.readElementText().trimmed() == QLatin1String("true");
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("bookmark")) {
            // Decided at the closing tag, because the two flags are read from elements inside the
            // bookmark.
            if (current.url.isValid() && current.url.isLocalFile() && !hidden && !system)
                out << current;
            inBookmark = false;
        }
    }
    if (xml.hasError()) {
        ZKLog("QOSidebarGtkBookmarks", "readKde", QStringLiteral("%1 does not parse (%2); its places are skipped").arg(path, xml.errorString()));
        // Places gathered before the error are dropped as well.
        return {};
    }
    return out;
}

QList<QByteArray> QOSidebarGtkBookmarks::sharedFolders()
{
    QList<QByteArray> out;
    QSet<QByteArray> seen;
    for (const Entry &e : readGtk() + readKde()) {
        const QByteArray path = QFile::encodeName(e.url.toLocalFile());
        QByteArray clean = path;
        // "/home/a/" and "/home/a" become one key for the duplicate check; the size test keeps the
        // root "/" from becoming empty.
        while (clean.size() > 1 && clean.endsWith('/'))
            clean.chop(1);
        if (clean.isEmpty() || seen.contains(clean) || !QFileInfo(QFile::decodeName(clean)).isDir())
            continue;
        seen.insert(clean);
        out << clean;
    }
    return out;
}

bool QOSidebarGtkBookmarks::append(const QUrl &url, const QString &label, const QString &path)
{
    bool ok = false;
    QByteArray bytes = readAll(path, &ok);
    if (!ok)
        return false;
    // A URL already listed counts as success: nothing is written and its present label stays.
    for (const QByteArray &line : bytes.split('\n'))
        if (sameURI(lineURI(line), url))
            return true;
    // Without this the new URI would run on from an unfinished last line.
    if (!bytes.isEmpty() && !bytes.endsWith('\n'))
        bytes += '\n';
    bytes += url.toEncoded();
    if (!label.isEmpty())
        bytes += ' ' + label.toUtf8();
    bytes += '\n';
    return writeAtomically(path, bytes);
}

bool QOSidebarGtkBookmarks::remove(const QUrl &url, const QString &path)
{
    bool ok = false;
    const QByteArray bytes = readAll(path, &ok);
    if (!ok)
        return false;
    QList<QByteArray> lines = bytes.split('\n');
    const qsizetype before = lines.size();
    lines.removeIf([&](const QByteArray &line) { return sameURI(lineURI(line), url); });
    // When no line matched the file is left untouched. Otherwise split and join keep the final
    // line break: "a\nb\n" without "a" becomes "b\n".
    if (lines.size() == before)
        return true;
    return writeAtomically(path, lines.join('\n'));
}
