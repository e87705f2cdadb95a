/*
 * Works out where the standard folders are from the environment, the user-dirs.dirs file and
 * built-in fallbacks. The helpers env, homePath, configHome and dataHome read the environment at
 * each call, so a changed variable takes effect at once. userDirectory combines the cached
 * user-dirs.dirs table with the home path and a fallback name, and the getters of the XDG user
 * folders pass through it. Getters such as home and documents only build a path and do not check
 * that the folder exists; airDrop also creates its folder.
 */
#include "ZKDefaultDirectory.h"

#include "ZKFileStamp.h"
#include "ZKPathUtilities.h"
#include "ZKVolume.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <mutex>
#include <stdlib.h>

namespace {

QByteArray env(const char *name)
{
    // A variable set to an empty string counts as unset, so callers need only one check.
    const char *v = ::getenv(name);
    return v && *v ? QByteArray(v) : QByteArray();
}

QByteArray homePath()
{
    const QByteArray h = env("HOME");
    return h.isEmpty() ? QDir::homePath().toUtf8() : ZKPathUtilities::normalize(h);
}

QByteArray configHome()
{
    // A relative value is ignored, as the XDG base directory rules ask; dataHome does the same.
    const QByteArray c = env("XDG_CONFIG_HOME");
    return c.startsWith('/') ? c : homePath() + "/.config";
}

QByteArray dataHome()
{
    const QByteArray c = env("XDG_DATA_HOME");
    return c.startsWith('/') ? c : homePath() + "/.local/share";
}

// The user folders named in a "user-dirs.dirs" text, by key ("XDG_DESKTOP_DIR"), as written:
// unquoted and unescaped, "$HOME" not yet replaced. Lines look like XDG_DESKTOP_DIR="$HOME/Desktop";
// only "$HOME/…" and absolute paths count, and the first line that counts for a key wins.
QHash<QByteArray, QByteArray> parseUserDirs(const QByteArray &text)
{
    QHash<QByteArray, QByteArray> out;
    for (QByteArray line : text.split('\n')) {
        line = line.trimmed();
        const qsizetype eq = line.indexOf('=');
        if (!line.startsWith("XDG_") || eq < 0)
            continue;
        const QByteArray key = line.left(eq);
        if (!key.endsWith("_DIR") || out.contains(key))
            continue;
        QByteArray v = line.mid(eq + 1).trimmed();
        // The size test keeps a lone quote from passing as both the opening and the closing one,
        // which would make the length below negative.
        if (v.size() < 2 || !v.startsWith('"') || !v.endsWith('"'))
            continue;
        v = v.mid(1, v.size() - 2);
        QByteArray value;
        // A backslash is dropped and the character after it taken as it is: a\"b becomes a"b. A
        // backslash at the very end stays.
        for (qsizetype i = 0; i < v.size(); ++i) {
            if (v[i] == '\\' && i + 1 < v.size())
                value += v[++i];
            else
                value += v[i];
        }
        if (value.startsWith("$HOME") || value.startsWith('/'))
            out.insert(key, value);
    }
    return out;
}

// The file is asked for once per shown path component, from any thread: its answers are kept.
QHash<QByteArray, QByteArray> userDirs()
{
    struct Cache {
        std::mutex mutex;
        bool filled = false;
        ZKFileStamp version;
        QHash<QByteArray, QByteArray> dirs;
    };
    static auto *cache = new Cache;   // never destroyed: threads may still ask while the process ends
    // Read again only when the file changes; its path moves with $XDG_CONFIG_HOME.
    const ZKFileStamp now = ZKFileStamp::of(configHome() + "/user-dirs.dirs");
    std::lock_guard lock(cache->mutex);
    if (!cache->filled || !(cache->version == now)) {
        // The text stays empty when the file is missing or cannot be opened. The empty table is
        // cached as well, and lookups then end at their fallbacks.
        QByteArray text;
        if (now.exists()) {
            QFile f(QString::fromUtf8(now.path));
            if (f.open(QIODevice::ReadOnly))
                text = f.readAll();
        }
        cache->dirs = parseUserDirs(text);
        cache->version = now;
        cache->filled = true;
    }
    return cache->dirs;
}

} // namespace

