/*
 * Keeps the records of the settings in a main context on the application's thread and writes them
 * to a SQLite store. create() checks the folder, opens the store and hands its loaded rows to the
 * context. From then on each change re-arms a one-shot timer; when it fires, the context saves and
 * passes its changes to the store, whose writes finish later. save() does the same at once and
 * waits, as needed at quit and when the shared manager is replaced. Failures at the start and
 * validation errors both end in presentAlert(), which moves to the main thread.
 */
#include "QOCoreDataManager.h"

#include "QOManagedObject.h"
#include "QOSQLiteStore.h"
#include "QOSettings.h"
#include "QOTagsGroup.h"
#include "ZKLocalizedString.h"
#include "ZKLog.h"
#include "ZKPerform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <cerrno>
#include <mutex>
#include <sys/stat.h>

namespace {
// Guards s_shared alone; whether the standard manager may still be made is settled by
// s_sharedOnce.
std::mutex s_sharedMutex;
std::once_flag s_sharedOnce;
std::unique_ptr<QOCoreDataManager> s_shared;
// Empty until a presenter is set; presentAlert() then uses the modal alert. Guarded by
// s_presenterMutex, since alerts can come from other threads.
QOCoreDataManager::AlertPresenter s_presenter;
std::mutex s_presenterMutex;

QString settingsClassName()
{
    return QOSettings::className();
}

// The shared manager goes with the application object, while the process-wide services it uses
// (the file watcher of the tag list) still exist; left to the end of the process, it would be
// destroyed after them.
void releaseSharedManagerWithTheApplication()
{
    // Reached on every use of the shared manager, but the routine is registered once. When it runs
    // it comes back here through setSharedManager(), where the flag is already spent.
    static std::once_flag once;
    std::call_once(once, [] { qAddPostRoutine([] { QOCoreDataManager::setSharedManager(nullptr); }); });
}
} // namespace

// In QOCoreDataAlert.cpp: the modal alert of a start-up failure, when there is a display for it.
void QOShowCoreDataAlert(const QOError &error);

QOCoreDataManager::Configuration QOCoreDataManager::Configuration::standard()
{
    Configuration c;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    c.folderPath = data + QStringLiteral("/Ombrix/Settings");
    c.tagListPath = QOTagsGroup::standardTagListPath();
    return c;
}

// Makes the standard manager on the first call, outside the mutex. A failed start is not tried
// again: later calls return null until a manager is installed, so callers must be ready for null.
QOCoreDataManager *QOCoreDataManager::sharedManager()
{
    std::call_once(s_sharedOnce, [] {
        std::unique_ptr<QOCoreDataManager> m = create(Configuration::standard());
        std::lock_guard lock(s_sharedMutex);
        if (!s_shared)
            s_shared = std::move(m);
    });
    releaseSharedManagerWithTheApplication();
    std::lock_guard lock(s_sharedMutex);
    return s_shared.get();
}

// Installs a manager, or takes the shared one away when given null. The one before is saved and
// then destroyed on return, so pointers got earlier from sharedManager() end here.
void QOCoreDataManager::setSharedManager(std::unique_ptr<QOCoreDataManager> manager)
{
    std::call_once(s_sharedOnce, [] {});   // an installed manager is never replaced by the standard one
    releaseSharedManagerWithTheApplication();
    // Declared outside the locked block so that saving and destroying happen after the mutex is
    // released. Under the lock, code that asks for sharedManager() during the save would block on
    // it.
    std::unique_ptr<QOCoreDataManager> previous;
    {
        std::lock_guard lock(s_sharedMutex);
        previous = std::move(s_shared);
        s_shared = std::move(manager);
    }
    if (previous)
        previous->save();
}

void QOCoreDataManager::setAlertPresenter(AlertPresenter presenter)
{
    std::lock_guard lock(s_presenterMutex);
    s_presenter = std::move(presenter);
}

void QOCoreDataManager::presentAlert(const QOError &error)
{
    // Copied out under the lock and called without it: a modal alert can stay open for long, and
    // setAlertPresenter() must not wait for it.
    AlertPresenter presenter;
    {
        std::lock_guard lock(s_presenterMutex);
        presenter = s_presenter;
    }
    if (!presenter)
        presenter = QOShowCoreDataAlert;
    const QOError shown = errorForPresentation(error);
    if (ZKPerform::isMainThread())
        presenter(shown);
    else
        ZKPerform::onMainThread([presenter, shown] { presenter(shown); });
}

