/*
 * Keeps the list of operations that the user interface reads and connects each one to the control
 * its worker uses. A question travels from the worker through the control's ask handler to the
 * main thread, is stored in the list entry and announced; respond() hands the answer back through
 * the same control. Cancelling only signals the control, and the entry stays until
 * removeOperation() is called. A failed operation keeps its entry, with the error stored as its
 * question, until it is answered or cancelled.
 */
#include "QOOperationManager.h"

#include "ZKNotificationCenter.h"
#include "ZKPerform.h"

#include <algorithm>
#include <limits>

namespace {
// The question of a failed operation; its control's own questions are numbered from 1.
constexpr quint64 kFailureQuestionID = std::numeric_limits<quint64>::max();
} // namespace

quint64 QOOperationManager::addOperation(const QString &title, const std::shared_ptr<QOOperationControl> &control)
{
    // Identifiers start at 1 and are not reused, so a late call for an operation already removed
    // matches no entry.
    const quint64 id = m_next++;
    const qsizetype old = m_operations.size();
    m_operations.append(Operation{id, title, control, std::nullopt, 0});
    // Questions come on the worker; they are shown on the main thread while the worker waits.
    control->setAskHandler([id](quint64 questionID, const QOQuestion &q) {
        // Only the identifier is captured, not the entry: a question that arrives after the
        // operation has left the list finds nothing and is dropped.
        ZKPerform::onMainThread([id, questionID, q] { QOOperationManager::sharedManager().questionArrived(id, questionID, q); });
    });
    // Must follow the append, because the new count is read from the list: adding to two
    // operations posts 2 and 3.
    postCountChange(old);
    return id;
}

void QOOperationManager::removeOperation(quint64 operationID)
{
    const qsizetype old = m_operations.size();
    m_operations.removeIf([&](const Operation &o) { return o.operationID == operationID; });
    if (old != m_operations.size())
        postCountChange(old);
}

void QOOperationManager::failOperation(quint64 operationID, const QString &error)
{
    for (Operation &o : m_operations) {
        if (o.operationID != operationID)
            continue;
        o.failed = true;
        QOQuestion q;
        q.kind = QOQuestionKind::Error;
        q.path = o.control ? o.control->currentPath() : QString();
        q.text = error;
        q.allowed = QOResponseContinue;
        o.question = q;
        o.questionID = kFailureQuestionID;
        // no longer running (the quit and sleep guards count again), and shown to the person
        postCountChange(m_operations.size());
        ZKNotificationCenter::defaultCenter().post(kQOOperationManagerResponse, this,
                                                   {{QStringLiteral("operationID"), operationID}});
        return;
    }
}

qsizetype QOOperationManager::runningCount() const
{
    return std::count_if(m_operations.cbegin(), m_operations.cend(), [](const Operation &o) { return !o.failed; });
}

// The pointer leads into the list, so it must not be kept across a call that adds or removes
// operations.
const QOOperationManager::Operation *QOOperationManager::operation(quint64 operationID) const
{
    for (const Operation &o : m_operations)
        if (o.operationID == operationID)
            return &o;
    return nullptr;
}

double QOOperationManager::firstProgress() const
{
    // A failed operation runs no more: the first one still running counts.
    const auto first = std::find_if(m_operations.begin(), m_operations.end(), [](const Operation &o) { return !o.failed; });
    if (first == m_operations.end())
        return 0;
    const double f = first->control->fraction();
    // Any negative fraction becomes exactly -1; 0 becomes 0.000001, and 0.4 stays as it is.
    return f < 0 ? -1 : std::max(f, 1e-6);   // running: never 0, which means idle
}

bool QOOperationManager::hasAlert() const
{
    for (const Operation &o : m_operations)
        if (o.question)
            return true;
    return false;
}

void QOOperationManager::questionArrived(quint64 operationID, quint64 questionID, const QOQuestion &q)
{
    for (Operation &o : m_operations) {
        // A question still on its way when the operation failed must not replace the error shown.
        if (o.operationID != operationID || o.failed)
            continue;
        o.question = q;
        o.questionID = questionID;
        ZKNotificationCenter::defaultCenter().post(kQOOperationManagerResponse, this,
                                                   {{QStringLiteral("operationID"), operationID}});
        return;
    }
}

void QOOperationManager::respond(quint64 operationID, const QOAnswer &answer)
{
    for (Operation &o : m_operations) {
        if (o.operationID != operationID || !o.question)
            continue;
        if (o.failed) {   // seen: it leaves the list
            // Removing changes the list being walked, so the loop must end here.
            removeOperation(operationID);
            return;
        }
        // Cleared before the answer is passed on: hasAlert() stops counting it, and a second
        // respond() finds no question to answer.
        o.question.reset();
        o.control->answer(o.questionID, answer);
        return;
    }
}

void QOOperationManager::cancel(quint64 operationID)
{
    for (Operation &o : m_operations)
        if (o.operationID == operationID) {
            if (o.failed) {
                removeOperation(operationID);
                return;
            }
            o.question.reset();
            o.control->cancel();
        }
}

void QOOperationManager::postCountChange(qsizetype oldCount)
{
    ZKNotificationCenter::defaultCenter().post(kQOOperationManagerItemsChanged, this,
                                               {{QStringLiteral("oldCount"), quint64(oldCount)},
                                                {QStringLiteral("newCount"), quint64(m_operations.size())}});
}
