#pragma once
// Runs one command-line tool for a task plug-in, on the plug-in process's event loop: the tool
// gets pipes on its standard input, output and error. Standard output reaches the delegate in
// coalesced text chunks (everything read within one pass of the event loop, handed on at the
// next), standard error as it comes. Both streams are decoded as UTF-8 incrementally: a
// character split between two reads is put together again. The run is reported finished once,
// after both streams have ended and the tool has exited, with whether it exited with status 0;
// a tool that cannot be started reports why on the error stream and then finishes unsuccessfully.
//
// The owner calls clearDelegate() before it lets the runner go; a runner destroyed with its
// delegate set raises "ZKPluginTask" "Must call clearDelegate!" (after the tool is terminated).

#include <QObject>
#include <QProcess>
#include <QStringDecoder>
#include <QStringList>
#include <memory>
#include <optional>

class ZKPluginTask;

class ZKPluginTaskDelegateProtocol {
public:
    virtual ~ZKPluginTaskDelegateProtocol() = default;
    virtual void delegate_handleTask_output(ZKPluginTask *task, const QString &output) = 0;
    virtual void delegate_handleTask_errors(ZKPluginTask *task, const QString &errors) = 0;
    virtual void delegate_handleTask_finished(ZKPluginTask *task, bool success) = 0;
};

class ZKPluginTask : public QObject {
public:
    static std::unique_ptr<ZKPluginTask> task(ZKPluginTaskDelegateProtocol *delegate);
    ~ZKPluginTask() override;

    // Starts `toolPath` in `directory` (the process's own when empty) with `arguments`.
    void runTool(const QString &toolPath, const QString &directory = {}, const QStringList &arguments = {});
    void setProcessEnvironment(const QProcessEnvironment &environment) { m_task.setProcessEnvironment(environment); }
    void writeString(const QString &text);
    void writeBytes(const char *bytes, qint64 length);
    void writeData(const QByteArray &data);
    void closeFile();
    bool isRunning() const;
    void stopTask();
    void clearDelegate() { m_delegate = nullptr; }

    // After the finished report: the tool's exit status, or 128 + the signal that ended it;
    // nothing when it never ran.
    std::optional<int> exitStatus() const { return m_exitStatus; }

private:
    ZKPluginTask() = default;
    void taskOutputAvailable();
    void taskErrorsAvailable();
    void taskDidTerminate(int exitCode, QProcess::ExitStatus status);
    void taskFailedToStart();
    void processOutputAfterDelay();
    void sendOutputToDelegate();
    void sendErrorsToDelegate(const QString &text);
    void finish(bool success);

    ZKPluginTaskDelegateProtocol *m_delegate = nullptr;
    QProcess m_task;
    QString m_outputCache;
    bool m_delayedOutputProcessing = false;
    bool m_finished = false;
    std::optional<int> m_exitStatus;
    QStringDecoder m_outputDecoder{QStringDecoder::Utf8};
    QStringDecoder m_errorDecoder{QStringDecoder::Utf8};
};