// Only the error that bundles several validation errors is rewritten; any other comes back
// unchanged. Three errors, if within the limit, give a first line with the count and a colon, then
// one line each. Above the limit the count stays the full one, but only the first
// kMaxValidationErrorsShown are listed.
QOError QOCoreDataManager::errorForPresentation(const QOError &error)
{
    if (error.domain != kQOCocoaErrorDomain || error.code != kQOValidationMultipleErrorsCode)
        return error;
    const qsizetype count = qsizetype(error.detailedErrors.size());
    QString text = ZKStringWithFormat(ZKLocalizedString(QStringLiteral("%lu validation errors have occurred")), count);
    const qsizetype shown = qMin<qsizetype>(count, kMaxValidationErrorsShown);
    if (count <= kMaxValidationErrorsShown)
        text += QStringLiteral(":\n");
    else
        text += ZKStringWithFormat(ZKLocalizedString(QStringLiteral(".\nThe first %ld are:\n")), shown);
    for (qsizetype i = 0; i < shown; ++i)
        text += ZKStringWithFormat(QStringLiteral("%@\n"), error.detailedErrors[size_t(i)].localizedDescription);
    // Only the text changes; code, domain and the full list of detailed errors stay with the copy.
    QOError out = error;
    out.localizedDescription = text;
    return out;
}

QOError QOCoreDataManager::startupError(const QString &reason, const std::optional<QOError> &underlying)
{
    QOError e;
    e.domain = kQOCoreDataErrorDomain;
    e.code = kQOCoreDataErrorCode;
    e.localizedDescription = ZKLocalizedString(QStringLiteral("Failed to initialize the application's saved data"));
    // With a cause, its description is put in brackets after the reason, and the error itself is
    // kept as a copy, so the caller's may go.
    if (underlying) {
        e.localizedRecoverySuggestion = ZKStringWithFormat(QStringLiteral("%@ (underlying error: %@)."), reason,
                                                           underlying->description());
        e.underlyingError = std::make_shared<QOError>(*underlying);
    } else {
        e.localizedRecoverySuggestion = reason;
    }
    return e;
}

// Returns a working manager or null. Each failure goes through fail(), which logs it, fills
// errorOut if given, and shows the alert, so a caller need not report it again.
std::unique_ptr<QOCoreDataManager> QOCoreDataManager::create(const Configuration &configuration, QOError *errorOut)
{
    // The entities this framework defines are known before the store is read.
    QOManagedObjectModel::entityForClass<QOTagsGroup>();
    QOManagedObjectModel::entityForClass<QOSettings>();

    auto fail = [&](const QString &reason, std::optional<QOError> underlying) -> std::unique_ptr<QOCoreDataManager> {
        const QOError error = startupError(reason, underlying);
        ZKLog("QOCoreDataManager", "init", error.description());
        if (errorOut)
            *errorOut = error;
        presentAlert(error);
        return nullptr;
    };

    const QString folder = configuration.folderPath;
    const QByteArray nativeFolder = QFile::encodeName(folder);
    struct stat st;
    // stat() follows links, so a link to a folder is accepted. Only ENOENT leads to making the
    // folder; other failures, such as a parent that may not be searched, are reported as they are.
    if (::stat(nativeFolder.constData(), &st) == 0) {
        if (!S_ISDIR(st.st_mode))
            return fail(ZKStringWithFormat(ZKLocalizedString(QStringLiteral("Expected a folder, found a file \"%@\".")), folder), std::nullopt);
    } else if (errno == ENOENT) {
        if (!QDir().mkpath(folder)) {
            // mkpath gives no reason: find the part of the path that could not be made.
            int why = EACCES;
            // Walks upwards from the full path, trying to make each part. For /a/b/c with /a/b
            // missing and /a read-only, /a/b/c gives ENOENT, so /a/b is tried next; that gives
            // EACCES, which is the reason reported. ENOENT only says that the cause lies higher
            // up.
            QString probe = folder;
            while (!probe.isEmpty() && probe != QLatin1String("/")) {
                if (::mkdir(QFile::encodeName(probe).constData(), 0700) == 0 || errno == EEXIST)
                    break;
                // Taken at once, before another call can change errno.
                why = errno;
                if (why != ENOENT)
                    break;
                probe = QFileInfo(probe).path();
            }
            return fail(ZKStringWithFormat(ZKLocalizedString(QStringLiteral("Failed to create directory \"%@\".")), folder),
                        QOError::posixError(why, folder));
        }
    } else {
        return fail(ZKLocalizedString(QStringLiteral("There was an error creating or loading the application's saved data.")),
                    QOError::posixError(errno, folder));
    }

    const QString storePath = folder + QLatin1Char('/') + kStoreFileName;
    QOError storeError;
    std::unique_ptr<QOSQLiteStore> store = QOSQLiteStore::open(storePath, &storeError);
    if (!store)
        return fail(ZKStringWithFormat(ZKLocalizedString(QStringLiteral("Failed to add persistent store at \"%@\".")), storePath),
                    storeError);

    std::unique_ptr<QOCoreDataManager> m(new QOCoreDataManager(configuration, std::move(store)));
    // The first synchronisation of the tag groups with the tag list.
    ZKPerform::onMainThread([] { QOTagsGroup::updateTags(); });
    return m;
}

