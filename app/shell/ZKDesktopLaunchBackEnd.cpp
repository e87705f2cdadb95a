/*
 * Carries out the file launcher's requests by passing each to the service that handles it: launch
 * services for documents and application entries, QProcess for plain programs, the browser for
 * archives and saved searches, the history manager for recent items. It keeps no state of its own
 * between calls. Programs are started detached, from argument vectors rather than command strings,
 * so spaces and quotes in names need no escaping. Requests that cannot be met are mostly logged or
 * dropped, as the methods have no result to report failure with.
 */
#include "ZKDesktopLaunchBackEnd.h"

#include "Browser.h"
#include "BrowserModel.h"
#include "QOFileHistoryMgr.h"
#include "ZKLaunchServices.h"
#include "ZKLog.h"
#include "ZKNextRequestInBrowserMgr.h"
#include "ZKSavedSearch.h"
#include "ZKVolumeMountMgr.h"
#include "ZKWeblocFile.h"

#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Judged by the last bytes of the name alone, case-sensitively; the content is not looked at.
bool isDesktopFile(const ZKFileDescPtr &desc) { return desc->nativePath().endsWith(".desktop"); }

// Starts an argument vector detached in `folder`; its bytes reach the child as they are.
bool startDetached(const QList<QByteArray> &argv, const QString &folder)
{
    if (argv.isEmpty())
        return false;
    // The first element is the program and the rest are its arguments: {pkexec, tool, -x} starts
    // pkexec with "tool" and "-x".
    QStringList arguments;
    for (qsizetype i = 1; i < argv.size(); ++i)
        arguments << QFile::decodeName(argv.at(i));
    return QProcess::startDetached(QFile::decodeName(argv.first()), arguments, folder);
}

} // namespace

void ZKDesktopLaunchBackEnd::launchDescs(const ZKFileDescList &descs, const QString &application, quint32 launchFlags)
{
    if (descs.isEmpty())
        return;
    // Failures are posted by the launch layer (kLaunchServicesFailedNotification).
    ZKLaunchServices::launchDescs(descs, application, launchFlags);
}

void ZKDesktopLaunchBackEnd::runProgram(const ZKFileDescPtr &program)
{
    const QString path = QFile::decodeName(program->nativePath());
    if (isDesktopFile(program)) {
        QString error;
        const ZKDesktopEntryPtr entry = ZKLaunchServices::applicationForPath(path);
        // Without an entry the test stops before launchEntry(), so the error text logged below is
        // then empty.
        if (!entry || !ZKLaunchServices::launchEntry(entry, {}, &error))
            ZKLog("ZKDesktopLaunchBackEnd", "runProgram", QStringLiteral("cannot start %1: %2").arg(path, error));
        return;
    }
    const ZKFileDescPtr parent = program->parentDesc();
    // The program starts in the folder it lies in. Without a parent the empty string lets it
    // inherit this process's working directory.
    QProcess::startDetached(path, {}, parent ? QFile::decodeName(parent->nativePath()) : QString());
}

void ZKDesktopLaunchBackEnd::runProgramAsRoot(const ZKFileDescPtr &program)
{
    // An application entry's own command, through pkexec; never a shell. A root client cannot
    // reach a Wayland display, so the file launcher does not offer this there.
    const ZKDesktopEntryPtr entry = ZKLaunchServices::applicationForPath(QFile::decodeName(program->nativePath()));
    // A missing entry and one that yields no command both end as an empty list, so the single test
    // below covers them.
    const QList<QList<QByteArray>> lines = entry ? entry->commandLines({}) : QList<QList<QByteArray>>();
    if (lines.isEmpty()) {
        ZKLog("ZKDesktopLaunchBackEnd", "runProgramAsRoot", QStringLiteral("cannot read the launcher %1").arg(program->path()));
        return;
    }
    QList<QByteArray> argv{QByteArrayLiteral("pkexec")};
    // Only the first command line is run; no files are passed, so the entry is started as if by
    // itself.
    argv += lines.first();
    startDetached(argv, QString());
}

