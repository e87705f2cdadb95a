/*
 * Opens items by sorting them into routes and passing each route to the launch back end, or to the
 * logging one while none is set. launchItems starts a walk: links into network volumes are set
 * aside and resolved on a worker, whose results walk again; the others pass through examine, which
 * fills the routes, and then carryOut. Items that cannot be opened leave an alert instead, and
 * those are shown one after another once the rest is under way. Programs and locations that are
 * not web pages ask before anything happens. The walk's state, m_params and m_job, is touched on
 * the main thread only.
 */
#include "ZKFileLauncher.h"
#include "ZKPluginManager.h"

#include "QOCompressManager.h"
#include "QOTrashManager.h"
#include "ZKDocumentController.h"
#include "ZKLocalizedString.h"
#include "ZKLog.h"
#include "ZKRevealParameters.h"
#include "ZKShutdown.h"
#include "ZKSimpleAlert.h"
#include "ZKStationeryLauncher.h"
#include "ZKUserDefaults.h"
#include "ZKVolume.h"

#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace {

using AlertStep = std::function<void(std::function<void()> next)>;

void registerLauncherDefaults()
{
    // The static's initializer runs the block once per process. Keys that already have a
    // registered default are left out, so a value registered earlier by other code stands.
    static const bool once = [] {
        ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
        const QVariantMap registered = defaults.registeredDefaults();
        QVariantMap missing;
        for (const auto &[key, value] : {std::pair{kDecompressWithOmbrix, true},
                                         std::pair{kOpenTextEditDocumentsInTextEditor, true},
                                         std::pair{kOpenWordDocumentsInTextEditor, false},
                                         std::pair{kOpenImageFilesInImageViewer, false}})
            if (!registered.contains(key))
                missing.insert(key, value);
        if (!missing.isEmpty())
            defaults.registerDefaults(missing);
        return true;
    }();
    (void)once;
}

bool boolDefault(const QString &key) { return ZKUserDefaults::standardUserDefaults().boolForKey(key); }

// The link's target as written, made absolute against the link's folder; never touches the target.
QByteArray linkTarget(const ZKFileDescPtr &link)
{
    // readlink writes no terminating zero, so the length comes from its result. Zero or less means
    // a failure or an empty target.
    QByteArray buffer(4096, Qt::Uninitialized);
    const ssize_t n = ::readlink(link->nativePath().constData(), buffer.data(), size_t(buffer.size()));
    if (n <= 0)
        return {};
    buffer.truncate(n);
    if (buffer.startsWith('/'))
        return buffer;
    // A link in "/srv/share" whose text is "docs" gives "/srv/share/docs"; an absolute target was
    // returned above unchanged.
    const ZKFileDescPtr parent = link->parentDesc();
    return parent ? parent->nativePath() + '/' + buffer : QByteArray();
}

QUrl withoutCredentials(QUrl url)
{
    // The user info holds the user name and the password together, so both go.
    url.setUserInfo(QString());
    return url;
}

// Without hands nothing is opened; each request is logged.
class LoggingBackEnd : public ZKLaunchBackEnd {
public:
    void launchDescs(const ZKFileDescList &descs, const QString &, quint32) override { log("launchDescs", descs); }
    void runProgram(const ZKFileDescPtr &program) override { log("runProgram", {program}); }
    void runProgramAsRoot(const ZKFileDescPtr &program) override { log("runProgramAsRoot", {program}); }
    void showURL(const QUrl &url) override { ZKLog("ZKFileLauncher", "showURL", QStringLiteral("not shown: ") + url.toString()); }
    void mountVolume(const QUrl &url) override { ZKLog("ZKFileLauncher", "mountVolume", QStringLiteral("not mounted: ") + url.toString()); }
    void expandArchives(const ZKFileDescList &archives) override { log("expandArchives", archives); }
    void runSavedSearches(const ZKFileDescList &searches, QWidget *, const ZKRevealParametersPtr &) override
    {
        log("runSavedSearches", searches);
    }
    // An invalid URL keeps examine from choosing the location route. The empty handler below
    // likewise leaves shouldOpenFileInTextEditor to judge by the file's name.
    QUrl locationURL(const ZKFileDescPtr &) override { return {}; }
    QString defaultApplication(const ZKFileDescPtr &, QStringList *categories) override
    {
        if (categories)
            categories->clear();
        return {};
    }
    QString defaultApplicationForType(const QString &) override { return {}; }
    // With this answer confirmAndRun asks about each program.
    bool isInApplicationFolders(const ZKFileDescPtr &) override { return false; }

private:
    static void log(const char *method, const ZKFileDescList &descs)
    {
        QStringList paths;
        for (const ZKFileDescPtr &d : descs)
            paths << d->path();
        ZKLog("ZKFileLauncher", method, QStringLiteral("no launcher, not opened: ") + paths.join(QStringLiteral(", ")));
    }
};