QOCoreDataManager::QOCoreDataManager(const Configuration &configuration, std::unique_ptr<QOSQLiteStore> store)
    : m_config(configuration), m_store(std::move(store))
{
    // The context starts from the rows the store read when it was opened, so there is no second
    // read.
    m_main = std::make_unique<QOManagedObjectContext>(m_store->takeLoadedRows());
    m_main->setObjectsDidChangeHandler([this] { mainManagedContextDidChange(); });
    m_main->setValidationFailedHandler([this] { scheduleValidationReport(); });
    // Two signals mark a save: mainManagedContextDidSave once the changes are with the store, and
    // storeDidWrite when the write has ended, with its result.
    m_main->setSaveHandler([this](std::vector<QOStoreChange> changes) {
        // The write can end after the manager is gone. The guarded pointer is therefore tested on
        // the main thread, just before the signal.
        QPointer<QOCoreDataManager> self(this);
        m_store->save(std::move(changes), [self](bool ok) {
            ZKPerform::onMainThread([self, ok] {
                if (self)
                    Q_EMIT self->storeDidWrite(ok);
            });
        });
        Q_EMIT mainManagedContextDidSave();
    });

    // An empty path turns the watching off.
    if (!m_config.tagListPath.isEmpty())
        m_tagsFileEventer = std::make_unique<QOFileEventer>(this, QStringList{m_config.tagListPath}, true);

    // One shot, exact: the save follows the last change by the delay, with no leeway.
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setTimerType(Qt::PreciseTimer);
    m_saveTimer.setInterval(m_config.saveDelayMsec);
    connect(&m_saveTimer, &QTimer::timeout, this, &QOCoreDataManager::saveMainContext);

    if (auto *app = QCoreApplication::instance()) {
        // Changes still waiting for the timer would be lost at quit without this.
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { save(); });
        // Records and the save timer belong to the main thread, whichever thread made the manager.
        if (thread() != app->thread())
            moveToThread(app->thread());
    }
}

// The order matters: the timer and the file watcher are stopped first so they no longer call in,
// and the context goes before the store because its save handler uses it. Nothing is saved here;
// whoever gives up the manager calls save() first.
QOCoreDataManager::~QOCoreDataManager()
{
    m_saveTimer.stop();
    if (m_tagsFileEventer)
        m_tagsFileEventer->clearDelegate();
    m_tagsFileEventer.reset();
    m_main.reset();
    m_store.reset();   // waits for queued writes
}

QString QOCoreDataManager::storePath() const
{
    return m_store->path();
}

quint64 QOCoreDataManager::storeWriteCount() const
{
    return m_store->writeCount();
}

// start() on a running timer begins the interval anew, so changes that keep coming faster than the
// delay hold the save back until there is a pause or save() is called.
void QOCoreDataManager::mainManagedContextDidChange()
{
    // Re-arming pushes the save back: it happens kSaveDelay after the last change.
    m_saveTimer.start();
}

void QOCoreDataManager::scheduleValidationReport()
{
    // Not in the middle of the fetch that found them: a modal alert would run the event loop there.
    if (m_validationReportScheduled)
        return;
    m_validationReportScheduled = true;
    QMetaObject::invokeMethod(this, [this] {
        // Cleared before the alert, which may run an event loop: errors found while it is open
        // then get a report of their own.
        m_validationReportScheduled = false;
        // Takes all errors gathered since the last report, so a fetch with many bad records gives
        // one alert.
        const QOError error = QOError::validationErrors(m_main->takeValidationErrors());
        if (!error.isNull())
            presentAlert(error);
    }, Qt::QueuedConnection);
}

void QOCoreDataManager::saveMainContext()
{
    // A direct save covers the waiting changes too, so the timer need not fire for them again.
    m_saveTimer.stop();
    m_main->save();
}

// Blocks the caller until the store has written, at most terminationWriteWaitMsec. True means
// everything is in the store; false means a timeout, a failed write, or changes the store still
// keeps.
bool QOCoreDataManager::save()
{
    saveMainContext();
    // Earlier failures do not count against this save: with 3 before, 3 afterwards is fine and 4
    // is not.
    const quint64 failedBefore = m_store->failedWriteCount();
    if (!m_store->waitForWrites(m_config.terminationWriteWaitMsec)) {
        ZKLog("QOCoreDataManager", "save:",
              QStringLiteral("the settings were not written within %1 ms").arg(m_config.terminationWriteWaitMsec));
        return false;
    }
    return m_store->failedWriteCount() == failedBefore && m_store->keptChangeCount() == 0;
}