void ZKDesktopLaunchBackEnd::showURL(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}

void ZKDesktopLaunchBackEnd::mountVolume(const QUrl &url)
{
    ZKVolumeMountMgr::sharedInstance().mountVolumeWithURL(url);
}

void ZKDesktopLaunchBackEnd::expandArchives(const ZKFileDescList &archives)
{
    // With no active browser, or one without a model, the archives are left alone and nothing is
    // reported.
    if (Browser *browser = ZKRevealer::activeBrowser(false))
        if (BrowserModel *model = browser->browserModel())
            model->expandDescs(archives);
}

void ZKDesktopLaunchBackEnd::runSavedSearches(const ZKFileDescList &searches, QWidget *window,
                                              const ZKRevealParametersPtr &params)
{
    // Used up by the first search that can be read, not by the first in the list: of {unreadable,
    // A, B}, A goes into the existing browser and B into a new document.
    bool first = true;
    for (const ZKFileDescPtr &desc : searches) {
        QString why;
        const ZKFileServerRequestPtr request
            = ZKFileServerRequest::requestWithSavedSearch(ZKSavedSearch::savedSearchWithDesc(desc, &why));
        if (!request) {
            ZKLog("ZKFileLauncher", "runSavedSearches", QStringLiteral("not a saved search: ") + why);
            continue;
        }
        Browser *browser = nullptr;
        if (std::exchange(first, false))
            browser = window ? ZKRevealer::currentBrowserOfWindow(window) : ZKRevealer::activeBrowser(true);
        // A new document also serves the first search when no browser was found for it.
        if (browser)
            browser->setServerRequest(request, params);
        else
            ZKNextRequestInBrowserMgr::sharedInstance().makeDocumentWithRequest(request, false, true);
    }
}

QUrl ZKDesktopLaunchBackEnd::locationURL(const ZKFileDescPtr &desc)
{
    return desc ? ZKWeblocFile::urlFromWeblocFile(desc) : QUrl();
}

QString ZKDesktopLaunchBackEnd::defaultApplication(const ZKFileDescPtr &desc, QStringList *categories)
{
    const ZKDesktopEntryPtr entry = desc ? ZKLaunchServices::defaultApplicationForItem(desc) : nullptr;
    // The list is optional, and is emptied when there is no application so that the caller does
    // not keep old contents.
    if (categories)
        *categories = entry ? entry->categories() : QStringList();
    // The desktop id is preferred; an entry without one is named by its path instead.
    return !entry ? QString() : entry->desktopId().isEmpty() ? entry->path() : entry->desktopId();
}

QString ZKDesktopLaunchBackEnd::defaultApplicationForType(const QString &mimeType)
{
    const ZKDesktopEntryPtr entry = ZKLaunchServices::defaultApplicationForMimeType(mimeType);
    return !entry ? QString() : entry->desktopId().isEmpty() ? entry->path() : entry->desktopId();
}

bool ZKDesktopLaunchBackEnd::isInApplicationFolders(const ZKFileDescPtr &desc)
{
    const QString path = QFile::decodeName(desc->nativePath());
    // The added slash keeps a sibling with the same beginning out:
    // "/usr/share/applications-old/x.desktop" is not inside "/usr/share/applications".
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
        if (path.startsWith(folder + QLatin1Char('/')))
            return true;
    return false;
}

void ZKDesktopRecentItemsRecorder::addRecentFolders(const ZKFileDescList &folders)
{
    QOFileHistoryMgr::sharedInstance().addRecentFolders(folders);
}

void ZKDesktopRecentItemsRecorder::addRecentDocuments(const ZKFileDescList &documents)
{
    QOFileHistoryMgr::sharedInstance().addRecentDocuments(documents);
}

void ZKDesktopRecentItemsRecorder::addRecentApplications(const ZKFileDescList &applications)
{
    QOFileHistoryMgr::sharedInstance().addRecentApplications(applications);
}
