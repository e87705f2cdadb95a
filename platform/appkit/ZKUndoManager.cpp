/*
 * Collects undo closures into steps and runs the newest step on request. Registration opens a step
 * that stays open until the next event loop turn, endGrouping() or undo(). Queries prune first, so
 * steps whose targets have all gone are never counted or named.
 */
#include "ZKUndoManager.h"

#include "ZKPerform.h"

#include <QAction>
#include <algorithm>

ZKUndoManager::ZKUndoManager(QObject *parent) : QObject(parent) {}

ZKUndoManager::~ZKUndoManager() = default;

void ZKUndoManager::registerUndo(QObject *target, std::function<void()> action)
{
    // Registrations made by running undo actions are dropped, as there is no redo to receive them.
    if (!action || m_undoing)
        return;
    if (!m_groupOpen) {
        m_steps.push_back({});
        m_groupOpen = true;
        // The number ties the delayed close to its own step. If step 5 is ended early (6) and
        // another opens (7), the callback holding 5 leaves the new one open.
        const quint64 turn = ++m_groupTurn;
        // Everything registered while this event is handled joins the step.
        ZKPerform::nextTurn(this, [this, turn] {
            if (turn == m_groupTurn)
                m_groupOpen = false;
        });
    }
    m_steps.back().actions.push_back({QPointer<QObject>(target), std::move(action)});
}

void ZKUndoManager::setActionName(const QString &name)
{
    if (!m_steps.empty())
        m_steps.back().name = name;
}

void ZKUndoManager::endGrouping()
{
    ++m_groupTurn;
    m_groupOpen = false;
}

// Const because queries call it; m_steps is mutable for that purpose. Closing the group keeps
// registerUndo from appending to an older step, or to an empty list.
void ZKUndoManager::prune() const
{
    for (Step &step : m_steps)
        std::erase_if(step.actions, [](const Action &a) { return a.target.isNull(); });
    // An open step that lost all its actions is closed with it.
    if (!m_steps.empty() && m_steps.back().actions.empty())
        const_cast<ZKUndoManager *>(this)->m_groupOpen = false;
    std::erase_if(m_steps, [](const Step &s) { return s.actions.empty(); });
}

bool ZKUndoManager::canUndo() const
{
    prune();
    return !m_steps.empty();
}

int ZKUndoManager::numberOfSteps() const
{
    prune();
    return int(m_steps.size());
}

void ZKUndoManager::undo()
{
    prune();
    if (m_steps.empty())
        return;
    // Closed before the step is removed, or a later registration in this turn would join the step
    // beneath.
    endGrouping();
    // Moved out first, so actions that call back into the manager cannot disturb the loop.
    Step step = std::move(m_steps.back());
    m_steps.pop_back();
    m_undoing = true;
    // The target is checked again because an earlier action may have destroyed it.
    for (auto it = step.actions.rbegin(); it != step.actions.rend(); ++it)
        if (it->target)
            it->fn();
    m_undoing = false;
}

QString ZKUndoManager::undoActionName() const
{
    prune();
    return m_steps.empty() ? QString() : m_steps.back().name;
}

QString ZKUndoManager::undoMenuItemTitle() const
{
    const QString name = undoActionName();
    return name.isEmpty() ? tr("Undo") : tr("Undo %1").arg(name);
}

void ZKUndoManager::removeAllActionsWithTarget(QObject *target)
{
    for (Step &step : m_steps)
        std::erase_if(step.actions, [target](const Action &a) { return a.target == target; });
    prune();
}

bool ZKUndoManager::validateUndoItem(QAction *item, const ZKUndoManager *manager)
{
    // A null item is allowed, for callers that want only the answer.
    const bool enabled = manager && manager->canUndo();
    if (item)
        item->setText(manager ? manager->undoMenuItemTitle() : tr("Undo"));
    return enabled;
}