QByteArray ZKDefaultDirectory::userDirectory(const char *xdgName, const char *fallback)
{
    // With HOME=/home/u, "DESKTOP" looks up XDG_DESKTOP_DIR, and "$HOME/Desk" becomes "/home/u"
    // plus "/Desk". An absent key gives an empty value, which fails both tests below and ends at
    // the fallback, /home/u/Desktop.
    QByteArray out = userDirs().value(QByteArray("XDG_") + xdgName + "_DIR");
    if (out.startsWith("$HOME"))
        out = homePath() + out.mid(5);
    if (out.startsWith('/'))
        return ZKPathUtilities::normalize(out);
    return homePath() + '/' + fallback;
}

ZKFileDescPtr ZKDefaultDirectory::computer()
{
    return ZKFileDesc::computer();
}

ZKFileDescList ZKDefaultDirectory::computerContents()
{
    ZKFileDescList out;
    for (const ZKVolumePtr &v : ZKVolumeMgr::volumes())
        out.append(v->desc());
    return out;
}

ZKFileDescPtr ZKDefaultDirectory::root() { return ZKFileDesc::descNoResolve(QByteArray("/")); }
ZKFileDescPtr ZKDefaultDirectory::home() { return ZKFileDesc::descNoResolve(homePath()); }
ZKFileDescPtr ZKDefaultDirectory::desktop() { return ZKFileDesc::descNoResolve(userDirectory("DESKTOP", "Desktop")); }
ZKFileDescPtr ZKDefaultDirectory::documents() { return ZKFileDesc::descNoResolve(userDirectory("DOCUMENTS", "Documents")); }
ZKFileDescPtr ZKDefaultDirectory::downloads() { return ZKFileDesc::descNoResolve(userDirectory("DOWNLOAD", "Downloads")); }
ZKFileDescPtr ZKDefaultDirectory::music() { return ZKFileDesc::descNoResolve(userDirectory("MUSIC", "Music")); }
ZKFileDescPtr ZKDefaultDirectory::pictures() { return ZKFileDesc::descNoResolve(userDirectory("PICTURES", "Pictures")); }
ZKFileDescPtr ZKDefaultDirectory::movies() { return ZKFileDesc::descNoResolve(userDirectory("VIDEOS", "Videos")); }
ZKFileDescPtr ZKDefaultDirectory::publicShare() { return ZKFileDesc::descNoResolve(userDirectory("PUBLICSHARE", "Public")); }
ZKFileDescPtr ZKDefaultDirectory::templates() { return ZKFileDesc::descNoResolve(userDirectory("TEMPLATES", "Templates")); }
ZKFileDescPtr ZKDefaultDirectory::userPreferences() { return ZKFileDesc::descNoResolve(configHome()); }
ZKFileDescPtr ZKDefaultDirectory::userLibrary() { return ZKFileDesc::descNoResolve(dataHome()); }
ZKFileDescPtr ZKDefaultDirectory::trash() { return ZKFileDesc::descNoResolve(dataHome() + "/Trash/files"); }

QString ZKDefaultDirectory::userApplicationSupportPluginsPath()
{
    return QFile::decodeName(dataHome() + "/Ombrix/PlugIns");
}

QString ZKDefaultDirectory::airDropPath()
{
    return QFile::decodeName(dataHome() + "/Ombrix/Nearby Sharing");
}

ZKFileDescPtr ZKDefaultDirectory::airDrop()
{
    const QString path = airDropPath();
    // Asked from the path bar's worker too: making it twice at once is harmless.
    if (!QFileInfo(path).isDir() && QDir().mkpath(path))
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return ZKFileDesc::descNoResolve(path);
}

QString ZKDefaultDirectory::tmpPath()
{
    return QDir::tempPath();
}

ZKFileDescPtr ZKDefaultDirectory::tmp()
{
    return ZKFileDesc::descNoResolve(tmpPath());
}

ZKFileDescPtr ZKDefaultDirectory::applications()
{
    return ZKFileDesc::descNoResolve(dataHome() + "/applications");
}

ZKFileDescList ZKDefaultDirectory::applicationDirectories()
{
    // The user's own folder comes first. ZKDesktopEntry::entryWithId takes the first match in this
    // order, so a user's launcher hides a system one with the same id.
    ZKFileDescList out{applications()};
    QByteArray dirs = env("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = "/usr/local/share:/usr/share";
    // Empty and relative items are dropped: "/a::b" adds just "/a/applications".
    for (const QByteArray &d : dirs.split(':'))
        if (d.startsWith('/'))
            out.append(ZKFileDesc::descNoResolve(ZKPathUtilities::appendingComponent(d, "applications")));
    return out;
}