QThreadPool *jobPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        // A single thread, so batches run one after another in the order they were started.
        p->setMaxThreadCount(1);
        ZKShutdown::addHook([p](ZKShutdown::Deadline until) {
            // Drops the batches that have not begun; the one running gets the time left until the
            // deadline.
            p->clear();
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - ZKShutdown::Clock::now());
            // Held at 0 or above because a negative timeout makes waitForDone wait without end.
            return p->waitForDone(int(std::max<qint64>(0, left.count())));
        });
        return p;
    }();
    return pool;
}

} // namespace

// The result of one walk. An item lands in one list at most, or leaves an alert, and each list
// keeps the order in which the items were given.
struct ZKFileLauncher::Routes {
    ZKFileDescList archives, textEditor, savedSearches, images, locations, stationery, launchList;
    QList<AlertStep> alerts;
};

// One batch of server aliases, resolved on a worker.
struct ZKFileLauncher::Job {
    ZKFileDescList descs;
    QString application;
    // The window may close while the server is slow to answer; the pointer is then null and the
    // walk goes on without one.
    QPointer<QWidget> window;
    quint32 launchFlags = 0;
    // Set on the main thread while the worker reads it between two aliases, hence atomic. The
    // fields above are filled in before the worker starts.
    std::atomic<bool> stopped{false};
    ZKFileDescList results;   // written by the worker, read on the main thread once it reported
};

// Compared with the lower-case scheme in openLocation: these are mounted after a "Connect"
// question, other schemes get an "Open" question.
const QStringList &ZKFileLauncher::mountableSchemes()
{
    static const QStringList schemes{QStringLiteral("smb"), QStringLiteral("sftp"), QStringLiteral("ftp"),
                                     QStringLiteral("dav"), QStringLiteral("davs"), QStringLiteral("nfs")};
    return schemes;
}

ZKFileLauncher &ZKFileLauncher::sharedInstance()
{
    // Allocated and not deleted, so no static destructor takes it away from callers that run late
    // during exit.
    static ZKFileLauncher *launcher = new ZKFileLauncher;
    return *launcher;
}

ZKFileLauncher::ZKFileLauncher() : m_loggingBackEnd(std::make_unique<LoggingBackEnd>())
{
    registerLauncherDefaults();
}

// The back end is not owned and must outlive its use here; nullptr brings the logging one back.
void ZKFileLauncher::setBackEnd(ZKLaunchBackEnd *backEnd) { m_backEnd = backEnd; }

void ZKLaunchBackEnd::openInTextEditor(const ZKFileDescList &descs)
{
    // The base implementation uses the built-in editor, so a back end need not supply its own.
    // Each item becomes a document of its own.
    for (const ZKFileDescPtr &d : descs)
        ZKDocumentController::sharedDocumentController().openDocument(d->path());
}

ZKLaunchBackEnd *ZKFileLauncher::backEnd() const { return m_backEnd ? m_backEnd : m_loggingBackEnd.get(); }

// ---- Tests ----------------------------------------------------------------------------------------

bool ZKFileLauncher::isSavedSearch(const ZKFileDescPtr &desc)
{
    // Compared in lower case, so "Report.SavedQOSearch" matches too.
    return desc && desc->isFile() && desc->nativePath().toLower().endsWith(".savedqosearch");
}

bool ZKFileLauncher::shouldExpandFile(const ZKFileDescPtr &desc) const
{
    // With the preference off an archive is no longer special: it passes on to the later tests in
    // examine, as other files do.
    return desc && desc->isFile() && QOCompressManager::isExpandableNoBookFile(desc) && boolDefault(kDecompressWithOmbrix);
}

