#pragma once
// How the managers start a run: registered with the operation manager (progress, questions,
// stop), attached to the action token's group, handed to the runner. When the run ends (main
// thread) its final dictionary is appended to the token, then the notifier is told, which posts
// the token's notification after the last run of its group.

#include "QOOperationControl.h"
#include "QOOperationRunner.h"
#include "ZKActionToken.h"

#include <functional>
#include <memory>

namespace QOFileOperationRuns {

// The runner every manager uses (a QOThreadRunner until another is set).
void setRunner(std::shared_ptr<QOOperationRunner> runner);
QOOperationRunner &runner();
// The runner in use, to be put back after another was set for a while.
std::shared_ptr<QOOperationRunner> currentRunner();

struct Options {
    QOResponse conflictResponse = QOResponseNone;   // none: ask the person
    std::function<void(const QVariantMap &)> finished;   // before the token is told
    bool asRoot = false;                                  // through the privileged helper
    // What an item error gets without a question (Skip or Abort); none: ask the person. Travels
    // to the engine as "ZKFOPluginErrorsAutoResponse".
    QOResponse errorResponse = QOResponseNone;
};

// The answer to item errors the person chose ("ZKFileOpErrorAutoResponseType": 1 skip the item,
// 2 stop the operation); none for any other value. Copies, moves, syncs and deletions use it.
QOResponse errorsAutoResponse();

// Starts one run; answers its run identifier. A null token runs without notification.
quint64 start(const ZKActionTokenPtr &token, const QString &task, const QVariantMap &parameters, const QString &title,
              Options options = {});
// Ends a run at once with a failure dictionary (for requests refused before any work).
quint64 refuse(const ZKActionTokenPtr &token, const QVariantMap &result);

} // namespace QOFileOperationRuns
