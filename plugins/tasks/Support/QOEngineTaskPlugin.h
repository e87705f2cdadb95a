#pragma once
// The base of the file-operation task plug-ins: runs one engine on a worker thread, so the main
// thread keeps serving the host, and mirrors its control onto the run: progress outputs at most
// 10 a second, each question an output whose answer comes back as input, "key_stop" cancels,
// each hidden temporary announced (and flushed) before the engine writes into it, and the
// engine's final dictionary as the last output.

#include "QOOperationControl.h"
#include "ZKBasePlugin.h"

#include <QVariantMap>
#include <atomic>
#include <functional>
#include <memory>

class QThread;
class QTimer;

class QOEngineTaskPlugin : public ZKBasePlugin {
public:
    using Work = std::function<QVariantMap(const QVariantMap &parameters, const std::shared_ptr<QOOperationControl> &control)>;
    explicit QOEngineTaskPlugin(Work work);
    ~QOEngineTaskPlugin() override;

    static constexpr int kProgressIntervalMs = 100;

protected:
    void start() override;
    void processInputFromHost(const QVariantMap &input) override;

private:
    void sendProgress();
    void workDone(const QVariantMap &result);
    Work m_work;
    // Cleared when the plug-in goes: what the worker posted to the main thread is dropped then.
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<QOOperationControl> m_control;
    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<QTimer> m_progress;
    QVariantMap m_lastProgress;
};