bool ZKFileLauncher::shouldOpenFileInTextEditor(const ZKFileDescPtr &desc) const
{
    // The built-in editor takes the documents the desktop's text editor would open.
    // A program (an executable script) is never taken for a document: it is run after asking.
    if (!desc || desc->isAlias() || isProgram(desc) || !boolDefault(kOpenTextEditDocumentsInTextEditor))
        return false;
    QStringList categories;
    const QString handler = backEnd()->defaultApplication(desc, &categories);
    // A known handler decides alone, by its categories. Without one the name does: "README" goes
    // to the editor, while "notes.txt" and ".profile" do not, because of the dot.
    if (!handler.isEmpty())
        return categories.contains(QStringLiteral("TextEditor"));
    // No handler: files without extension.
    return !desc->name().contains(QLatin1Char('.')) && desc->isRegularFile();
}

bool ZKFileLauncher::shouldOpenFileInImageViewer(const ZKFileDescPtr &) const
{
    // The image viewer is a plug-in that is not installed here.
    return false;
}

namespace {
std::function<bool(const QByteArray &)> &networkPathTest()
{
    static std::function<bool(const QByteArray &)> test;
    return test;
}
} // namespace

void ZKFileLauncher::setNetworkPathTest(std::function<bool(const QByteArray &nativePath)> test)
{
    // Takes the place of the volume lookup in isServerAlias from now on; an empty function
    // restores the lookup.
    networkPathTest() = std::move(test);
}

bool ZKFileLauncher::isServerAlias(const ZKFileDescPtr &desc)
{
    if (!desc || !desc->isAlias())
        return false;
    // Works from the link's own text, so that a server that does not answer cannot hold up the
    // main thread. Following the link is left to the worker.
    const QByteArray target = linkTarget(desc);
    if (target.isEmpty())
        return false;
    if (networkPathTest())
        return networkPathTest()(target);
    const ZKVolumePtr volume = ZKVolumeMgr::volumeForPath(target);
    return volume && volume->network;
}

bool ZKFileLauncher::isProgram(const ZKFileDescPtr &desc)
{
    // Folders usually carry the execute bit as well, so the item must be a regular file. An
    // application counts even without that bit, and is therefore asked about too.
    return desc && desc->isRegularFile() && (desc->isApplication() || desc->isExecutable());
}

ZKFileDescList ZKFileLauncher::itemsRemovingServerAliases(const ZKFileDescList &descs, ZKFileDescList *serverAliases)
{
    ZKFileDescList out;
    for (const ZKFileDescPtr &d : descs) {
        // The caller may pass no second list; the aliases are then just left out. Both lists keep
        // the given order.
        if (isServerAlias(d)) {
            if (serverAliases)
                serverAliases->append(d);
        } else {
            out.append(d);
        }
    }
    return out;
}

