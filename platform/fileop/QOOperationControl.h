#pragma once
// What an operation shares with whoever watches it: its counters, its stop flag and the
// questions it must ask.
//
// - Counters are plain atomics the operation bumps as it goes; a watcher reads them on a timer.
//   The totals come from a counting pass that may still be running (totalsKnown() false).
// - cancel() may come from any thread; the operation notices it between items and between blocks
//   of a file, cleans up what it had half done and ends with "stopped by user".
// - ask() is called by the operation on its worker thread. An answer stored with "apply to all"
//   is used again at once. Otherwise the question goes to the ask handler, which must return at
//   once (it posts the question to whoever shows it) and the worker waits, on its own thread,
//   until answer() or cancel() comes. Without a handler the operation's automatic responses
//   answer. The user interface never blocks and is never blocked.
// - announceTemporary() is called by the operation before it writes into a hidden temporary of
//   its own; a watcher that outlives the operation's process removes those after a failed run.

#include <QByteArray>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

enum class QOQuestionKind {
    Conflict,        // an item of the same name is in the way: Replace, Skip, KeepBoth, Abort
    Error,           // an item could not be handled: Retry, Skip, Abort
    MetadataLoss,    // data copied, but the target cannot keep some of its attributes: Continue, Abort
    Password,        // a password is needed: Continue (with text), Abort
};

enum QOResponse : int {
    QOResponseNone = 0,
    QOResponseRetry = 1,
    QOResponseSkip = 2,
    QOResponseAbort = 4,
    QOResponseContinue = 8,
    QOResponseReplace = 16,
    QOResponseKeepBoth = 32,
};

struct QOQuestion {
    QOQuestionKind kind = QOQuestionKind::Error;
    QString path;          // the item the question is about
    QString otherPath;     // a conflict: the item in the way
    int code = 0;          // errno of an error
    QString text;          // a sentence for the user
    int allowed = 0;       // QOResponse bits
};

struct QOAnswer {
    QOResponse response = QOResponseNone;
    bool applyToAll = false;
    QString text;          // a password
};

class QOOperationControl {
public:
    using AskHandler = std::function<void(quint64 questionID, const QOQuestion &)>;

    QOOperationControl();

    // --- counters (written by the operation) ---
    std::atomic<qint64> totalBytes{0};
    std::atomic<qint64> totalItems{0};
    std::atomic<qint64> doneBytes{0};
    std::atomic<qint64> doneItems{0};
    std::atomic<bool> totalsDone{false};
    bool totalsKnown() const { return totalsDone.load(); }
    // 0…1 once the totals are known; a negative number while they are not.
    double fraction() const;
    void setCurrentPath(const QString &path);
    QString currentPath() const;

    // --- stopping ---
    void cancel();
    bool isCancelled() const { return m_cancelled.load(std::memory_order_relaxed); }

    // --- questions ---
    void setAskHandler(AskHandler handler);
    // The response used when no handler is set or no person is to be asked ("apply to all"
    // given in advance). QOResponseNone: ask.
    void setAutoResponse(QOQuestionKind kind, QOResponse response);
    QOAnswer ask(QOQuestion question);   // worker thread
    void answer(quint64 questionID, const QOAnswer &answer);
    bool isWaiting() const;

    // --- hidden temporaries ---
    // Set before the operation starts; called on the worker thread.
    void setTemporaryHandler(std::function<void(const QByteArray &path)> handler) { m_temporaryHandler = std::move(handler); }
    void announceTemporary(const QByteArray &path) const
    {
        if (m_temporaryHandler)
            m_temporaryHandler(path);
    }

private:
    std::function<void(const QByteArray &)> m_temporaryHandler;
    QOAnswer defaultAnswer(const QOQuestion &q) const;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::atomic<bool> m_cancelled{false};
    AskHandler m_handler;
    std::map<QOQuestionKind, QOResponse> m_auto;
    std::map<QOQuestionKind, QOAnswer> m_applyToAll;
    quint64 m_nextQuestion = 1;
    quint64 m_waitingFor = 0;
    bool m_answered = false;
    QOAnswer m_answer;
    QString m_currentPath;
};