const QOEntityDescription *QOCoreDataManager::descriptionWithClass(const QString &className) const
{
    return QOManagedObjectModel::sharedModel().entityNamed(className);
}

// Can be called from any thread. Off the manager's thread the caller sleeps until the fetch has
// run there, so that thread must not be waiting for the caller, or both stop for good. The
// blocking call is also a deadlock on the manager's own thread, hence the test.
std::vector<std::shared_ptr<QOManagedObject>> QOCoreDataManager::objectsWithClass(const QString &className)
{
    std::vector<std::shared_ptr<QOManagedObject>> result;
    auto fetch = [&] { result = m_main->executeFetchRequest(QOFetchRequest::all(className)); };
    if (QThread::currentThread() == thread())
        fetch();
    else
        QMetaObject::invokeMethod(this, fetch, Qt::BlockingQueuedConnection);
    return result;
}

std::shared_ptr<QOManagedObject> QOCoreDataManager::createObjectWithClass(const QString &className)
{
    const QOEntityDescription *e = descriptionWithClass(className);
    if (!e) {
        ZKLog("QOCoreDataManager", "createObjectWithClass:", QStringLiteral("no entity \"%1\"").arg(className));
        return nullptr;
    }
    return m_main->insertNewObject(*e);
}

// Null stands for no match and for several; only the second is logged, since an identifier should
// be held by one record.
std::shared_ptr<QOManagedObject> QOCoreDataManager::objectWithClass(const QString &className, const QString &identifier)
{
    auto found = m_main->executeFetchRequest(QOFetchRequest::withIdentifier(className, identifier));
    if (found.size() == 1)
        return found.front();
    if (found.size() > 1)
        ZKLog("QOCoreDataManager", "objectWithClass:identifier:",
              ZKStringWithFormat(QStringLiteral("More than one managed object found for identifier \"%@\"."), identifier));
    return nullptr;
}

// The object is made without touching the main context, so it is not saved with the others. An
// unknown class gives null without a log line, unlike createObjectWithClass().
std::shared_ptr<QOManagedObject> QOCoreDataManager::shallowObjectWithClass(const QString &className)
{
    const QOEntityDescription *e = descriptionWithClass(className);
    return e ? QOManagedObjectContext::makeScratchObject(*e) : nullptr;
}

// An empty class name means the settings class.
void QOCoreDataManager::deleteObjectsWithClass(const QString &className, const QString &identifier)
{
    m_main->deleteObjects(QOFetchRequest::withIdentifier(className.isEmpty() ? settingsClassName() : className, identifier));
}

void QOCoreDataManager::deleteObjectsWithClassIdentifiers(const QString &className, const QStringList &identifiers)
{
    m_main->deleteObjects(QOFetchRequest::withIdentifiers(className.isEmpty() ? settingsClassName() : className, identifiers));
}

void QOCoreDataManager::deleteObject(QOManagedObject *object)
{
    m_main->deleteObject(object);
}

// Lists the preset names, those equal to the object last and marked with a suffix. With presets A,
// B and C and an object with the same settings as B, the result is A, C, then B with the suffix.
std::optional<QStringList> QOCoreDataManager::customIdentifiersWithObject(const QOSettings &object)
{
    const QString cls = object.entity().name;
    // Preset names: records the user saved under a name; live records carry UUIDs.
    QStringList names;
    // Identifiers are read first and filtered, so that full records are fetched only for the names
    // that remain.
    for (const auto &[identifier, preset] : m_main->fetchIdentifiers(QOFetchRequest::all(cls))) {
        if (preset && !identifier.isNull() && !QOSettings::identifierParsesAsUUID(identifier))
            names << identifier;
    }
    QStringList marked;
    for (const auto &o : m_main->executeFetchRequest(QOFetchRequest::withIdentifiers(cls, names))) {
        const auto *preset = dynamic_cast<const QOSettings *>(o.get());
        // The object may itself be one of the presets; it would always equal itself, so it is
        // passed over and its name stays unmarked.
        if (preset && preset != &object && preset->isSameAs(object)) {
            names.removeOne(preset->identifier());
            marked << preset->identifier() + kQOSelectedSettingsSuffix;
        }
    }
    // The presets fetched here are released on return, so they do not stay in memory.
    return names + marked;
}

// The paths are ignored because the tag list is the only file watched; any event means the groups
// are matched with it again.
void QOCoreDataManager::fileSystemEventHappenedAtPaths(const QStringList &)
{
    QOTagsGroup::updateTags();
}
