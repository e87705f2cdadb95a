#pragma once
// The one thing that runs a file operation. The managers build a task plug-in's parameter
// dictionary (the keys the plug-ins read: "key_commandID", "key_fileURLs", "key_destURL"…) and
// hand it here with the task's identifier; the runner does the work and calls back once, on the
// main thread, with the final dictionary: the engine's done dictionary plus "key_done",
// "key_performedWork", "key_stoppedByUser" and "key_refreshURLs" where there are folders to
// refresh. Progress and questions go through the QOOperationControl given with the run.
//
// QOThreadRunner executes the engines on worker threads of this process. When the task
// plug-ins run in processes of their own, a runner that starts them takes its place; nothing
// else changes.

#include "QOOperationControl.h"
#include "QOTaskWork.h"

#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>

// The task plug-ins (and the trash, which runs like them).
inline const QString kQOTaskCopy = QStringLiteral("com.velnor.Ombrix.Clonepane");
inline const QString kQOTaskCompress = QStringLiteral("com.velnor.Ombrix.Packpane");
inline const QString kQOTaskDelete = QStringLiteral("com.velnor.Ombrix.Erasepane");
inline const QString kQOTaskUtility = QStringLiteral("com.velnor.Ombrix.Oddjobs");
inline const QString kQOTaskAttributes = QStringLiteral("com.velnor.Ombrix.Flagsetter");
inline const QString kQOTaskTrash = QStringLiteral("com.velnor.Ombrix.Trash");
inline const QString kQOTaskSync = QStringLiteral("com.velnor.Ombrix.Matchpane");

// Set (true) in the parameters of a run that must run as root. The task-process runner hands
// such runs to the privileged helper and drops the key; a run that asks for root itself
// ("key_relaunchSUID") is run again that way. QOThreadRunner, which has no root side, refuses them.
inline const QString kQORunAsRootKey = QStringLiteral("ombrix_runAsRoot");

// Set (true) by a runner in the final dictionary of a run whose process ended before it told how
// its work ended (killed, crashed, or failed before any report): its "key_error" names the cause
// and nobody has been shown it yet.
inline const QString kQORunEndedEarlyKey = QStringLiteral("ombrix_runEndedEarly");

class QOOperationRunner {
public:
    using Finished = std::function<void(const QVariantMap &finalMessage)>;
    virtual ~QOOperationRunner();
    // Starts a run; `finished` comes once on the main thread.
    virtual void start(quint64 runID, const QString &task, const QVariantMap &parameters,
                       std::shared_ptr<QOOperationControl> control, Finished finished) = 0;
};

class QOThreadRunner : public QOOperationRunner {
public:
    QOThreadRunner();
    ~QOThreadRunner() override;   // waits for running work
    void start(quint64 runID, const QString &task, const QVariantMap &parameters,
               std::shared_ptr<QOOperationControl> control, Finished finished) override;
    // The final dictionary of one run, computed on the calling thread (the workers' body).
    static QVariantMap perform(const QString &task, const QVariantMap &parameters, QOOperationControl &control,
                               const std::shared_ptr<QOOperationControl> &shared);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
