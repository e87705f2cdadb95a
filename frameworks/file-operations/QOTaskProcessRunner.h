#pragma once
// The runner the application uses: each file operation runs in a task process of its own, the
// bundle named by the task's identifier, started through the plug-in host. The run is mirrored
// onto the manager's control:
// - progress outputs set its counters and current path;
// - a question output is asked through the control (answers stored with "apply to all" and the
//   automatic responses answer as in this process) and the answer goes back as input;
// - cancel() on the control becomes {"key_stop": "YES"};
// - the final dictionary goes to the finished callback.
// A run whose process dies, or that ends without its final dictionary, finishes with
// "key_error"; the hidden temporaries it announced are then removed (never a final name).

#include "QOOperationRunner.h"

#include <QObject>

class ZKPluginHost;

class QOTaskProcessRunner : public QObject, public QOOperationRunner {
    Q_OBJECT
public:
    explicit QOTaskProcessRunner(ZKPluginHost &host, QObject *parent = nullptr);
    ~QOTaskProcessRunner() override;
    void start(quint64 runID, const QString &task, const QVariantMap &parameters,
               std::shared_ptr<QOOperationControl> control, Finished finished) override;

    // Sets a runner on the shared plug-in host (its plug-ins loaded) as the managers' runner.
    // When the copy bundle or the task launcher cannot be found, operations stay on worker
    // threads of this process, with a log line. Answers whether task processes are used.
    static bool installForApplication();

    // How often the runner looks for a cancelled control.
    static constexpr int kStopPollMs = 100;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
