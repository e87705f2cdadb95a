/*
 * Turns a task name and a parameter map into work by the matching file tool and gives back a
 * result map. start() queues the run on a pool thread, perform() picks the function by task name,
 * and the finished callback is handed to the main thread with the result. The copy, compress,
 * delete and trash runs receive the caller's shared control, through which they can be cancelled,
 * and end in addDoneKeys. The utility and attribute tasks get no control and build their results
 * on their own.
 */
#include "QOOperationRunner.h"

#include "QOCompress.h"
#include "QOCopy.h"
#include "QODelete.h"
#include "QOFileCreation.h"
#include "QOFileOpSupport.h"
#include "QOFileOperationKeys.h"
#include "QOTrash.h"
#include "ZKFileMetadata.h"
#include "ZKFileNamingManager.h"
#include "ZKLocalizedString.h"
#include "ZKPerform.h"
#include "ZKSetFileTool.h"

#include <QPointer>
#include <QThreadPool>
#include <QUrl>

namespace {
// Runs may wait on a person's decision while holding their thread, so there are enough threads
// that waiting runs do not hold up the others.
constexpr int kMaxWorkerThreads = 32;

// Accepts a list of URLs or a single one. A lone URL that is not a local file gives an empty list,
// which the callers treat as having no items.
QList<QByteArray> paths(const QVariant &v)
{
    QList<QByteArray> out;
    const QVariantList list = v.toList();
    if (list.isEmpty() && v.canConvert<QUrl>() && v.toUrl().isLocalFile())
        out << QOFileOp::pathOfUrl(v.toUrl());
    for (const QVariant &u : list)
        out << QOFileOp::pathOfUrl(u.toUrl());
    return out;
}

// The list key wins whenever it is present, even if its list is empty; the single URL is read only
// when that key is absent.
QList<QByteArray> targets(const QVariantMap &p)
{
    return p.contains(kKeyFileURLs) ? paths(p.value(kKeyFileURLs)) : paths(p.value(kKeyFileURL));
}

// Adds the closing keys to a finished run's result. Empty and repeated paths are dropped and the
// first occurrence keeps its place, so callers can pass folders in order of importance without
// tidying them. With no path left, the refresh key is not set.
void addDoneKeys(QVariantMap &m, bool performed, bool stopped, const QList<QByteArray> &refresh)
{
    m[kKeyDone] = true;
    m[kKeyPerformedWork] = performed;
    m[kKeyStoppedByUser] = stopped;
    QList<QByteArray> unique;
    for (const QByteArray &r : refresh)
        if (!r.isEmpty() && !unique.contains(r))
            unique << r;
    if (!unique.isEmpty())
        m[kKeyRefreshURLs] = QOFileOp::urlList(unique);
}

// Gives one entry per item, repeats included: two items of one folder give that folder twice. Use
// uniqueParents where the result does not pass through addDoneKeys.
QList<QByteArray> parents(const QList<QByteArray> &items)
{
    QList<QByteArray> out;
    for (const QByteArray &i : items)
        out << QOFileOp::parentOf(i);
    return out;
}

QList<QByteArray> uniqueParents(const QList<QByteArray> &items)
{
    QList<QByteArray> out;
    for (const QByteArray &p : parents(items))
        if (!p.isEmpty() && !out.contains(p))
            out << p;
    return out;
}

QVariantMap runCopy(const QVariantMap &p, const std::shared_ptr<QOOperationControl> &control)
{
    const QList<QByteArray> sources = targets(p);
    // Only the low byte of the command decides: 0 is a move, anything else a copy.
    const bool isCopy = (p.value(kKeyCommandID).toULongLong() & 0xff) != 0;
    const QByteArray dst = QOFileOp::pathOfUrl(p.value(kKeyDestURL).toUrl());
    const QVariantList names = p.value(kKeyDestNames).toList();
    std::vector<QOCopyItem> items;
    // The names are matched to the sources by index, and a source beyond the end of the names list
    // gets an empty name.
    for (qsizetype i = 0; i < sources.size(); ++i)
        items.push_back(QOCopyItem{sources[i], dst, i < names.size() ? QOFileOp::nativePath(names[i].toString()) : QByteArray()});
    QOCopyOptions o;
    o.isCopy = isCopy;
    o.uniqueNames = p.value(kZKFOPluginAssignUniqueNames).toBool();
    o.verify = p.value(kZKFOPluginVerifyCopiedFiles).toBool();
    o.namer = [](const QByteArray &taken) { return ZKFileNamingManager::sharedInstance().uniqueName(taken); };
    QOCopy copy(std::move(items), o, control);
    QVariantMap m = sources.isEmpty() ? QVariantMap{{kZKFOPluginMessage, kZKFOPluginMessageDone}} : copy.run();
    // The destination first; then for a copy its parent, for a move the sources' folders and theirs.
    QList<QByteArray> refresh{dst};
    if (isCopy)
        refresh << QOFileOp::parentOf(dst);
    else
        refresh << parents(sources) << parents(parents(sources));
    // Read after run(), since the tool's flags describe what the run did. A request without
    // sources never starts the tool and is reported as performed. Moving /u/a/x to /u/b refreshes
    // /u/b, /u/a and /u.
    addDoneKeys(m, sources.isEmpty() || copy.performedWork(), copy.stoppedByUser(), refresh);
    return m;
}

QVariantMap runCompress(const QVariantMap &p, const std::shared_ptr<QOOperationControl> &control)
{
    const QList<QByteArray> sources = targets(p);
    const quint64 command = p.value(kKeyCommandID).toULongLong();
    // A non-zero low byte means compressing, and the whole command number is passed on to the
    // tool; zero means expanding.
    if (command & 0xff) {
        QOCompress c(sources, QOFileOp::pathOfUrl(p.value(kKeyDestURL).toUrl()), int(command), control);
        QVariantMap m = c.run();
        addDoneKeys(m, c.performedWork(), c.stoppedByUser(), {});
        return m;
    }
    const QList<QByteArray> dests = paths(p.value(kKeyDestURLs));
    QOExpand e(sources, dests, control);
    QVariantMap m = e.run();
    // Without destinations the folders of the archives themselves are refreshed.
    addDoneKeys(m, e.performedWork(), e.stoppedByUser(), dests.isEmpty() ? parents(sources) : dests);
    return m;
}

QVariantMap runDelete(const QVariantMap &p, const std::shared_ptr<QOOperationControl> &control)
{
    // The mere presence of the name key selects deletion by name inside one folder. That call is
    // not given the control, so its result says it was not stopped.
    if (p.contains(kQOMatchNameKey)) {
        QString error;
        const QByteArray folder = QOFileOp::pathOfUrl(p.value(QStringLiteral("key_directoryURL")).toUrl());
        const QList<QByteArray> found = QODelete::deleteMatchingItems(folder, QOFileOp::nativePath(p.value(kQOMatchNameKey).toString()),
                                                                      p.value(kQODisplayOnlyKey).toBool(), &error);
        QVariantMap m{{kZKFOPluginMessage, kZKFOPluginMessageDone}, {kKeyResultURLs, QOFileOp::urlList(found)}};
        if (!error.isEmpty())
            m[kKeyError] = error;
        addDoneKeys(m, !found.isEmpty(), false, {folder});
        return m;
    }
    const QList<QByteArray> sources = targets(p);
    QODelete del(sources, p.value(QStringLiteral("key_securityLevel")).toInt(), control);
    QVariantMap m = del.run();
    // The folders the items vanished from, then the folders above them.
    addDoneKeys(m, del.performedWork(), del.stoppedByUser(), parents(sources) + parents(parents(sources)));
    return m;
}

// Command 2 empties the trash, 0 moves items into it, and any other number restores them. A failed
// item is recorded and the loop goes on with the next one; only cancelling or a stopped restore
// ends it early.
QVariantMap runTrash(const QVariantMap &p, const std::shared_ptr<QOOperationControl> &control)
{
    const QList<QByteArray> sources = targets(p);
    const int command = p.value(kQOTrashCommandKey).toInt();
    QOTrash trash;
    QList<QByteArray> originals, news;
    QVariantList errors;
    bool stopped = false;
    control->totalItems = sources.size();
    control->totalsDone = true;
    if (command == 2) {
        // The callback is how a cancel reaches the tool. The resulting -ECANCELED is reported as a
        // stop, not as an error.
        const int r = trash.empty([&] { return !control->isCancelled(); });
        if (r < 0 && r != -ECANCELED)
            errors.append(QVariantMap{{kKeyError, QOFileOp::errorText(r)}});
        stopped = control->isCancelled();
    }
    for (const QByteArray &src : command == 2 ? QList<QByteArray>() : sources) {
        if (control->isCancelled()) {
            stopped = true;
            break;
        }
        control->setCurrentPath(QOFileOp::fromNative(src));
        int err = 0;
        QByteArray now;
        if (command == 0) {
            const QOTrash::TrashResult r = trash.trash(src);
            err = r.error;
            now = r.trashedPath;
        } else {
            QOTrashItem item;
            if (!trash.findItem(src, &item)) {
                err = -ENOENT;
            } else {
                const QOTrash::RestoreResult r = trash.restore(item, control.get());
                err = r.error;
                now = r.restoredPath;
                // Leaves before the item is counted as done, so a stopped restore adds neither
                // progress nor a result.
                if (r.stopped) {
                    stopped = true;
                    break;
                }
            }
        }
        control->doneItems.fetch_add(1);
        if (err == 1)
            continue;   // skipped by decision
        if (err < 0) {
            errors.append(QVariantMap{{kKeyFileURL, QOFileOp::urlOf(src)}, {kKeyError, QOFileOp::errorText(err, QOFileOp::fromNative(src))}});
            continue;
        }
        // Both lists grow together, so the new path at an index belongs to the original path at
        // the same index. Skipped and failed items are in neither.
        originals << src;
        news << now;
    }
    QVariantMap m{{kZKFOPluginMessage, kZKFOPluginMessageDone}, {kZKFOPluginCopy, false},
                  {kZKFOPluginOriginalURLs, QOFileOp::urlList(originals)}, {kZKFOPluginNewURLs, QOFileOp::urlList(news)}};
    if (!errors.isEmpty()) {
        m[kKeyErrorArray] = errors;
        m[kKeyError] = errors.first().toMap().value(kKeyError);
    }
    // Emptying yields no new paths, so for command 2 the absence of errors counts as work
    // performed.
    addDoneKeys(m, !news.isEmpty() || (command == 2 && errors.isEmpty()), stopped, parents(sources) + parents(news));
    return m;
}

// Makes a file (2) or folder (3), makes aliases (4) or renames (5). Other commands, and lists of
// unfitting length, give an empty map before anything on disk is touched.
QVariantMap runUtility(const QVariantMap &p)
{
    QVariantMap out = p;   // the output starts as the parameters
    const quint64 command = p.value(kKeyCommandID).toULongLong();
    if (command == 2 || command == 3) {
        const QByteArray path = QOFileOp::pathOfUrl(p.value(kKeyFileURL).toUrl());
        QByteArray made;
        const int r = command == 2 ? QOFileCreation::makeFile(QOFileOp::parentOf(path), QOFileOp::nameOf(path), &made)
                                   : QOFileCreation::makeFolder(QOFileOp::parentOf(path), QOFileOp::nameOf(path), &made);
        if (r < 0) {
            out[kKeyError] = QOFileOp::errorText(r, QOFileOp::fromNative(path));
        } else {
            out[kKeyFileURL] = QOFileOp::urlOf(made);
            out[kKeyRefreshURLs] = QOFileOp::urlList({QOFileOp::parentOf(made)});
        }
        return out;
    }
    QVariantList errorArray;
    // Each failure overwrites the single error text but is also appended to the list; the end of
    // the function settles which of them stays.
    auto fail = [&](const QByteArray &item, const QString &text) {
        out[kKeyError] = text;
        errorArray.append(QVariantMap{{kKeyFileURL, QOFileOp::urlOf(item)}, {kKeyError, text}});
    };
    qsizetype asked = 0;
    if (command == 4) {
        const QList<QByteArray> sources = targets(p);
        const QList<QByteArray> dests = paths(p.value(kKeyDestURLs));
        const QVariantList names = p.value(kKeyDestNames).toList();
        // An empty list is allowed and means that no destinations or names were given; a list that
        // is given must cover all the items.
        if ((!dests.isEmpty() && dests.size() < sources.size()) || (!names.isEmpty() && names.size() < sources.size()))
            return {};   // refused: a list shorter than the items
        QList<QByteArray> made;
        for (qsizetype i = 0; i < sources.size(); ++i) {
            QByteArray m;
            const int r = QOFileCreation::makeAlias(sources[i], dests.value(i), QOFileOp::nativePath(names.value(i).toString()), &m);
            if (r < 0)
                fail(sources[i], QOFileOp::errorText(r, QOFileOp::fromNative(sources[i])));
            else
                made << m;
        }
        if (!made.isEmpty()) {
            out[kKeyResultURLs] = QOFileOp::urlList(made);
            out[kKeyRefreshURLs] = QOFileOp::urlList(uniqueParents(made));
        }
        asked = sources.size();
    } else if (command == 5) {
        const QList<QByteArray> sources = targets(p);
        const QList<QByteArray> dests = paths(p.value(kKeyDestURLs));
        if (sources.size() != dests.size())
            return {};
        QList<QByteArray> done;
        for (qsizetype i = 0; i < sources.size(); ++i) {
            QByteArray renamed;
            // Only the last part of the destination path is used as the new name; its folder part
            // is not looked at.
            const int r = QOFileCreation::rename(sources[i], QOFileOp::nameOf(dests[i]), &renamed);
            if (r < 0) {
                fail(sources[i], QOFileCreation::renameErrorText(r, QOFileOp::fromNative(sources[i])));
            } else {
                done << sources[i];
                out[kKeyResultURL] = QOFileOp::urlOf(renamed);
            }
        }
        // These are the old paths of the renamed items, while the result URL holds the new path of
        // the last one renamed.
        out[kKeyFileURLs] = QOFileOp::urlList(done);
        if (!done.isEmpty())
            out[kKeyRefreshURLs] = QOFileOp::urlList(uniqueParents(done));
        asked = sources.size();
    } else {
        return {};
    }
    if (!errorArray.isEmpty()) {
        // asked counts the items requested, not those that failed. One item that fails keeps both
        // the text and the list; three items with one failure keep only the list.
        if (asked >= 2)
            out.remove(kKeyError);   // the list names every failure
        out[kKeyErrorArray] = errorArray;
    }
    return out;
}
} // namespace