bool ZKFileLauncher::setAliasTarget(const ZKFileDescPtr &alias, const ZKFileDescPtr &target)
{
    if (!alias || !target || !alias->isAlias())
        return false;
    const QByteArray link = alias->nativePath();
    // The new link is made beside the old one under a temporary name and then renamed over it. A
    // rename replaces the name in one step, so the alias exists throughout, leading to either the
    // old or the new target. The process id keeps two running copies from using the same name.
    const QByteArray temporary = link + ".ombrix-relink-" + QByteArray::number(::getpid());
    if (::symlink(target->nativePath().constData(), temporary.constData()) != 0)
        return false;
    // rename acts on the link itself and not on what it leads to. When it fails, the old alias is
    // still in place and only the temporary link has to go.
    if (::rename(temporary.constData(), link.constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

bool ZKFileLauncher::canLaunchSudo(const ZKFileDescPtr &desc)
{
    if (!desc || !desc->isApplication())
        return false;
    // A program run as root reaches an X display through the user's authority, never a Wayland one.
    return QGuiApplication::platformName() != QLatin1String("wayland") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

void ZKFileLauncher::launchSudo(const ZKFileDescPtr &desc)
{
    // Tested again here, so a caller that did not ask first gets no effect instead of a failed
    // start.
    if (canLaunchSudo(desc))
        backEnd()->runProgramAsRoot(desc);
}

// ---- The walk -------------------------------------------------------------------------------------

void ZKFileLauncher::launchItems(const ZKFileDescList &descs, const ZKRevealParametersPtr &params,
                                 const QString &application, QWidget *window, quint32 launchFlags)
{
    m_params = params;
    // Folders are not revealed in this first pass and server aliases are taken out; jobFinished
    // walks with both flags the other way round.
    walk(descs, application, window, launchFlags, false, true);
}

void ZKFileLauncher::walk(const ZKFileDescList &descs, const QString &application, QWidget *window,
                          quint32 launchFlags, bool revealFolders, bool resolveServerAliases)
{
    ZKFileDescList items = descs;
    // examine and carryOut use the items without a null check.
    items.removeAll(nullptr);
    if (resolveServerAliases) {
        ZKFileDescList serverAliases;
        items = itemsRemovingServerAliases(items, &serverAliases);
        if (!serverAliases.isEmpty()) {
            // A newer batch replaces the one still running, whose aliases are then not opened. The
            // flag ends its loop before the next alias; if it has already finished, jobFinished
            // discards it.
            if (m_job)
                m_job->stopped = true;
            auto job = std::make_shared<Job>();
            job->descs = serverAliases;
            job->application = application;
            job->window = window;
            job->launchFlags = launchFlags;
            m_job = job;
            // Carried through the worker but tested only on the main thread, where the launcher
            // cannot vanish between the test and the call.
            QPointer<ZKFileLauncher> self(this);
            jobPool()->start([job, self] {
                ZKFileDescList resolved;
                for (const ZKFileDescPtr &alias : std::as_const(job->descs)) {
                    // A stopped batch leaves without reporting.
                    if (job->stopped)
                        return;
                    if (const ZKFileDescPtr target = ZKFileDesc::descResolve(alias->nativePath()); target && target->isValid())
                        resolved.append(target);
                }
                // Written before the call is queued; the event queue makes the results visible to
                // the main thread.
                job->results = resolved;
                // Queued to the application object, so jobFinished runs on the main thread from
                // the event loop.
                QMetaObject::invokeMethod(QCoreApplication::instance(), [job, self] {
                    if (self)
                        self->jobFinished(job);
                }, Qt::QueuedConnection);
            });
        }
    }

    Routes routes;
    // A named application gets the items as they are: no link is followed, no permission checked
    // and no alert prepared.
    if (!application.isEmpty())
        routes.launchList = items;
    else
        for (const ZKFileDescPtr &desc : std::as_const(items))
            examine(desc, routes);
    carryOut(routes, application, window, launchFlags, revealFolders);
    if (!routes.alerts.isEmpty()) {
        // Guards the alert chain, which can still be running long after this call has returned.
        QPointer<ZKFileLauncher> self(this);
        QTimer::singleShot(kAlertDelayMsec, this, [self, alerts = routes.alerts] {
            if (self)
                self->showAlerts(alerts);
        });
    }
}

void ZKFileLauncher::jobFinished(const std::shared_ptr<Job> &job)
{
    // A batch can finish just before it is told to stop; comparing the pointers catches its
    // report, which is already queued.
    if (job != m_job)
        return;   // a newer batch took its place
    m_job.reset();
    // The items are resolved by now, so they must not be sorted out as server aliases again.
    // Folders among them are shown in the browser.
    if (!job->results.isEmpty())
        walk(job->results, job->application, job->window, job->launchFlags, true, false);
}

void ZKFileLauncher::examine(const ZKFileDescPtr &item, Routes &routes)
{
    ZKFileDescPtr desc = item;
    if (desc->isAlias()) {
        // Tested before the link is followed, because resolving a broken one gives nothing to name
        // in an alert.
        if (desc->isBrokenAlias()) {
            const QString message = ZKStringWithFormat(
                ZKLocalizedString(QStringLiteral("The operation can't be completed because the original item for \"%@\" can't be found.")),
                desc->displayName());
            QPointer<ZKFileLauncher> self(this);
            routes.alerts << [message, desc, self](std::function<void()> next) {
                ZKSimpleAlert::Alert alert;
                alert.message = message;
                alert.style = ZKSimpleAlert::Style::Critical;
                alert.buttons = {ZKLocalizedString(QStringLiteral("OK"), QStringLiteral("VelnorBase")),
                                 ZKLocalizedString(QStringLiteral("Fix Alias"), QStringLiteral("VelnorBase")),
                                 ZKLocalizedString(QStringLiteral("Delete Alias"), QStringLiteral("VelnorBase"))};
                alert.escapeButton = 0;
                alert.result = [desc, self, next](int button, bool) {
                    // Buttons count from 0: OK, Fix Alias, Delete Alias. Deleting puts the link
                    // itself in the trash. next runs whichever was chosen, without waiting for the
                    // file dialog of fixAlias, or the remaining alerts would not appear.
                    if (button == 2)
                        QOTrashManager::sharedManager().trashURL(desc->URL(), nullptr);
                    else if (button == 1 && self)
                        self->fixAlias(desc);
                    next();
                };
                ZKSimpleAlert::runAlert(alert);
            };
            return;
        }
        // A working link opens as what it leads to.
        desc = ZKFileDesc::descResolve(desc->nativePath());
        if (!desc || !desc->isValid())
            return;
    }
    // Comes after the link was followed, so a link to a device is caught as well.
    if (desc->isSpecialFile()) {
        ZKLog("ZKFileLauncher", "launchItems", QStringLiteral("not opened (a device, FIFO or socket): %1").arg(desc->path()));
        return;
    }
    // An archive that shouldExpandFile accepts passes although it is unreadable, and goes to the
    // expansion route. A folder has to be listable.
    if ((desc->isFile() && !desc->isReadable() && !shouldExpandFile(desc))
        || (desc->isDirectory() && !desc->canListDirContents())) {
        const QString kind = ZKLocalizedString(desc->isApplication() ? QStringLiteral("application") : QStringLiteral("document"));
        const QString message = ZKStringWithFormat(
            ZKLocalizedString(QStringLiteral("You do not have permission to open the %@ \"%@\".")), kind, desc->displayName());
        routes.alerts << [message](std::function<void()> next) {
            ZKSimpleAlert::Alert alert;
            alert.message = message;
            alert.style = ZKSimpleAlert::Style::Critical;
            alert.buttons = {ZKLocalizedString(QStringLiteral("OK"), QStringLiteral("VelnorBase"))};
            alert.result = [next](int, bool) { next(); };
            ZKSimpleAlert::runAlert(alert);
        };
        return;
    }
    // The first match wins, so the order matters: a stationery file that is also an archive is
    // treated as stationery. Whatever no test claims, ordinary folders included, ends in
    // launchList.
    if (ZKStationeryLauncher::isStationery(desc))
        routes.stationery << desc;
    else if (shouldExpandFile(desc))
        routes.archives << desc;
    else if (shouldRunSearchQuery(desc))
        routes.savedSearches << desc;
    else if (desc->isFile() && backEnd()->locationURL(desc).isValid())
        routes.locations << desc;
    else if (desc->isFile() && shouldOpenFileInTextEditor(desc))
        routes.textEditor << desc;
    else if (desc->isFile() && shouldOpenFileInImageViewer(desc))
        routes.images << desc;
    else
        routes.launchList << desc;
}

void ZKFileLauncher::carryOut(Routes &routes, const QString &application, QWidget *window, quint32 launchFlags,
                              bool revealFolders)
{
    ZKLaunchBackEnd *hands = backEnd();
    if (!routes.archives.isEmpty())
        hands->expandArchives(routes.archives);
    if (!routes.textEditor.isEmpty()) {
        // The built-in editor, unless the person named another one.
        const QString editor = ZKUserDefaults::standardUserDefaults().stringForKey(QStringLiteral("textEditorApplicationPath"));
        // This second walk has an application name, so the files go straight to launchList and
        // cannot come back to this branch.
        if (!editor.isEmpty())
            launchItems(routes.textEditor, nullptr, editor, window, launchFlags);
        else
            hands->openInTextEditor(routes.textEditor);
    }
    if (!routes.savedSearches.isEmpty())
        hands->runSavedSearches(routes.savedSearches, window, m_params);
    for (const ZKFileDescPtr &location : std::as_const(routes.locations))
        openLocation(location, window);
    for (const ZKFileDescPtr &stationery : std::as_const(routes.stationery))
        ZKStationeryLauncher::launch(stationery, application, window, launchFlags);

    ZKFileDescList files, folders;
    // Only the walk that jobFinished starts asks for folders to be revealed; otherwise the second
    // list stays empty.
    for (const ZKFileDescPtr &d : std::as_const(routes.launchList))
        (revealFolders && d->isDirectory() ? folders : files).append(d);
    ZKFileDescList documents;
    for (const ZKFileDescPtr &d : std::as_const(files)) {
        // With an application named, a program is a document for it: an executable script opens in
        // the chosen editor without the question whether to run it.
        if (application.isEmpty() && isProgram(d))
            confirmAndRun(d, window);
        else if (d->isFile())
            documents << d;
    }
    // Sent as one request, so that the application can take the documents together.
    if (!documents.isEmpty())
        hands->launchDescs(documents, application, launchFlags);
    // Of three folders the first opens in the present browser; the second and third follow
    // behaviorForLaterFolders.
    for (qsizetype i = 0; i < folders.size(); ++i)
        ZKRevealer::revealItem(folders[i], ZKRevealParameters::params(false),
                               i == 0 ? ZKRevealBehaviorThisBrowser : ZKRevealer::behaviorForLaterFolders());
}

void ZKFileLauncher::openLocation(const ZKFileDescPtr &desc, QWidget *window)
{
    const QUrl url = backEnd()->locationURL(desc);
    if (!url.isValid())
        return;
    const QString scheme = url.scheme().toLower();
    // Web pages open at once, without a question.
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        backEnd()->showURL(url);
        return;
    }
    // Anything else the file names is asked about first: it is outside input.
    const bool mount = mountableSchemes().contains(scheme);
    const QUrl shown = withoutCredentials(url);
    ZKSimpleAlert::Alert alert;
    alert.window = window;
    alert.style = ZKSimpleAlert::Style::Critical;
    alert.message = ZKStringWithFormat(
        ZKLocalizedString(mount ? QStringLiteral("Do you want to connect to the server \"%@\"?")
                                : QStringLiteral("Do you want to open \"%@\"?")),
        shown.toDisplayString());
    alert.subMessage = ZKStringWithFormat(ZKLocalizedString(QStringLiteral("The location file \"%@\" leads there.")),
                                          desc->displayName());
    alert.buttons = {ZKLocalizedString(QStringLiteral("Cancel")),
                     ZKLocalizedString(mount ? QStringLiteral("Connect") : QStringLiteral("Open"))};
    // Escape answers as button 0, Cancel; the handler acts on button 1 alone.
    alert.escapeButton = 0;
    QPointer<ZKFileLauncher> self(this);
    // The window may be gone when the answer comes; the launch then goes on without one.
    QPointer<QWidget> sheet(window);
    alert.result = [self, sheet, shown, mount](int button, bool) {
        if (button != 1 || !self)
            return;
        if (mount) {
            self->backEnd()->mountVolume(shown);
        } else if (shown.isLocalFile()) {
            // A local item goes through the walk again, so that a program still asks.
            if (const ZKFileDescPtr local = ZKFileDesc::descResolve(shown.toLocalFile()); local && local->isValid())
                self->launchItems({local}, nullptr, QString(), sheet, kLaunchDefaults);
        } else {
            self->backEnd()->showURL(shown);
        }
    };
    ZKSimpleAlert::runAlert(alert);
}

void ZKFileLauncher::confirmAndRun(const ZKFileDescPtr &program, QWidget *window)
{
    // A launcher installed in the application folders and marked executable is trusted.
    if (program->isApplication() && program->isExecutable() && backEnd()->isInApplicationFolders(program)) {
        // Both conditions and the folder are needed: a launcher there without the execute bit is
        // still asked about.
        backEnd()->runProgram(program);
        return;
    }
    ZKSimpleAlert::Alert alert;
    alert.window = window;
    alert.style = ZKSimpleAlert::Style::Critical;
    alert.message = ZKStringWithFormat(ZKLocalizedString(QStringLiteral("Do you want to run \"%@\"?")), program->displayName());
    alert.subMessage = ZKLocalizedString(QStringLiteral("It is a program. Run it only if you trust where it came from."));
    alert.buttons = {ZKLocalizedString(QStringLiteral("Cancel")), ZKLocalizedString(QStringLiteral("Run"))};
    alert.escapeButton = 0;
    QPointer<ZKFileLauncher> self(this);
    alert.result = [self, program](int button, bool) {
        // The back end is looked up when the answer arrives, so one replaced in the meantime is
        // not called.
        if (button == 1 && self)
            self->backEnd()->runProgram(program);
    };
    ZKSimpleAlert::runAlert(alert);
}

// ---- Alerts -----------------------------------------------------------------------------------------

void ZKFileLauncher::showAlerts(QList<AlertStep> alerts)
{
    if (alerts.isEmpty())
        return;
    // Each step gets the rest of the list as its continuation. With two alerts, the first one's
    // next shows the second, whose next finds an empty list and ends the chain. A step that never
    // calls next would stop the rest.
    const AlertStep step = alerts.takeFirst();
    QPointer<ZKFileLauncher> self(this);
    step([self, alerts] {
        if (self)
            self->showAlerts(alerts);
    });
}

void ZKFileLauncher::fixAlias(const ZKFileDescPtr &alias)
{
    const ZKFileDescPtr parent = alias->parentDesc();
    auto *dialog = new QFileDialog(nullptr, QString(), parent ? parent->path() : QString());
    // The person can pick a file only, not a folder.
    dialog->setFileMode(QFileDialog::ExistingFile);
    // The dialog has no parent to delete it, so it deletes itself once closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, alias](int result) {
        // A cancelled dialog can still report a selection, so the result is checked as well.
        const QStringList chosen = dialog->selectedFiles();
        if (result != QDialog::Accepted || chosen.isEmpty())
            return;
        // A link that was picked is followed first, so the mended alias leads straight to the item
        // itself.
        const ZKFileDescPtr target = ZKFileDesc::descResolve(chosen.first());
        if (target && target->isValid())
            setAliasTarget(alias, target);
    });
    // open returns at once; the alias is changed later, in the finished handler.
    dialog->open();
}

void ZKFileLauncher::askHexEditor(const ZKFileDescPtr &desc, QWidget *window)
{
    if (!desc)
        return;
    // Viewing as text or hex makes sense for a file only; anything else gets a plain message with
    // its path.
    if (!desc->isFile()) {
        ZKSimpleAlert::infoSheet(window,
                                 ZKStringWithFormat(QStringLiteral("An error occurred while trying to open \"%@\"."),
                                                    desc->displayName()),
                                 desc->path());
        return;
    }
    ZKSimpleAlert::Alert alert;
    alert.window = window;
    alert.message = ZKStringWithFormat(
        ZKLocalizedString(QStringLiteral("There is no application available to open the document \"%@\".")), desc->name());
    alert.buttons = {ZKLocalizedString(QStringLiteral("OK")), ZKLocalizedString(QStringLiteral("View Text")),
                     ZKLocalizedString(QStringLiteral("View Hex"))};
    alert.escapeButton = 0;
    // Index 2 is "View Hex", which is greyed out when neither kind of viewer is there.
    if (!hasHexViewer())
        alert.disabledButtons = {2};
    QPointer<ZKFileLauncher> self(this);
    alert.result = [self, desc](int button, bool) {
        if (!self)
            return;
        // The viewer set on this object comes before the plug-in; hasHexViewer accepts the same
        // two.
        if (button == 2 && self->m_hexViewer)
            self->m_hexViewer({desc});
        else if (button == 2)
            ZKPluginManager::processItems(ZKPluginManager::kHexViewID, {desc}, {});
        else if (button == 1)
            self->backEnd()->launchDescs({desc}, self->backEnd()->defaultApplicationForType(QStringLiteral("text/plain")),
                                         kLaunchDefaults);
    };
    ZKSimpleAlert::runAlert(alert);
}

bool ZKFileLauncher::hasHexViewer() const
{
    return m_hexViewer || ZKPluginManager::loadedPlugin(ZKPluginManager::kHexViewID);
}
