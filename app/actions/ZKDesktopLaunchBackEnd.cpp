/*
 * Hands launch requests to the desktop: documents, launchers and mounts go to detached gio
 * processes, other programs are started directly, and addresses go to QDesktopServices. Archives
 * stay inside and go to the front browser's model. The questions about location files and default
 * applications get empty answers here, so the caller's choices for "no handler" apply. The methods
 * share no state, and nothing waits for a started process or reports how it ended.
 */
#include "ZKDesktopLaunchBackEnd.h"

#include "Browser.h"
#include "BrowserModel.h"
#include "ZKLog.h"

#include <QDesktopServices>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace {

QString desktopFilePath(const QString &id)
{
    // Empty when no application directory holds the entry; launchDescs takes that as "no such
    // application".
    return QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id);
}

bool isDesktopFile(const ZKFileDescPtr &desc) { return desc->nativePath().endsWith(".desktop"); }

} // namespace

void ZKDesktopLaunchBackEnd::launchDescs(const ZKFileDescList &descs, const QString &application, quint32)
{
    QStringList paths;
    for (const ZKFileDescPtr &d : descs)
        paths << QFile::decodeName(d->nativePath());
    if (paths.isEmpty())
        return;
    if (application.isEmpty()) {
        // One gio process gets the whole list, and each file opens in the default application of
        // its own type.
        QProcess::startDetached(QStringLiteral("gio"), QStringList{QStringLiteral("open")} + paths);
        return;
    }
    const QString entry = desktopFilePath(application);
    if (entry.isEmpty()) {
        // An unknown id opens nothing; the default application does not step in for the one asked
        // for.
        ZKLog("ZKDesktopLaunchBackEnd", "launchDescs", QStringLiteral("no application %1").arg(application));
        return;
    }
    QProcess::startDetached(QStringLiteral("gio"), QStringList{QStringLiteral("launch"), entry} + paths);
}

void ZKDesktopLaunchBackEnd::runProgram(const ZKFileDescPtr &program)
{
    const QString path = QFile::decodeName(program->nativePath());
    // A .desktop file is a text description that cannot be executed itself, so gio reads it and
    // starts what it names.
    if (isDesktopFile(program)) {
        QProcess::startDetached(QStringLiteral("gio"), {QStringLiteral("launch"), path});
        return;
    }
    const ZKFileDescPtr parent = program->parentDesc();
    // The program starts in its own folder; with an empty directory it inherits the current one of
    // this process.
    QProcess::startDetached(path, {}, parent ? QFile::decodeName(parent->nativePath()) : QString());
}

void ZKDesktopLaunchBackEnd::runProgramAsRoot(const ZKFileDescPtr &program)
{
    ZKLog("ZKDesktopLaunchBackEnd", "runProgramAsRoot", QStringLiteral("cannot read the launcher %1").arg(program->path()));
}

void ZKDesktopLaunchBackEnd::showURL(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}

void ZKDesktopLaunchBackEnd::mountVolume(const QUrl &url)
{
    QProcess::startDetached(QStringLiteral("gio"), {QStringLiteral("mount"), url.toString(QUrl::FullyEncoded)});
}

void ZKDesktopLaunchBackEnd::expandArchives(const ZKFileDescList &archives)
{
    if (Browser *browser = ZKRevealer::activeBrowser(false))
        if (BrowserModel *model = browser->browserModel())
            model->expandDescs(archives);
}

QUrl ZKDesktopLaunchBackEnd::locationURL(const ZKFileDescPtr &)
{
    return {};
}

QString ZKDesktopLaunchBackEnd::defaultApplication(const ZKFileDescPtr &, QStringList *categories)
{
    if (categories)
        categories->clear();
    return {};
}

QString ZKDesktopLaunchBackEnd::defaultApplicationForType(const QString &)
{
    return {};
}

bool ZKDesktopLaunchBackEnd::isInApplicationFolders(const ZKFileDescPtr &desc)
{
    const QString path = QFile::decodeName(desc->nativePath());
    // The added slash keeps a folder that merely begins alike, "/usr/share/applications-old", from
    // passing as "/usr/share/applications".
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
        if (path.startsWith(folder + QLatin1Char('/')))
            return true;
    return false;
}