QOOperationRunner::~QOOperationRunner() = default;

struct QOThreadRunner::Private {
    QThreadPool pool;
};

QOThreadRunner::QOThreadRunner() : d(std::make_unique<Private>())
{
    // Replaces the pool's default limit, which follows the number of processor cores. Runs beyond
    // the limit wait in the pool's queue.
    d->pool.setMaxThreadCount(kMaxWorkerThreads);
}

QOThreadRunner::~QOThreadRunner()
{
    // Blocks until the queued and running tasks have ended. Nothing here cancels them, so this
    // takes as long as the runs do.
    d->pool.waitForDone();
}

// Works on the calling thread and returns when the task is done. The tools receive the shared
// pointer, not the plain reference, so they can hold on to the control.
QVariantMap QOThreadRunner::perform(const QString &task, const QVariantMap &parameters, QOOperationControl &,
                                    const std::shared_ptr<QOOperationControl> &shared)
{
    if (task == kQOTaskCopy)
        return runCopy(parameters, shared);
    if (task == kQOTaskCompress)
        return runCompress(parameters, shared);
    if (task == kQOTaskDelete)
        return runDelete(parameters, shared);
    if (task == kQOTaskTrash)
        return runTrash(parameters, shared);
    if (task == kQOTaskUtility)
        return runUtility(parameters);
    if (task == kQOTaskAttributes)
        return ZKSetFileTool::perform(parameters);
    return {{kKeyError, ZKLocalizedString(QStringLiteral("The operation is not known."))}};
}

void QOThreadRunner::start(quint64, const QString &task, const QVariantMap &parameters,
                           std::shared_ptr<QOOperationControl> control, Finished finished)
{
    // The lambda owns copies of its inputs and a share of the control, so the caller may drop its
    // own as soon as start() returns. It does not capture the runner.
    d->pool.start([task, parameters, control, finished = std::move(finished)] {
        QVariantMap result;
        try {
            result = perform(task, parameters, *control, control);
        } catch (const std::exception &e) {
            // A failed run still ends, with its reason: a token must never wait for ever.
            result = {{kKeyError, QString::fromLocal8Bit(e.what())}};
        }
        // Reached after success and after a caught exception alike, so finished gets a map in both
        // cases; after an exception it holds only the error text.
        ZKPerform::onMainThread([finished, result] { finished(result); });
    });
}
