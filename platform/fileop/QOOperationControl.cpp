/*
 * Lets an operation report its progress and put questions to the user while it runs. The thread
 * that calls ask() posts a question through the handler and sleeps until answer() or cancel()
 * wakes it from another thread. m_mutex guards the question, the stored answers and the path,
 * while the progress counters are loaded without it. There is room for one open question, so only
 * one thread may ask at a time.
 */
#include "QOOperationControl.h"

QOOperationControl::QOOperationControl() = default;

double QOOperationControl::fraction() const
{
    // A negative value means "not known yet", as distinct from 0 for "nothing done".
    if (!totalsKnown())
        return -1;
    const qint64 tb = totalBytes.load(), ti = totalItems.load();
    // Bytes tell the progress of a copy; items that of a delete or anything without data.
    if (tb > 0)
        return std::min(1.0, double(doneBytes.load()) / double(tb));
    if (ti > 0)
        return std::min(1.0, double(doneItems.load()) / double(ti));
    return 0;
}

void QOOperationControl::setCurrentPath(const QString &path)
{
    std::lock_guard lock(m_mutex);
    m_currentPath = path;
}

QString QOOperationControl::currentPath() const
{
    std::lock_guard lock(m_mutex);
    return m_currentPath;
}

void QOOperationControl::cancel()
{
    {
        // Set under the lock, so that ask() cannot miss it between testing its condition and going
        // to sleep.
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
    }
    m_cv.notify_all();
}

void QOOperationControl::setAskHandler(AskHandler handler)
{
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

void QOOperationControl::setAutoResponse(QOQuestionKind kind, QOResponse response)
{
    std::lock_guard lock(m_mutex);
    m_auto[kind] = response;
}

// Takes no lock: ask() calls it with m_mutex already held.
QOAnswer QOOperationControl::defaultAnswer(const QOQuestion &q) const
{
    auto it = m_auto.find(q.kind);
    if (it != m_auto.end() && it->second != QOResponseNone && (q.allowed & it->second))
        return QOAnswer{it->second, true, {}};
    // Nobody to ask: never guess a destructive answer. Conflicts are left alone, errors skip the
    // item, lost attributes stop the operation (the user has not agreed to lose them).
    switch (q.kind) {
    case QOQuestionKind::Conflict: return QOAnswer{QOResponseSkip, false, {}};
    case QOQuestionKind::Error: return QOAnswer{(q.allowed & QOResponseSkip) ? QOResponseSkip : QOResponseAbort, false, {}};
    case QOQuestionKind::MetadataLoss: return QOAnswer{QOResponseAbort, false, {}};
    case QOQuestionKind::Password: return QOAnswer{QOResponseAbort, false, {}};
    }
    return QOAnswer{QOResponseAbort, false, {}};
}

QOAnswer QOOperationControl::ask(QOQuestion question)
{
    std::unique_lock lock(m_mutex);
    if (m_cancelled)
        return QOAnswer{QOResponseAbort, false, {}};
    // An earlier "apply to all" answer is used only if this question offers it; otherwise the
    // steps below decide.
    auto all = m_applyToAll.find(question.kind);
    if (all != m_applyToAll.end() && (question.allowed & all->second.response))
        return all->second;
    auto autoIt = m_auto.find(question.kind);
    const bool autoSet = autoIt != m_auto.end() && autoIt->second != QOResponseNone;
    // A preset response keeps the handler from being called even when the question does not offer
    // it; defaultAnswer() then falls back to the cautious choice.
    if (!m_handler || autoSet)
        return defaultAnswer(question);

    const quint64 id = m_nextQuestion++;
    m_waitingFor = id;
    m_answered = false;
    // Copied because setAskHandler() may replace the handler while the lock is released.
    AskHandler handler = m_handler;
    // Released so that the handler may call answer() directly. The id and m_answered are set
    // beforehand, so an answer that comes before the wait is not lost.
    lock.unlock();
    handler(id, question);   // posts the question; must not wait
    lock.lock();
    m_cv.wait(lock, [&] { return m_answered || m_cancelled; });
    m_waitingFor = 0;
    // Woken by cancel() alone; an answer that arrived first still counts.
    if (!m_answered)
        return QOAnswer{QOResponseAbort, false, {}};
    QOAnswer a = m_answer;
    if (!(question.allowed & a.response))
        a.response = QOResponseAbort;   // an answer the question did not offer is never guessed at
    if (a.applyToAll)
        m_applyToAll[question.kind] = a;
    return a;
}

void QOOperationControl::answer(quint64 questionID, const QOAnswer &answer)
{
    {
        std::lock_guard lock(m_mutex);
        // Drops late answers to a finished question and second answers to the current one.
        if (questionID != m_waitingFor || m_answered)
            return;
        m_answer = answer;
        m_answered = true;
    }
    m_cv.notify_all();
}

bool QOOperationControl::isWaiting() const
{
    std::lock_guard lock(m_mutex);
    return m_waitingFor != 0 && !m_answered;
}
