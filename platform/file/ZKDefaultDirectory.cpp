#include "ZKDefaultDirectory.h"

#include "ZKPathUtilities.h"
#include "ZKVolume.h"

#include <QDir>
#include <QFile>
#include <stdlib.h>

namespace {

QByteArray env(const char *name)
{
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
    const QByteArray c = env("XDG_CONFIG_HOME");
    return c.startsWith('/') ? c : homePath() + "/.config";
}

QByteArray dataHome()
{
    const QByteArray c = env("XDG_DATA_HOME");
    return c.startsWith('/') ? c : homePath() + "/.local/share";
}

} // namespace

QByteArray ZKDefaultDirectory::userDirectory(const char *xdgName, const char *fallback)
{
    // Lines look like: XDG_DESKTOP_DIR="$HOME/Desktop" (only "$HOME/…" or absolute paths).
    QFile f(QString::fromUtf8(configHome() + "/user-dirs.dirs"));
    const QByteArray key = QByteArray("XDG_") + xdgName + "_DIR=";
    if (f.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = f.readAll().split('\n');
        for (QByteArray line : lines) {
            line = line.trimmed();
            if (!line.startsWith(key))
                continue;
            QByteArray v = line.mid(key.size()).trimmed();
            if (v.size() < 2 || !v.startsWith('"') || !v.endsWith('"'))
                continue;
            v = v.mid(1, v.size() - 2);
            QByteArray out;
            for (qsizetype i = 0; i < v.size(); ++i) {
                if (v[i] == '\\' && i + 1 < v.size())
                    out += v[++i];
                else
                    out += v[i];
            }
            if (out.startsWith("$HOME"))
                out = homePath() + out.mid(5);
            if (out.startsWith('/'))
                return ZKPathUtilities::normalize(out);
        }
    }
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
    ZKFileDescList out{applications()};
    QByteArray dirs = env("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = "/usr/local/share:/usr/share";
    for (const QByteArray &d : dirs.split(':'))
        if (d.startsWith('/'))
            out.append(ZKFileDesc::descNoResolve(ZKPathUtilities::appendingComponent(d, "applications")));
    return out;
}
