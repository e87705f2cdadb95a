#pragma once
// The running file operations: their progress, the questions they wait on, stopping them.
// Main thread only; every operation of the managers registers here.
//
// - firstProgress(): 0 when nothing runs; the first running operation's fraction (0…1), or a
//   negative number while its totals are still being counted. The progress views read it on a timer.
// - hasAlert(): an operation waits for a decision. "QOOperationManagerResponse" is posted when a
//   question arrives; respond() answers it (with "apply to all" for the rest of that operation).
// - "QOOperationManagerItemsChanged" {"oldCount", "newCount"} when the list changes.
// - failOperation(): an operation that ended in a way nobody was shown (its task process died)
//   stays in the list as failed, its error shown as a question with only "Continue" (OK); the
//   answer, or a cancel, removes it. Failed operations do not run: runningCount() leaves them out.

#include "QOOperationControl.h"
#include "ZKSingleton.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

inline const QString kQOOperationManagerItemsChanged = QStringLiteral("QOOperationManagerItemsChanged");
inline const QString kQOOperationManagerResponse = QStringLiteral("QOOperationManagerResponse");

class QOOperationManager : public ZKSingleton<QOOperationManager> {
public:
    static QOOperationManager &sharedManager() { return sharedInstance(); }

    struct Operation {
        quint64 operationID = 0;
        QString title;
        std::shared_ptr<QOOperationControl> control;
        std::optional<QOQuestion> question;   // waiting for a decision
        quint64 questionID = 0;
        bool failed = false;                   // ended; its question is the error
    };

    // Adds an operation and routes its questions here. Answers its identifier.
    quint64 addOperation(const QString &title, const std::shared_ptr<QOOperationControl> &control);
    void removeOperation(quint64 operationID);
    void failOperation(quint64 operationID, const QString &error);

    const QList<Operation> &operations() const { return m_operations; }
    const Operation *operation(quint64 operationID) const;
    double firstProgress() const;
    bool hasAlert() const;
    qsizetype runningCount() const;

    void respond(quint64 operationID, const QOAnswer &answer);
    void cancel(quint64 operationID);

private:
    friend ZKSingleton;
    QOOperationManager() = default;
    void questionArrived(quint64 operationID, quint64 questionID, const QOQuestion &q);
    void postCountChange(qsizetype oldCount);
    QList<Operation> m_operations;
    quint64 m_next = 1;
};
