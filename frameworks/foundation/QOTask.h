#pragma once
// Running a command-line tool and collecting what it says.
//
// The result dictionary holds "QOTaskStatus" (the exit status; kQOTaskLaunchFailed when the tool
// could not start), "QOTaskOutput" (standard output as UTF-8, when not empty) and "QOTaskError"
// (standard error as UTF-8, or the reason the start failed, when there is one).
//
// - Arguments are passed as a list, never through a shell.
// - Standard input gets the input text and is then closed; with no input it is closed at once,
//   so a tool that reads its input never waits for it.
// - Standard output and error are read at the same time, so a tool that writes much to either
//   cannot block.
// - A tool killed by a signal is a failure: its status is 128 + the signal number (as shells
//   report it) and "QOTaskError" says which signal, never status 0.
// - The synchronous form gives up after a timeout: the tool is killed and the status is
//   kQOTaskTimedOut with the reason in "QOTaskError".

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

inline const QString kQOTaskStatus = QStringLiteral("QOTaskStatus");
inline const QString kQOTaskOutput = QStringLiteral("QOTaskOutput");
inline const QString kQOTaskError = QStringLiteral("QOTaskError");
constexpr int kQOTaskLaunchFailed = -666;
constexpr int kQOTaskTimedOut = -667;

class QOTask {
public:
    static constexpr int kDefaultTimeoutMsec = 120000;   // a hung tool must not hold its caller forever

    using Completion = std::function<void(int status, const QString &output, const QString &error)>;

    static QVariantMap launchSync(const QString &path, const QStringList &arguments, const QString &input = {},
                                  const QString &directory = {}, int timeoutMsec = kDefaultTimeoutMsec);

    // Runs the tool on a worker thread and calls `completion` (null strings for empty streams) on
    // the thread of `context` (the main thread when null), unless `context` has gone by then.
    static void launchAsync(const QString &path, const QStringList &arguments, const QString &input,
                            const QString &directory, QObject *context, Completion completion);
    static void launchAsync(const QString &path, const QStringList &arguments, QObject *context, Completion completion)
    {
        launchAsync(path, arguments, QString(), QString(), context, std::move(completion));
    }
};
