#pragma once
// An undo manager of our own: undo actions are closures with an action name, and every
// registration made while one event is handled forms one step (a group is opened at the first
// registration and closed on the next turn of the event loop). Undoing a step runs its actions
// newest first. A step is kept while at least one of its actions' targets lives: an action whose
// target has gone is dropped, and a step left without actions goes with it.
//
// Redo is never offered by the managers of the browser windows (canRedo answers false); undone
// steps are not kept. Main thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

class QAction;

class ZKUndoManager : public QObject {
    Q_OBJECT
public:
    explicit ZKUndoManager(QObject *parent = nullptr);
    ~ZKUndoManager() override;

    // Registers `action` for `target` in the open step (opening one when none is). The action is
    // dropped when `target` goes away.
    void registerUndo(QObject *target, std::function<void()> action);
    // The name of the open step (or of the last step when none is open): "Undo <name>".
    void setActionName(const QString &name);

    virtual bool canUndo() const;
    virtual bool canRedo() const { return false; }
    // Runs the newest step's actions, newest first. Nothing when there is none.
    virtual void undo();
    virtual void redo() {}
    QString undoActionName() const;
    // "Undo" followed by the step's name, or "Undo" alone.
    QString undoMenuItemTitle() const;
    bool isUndoing() const { return m_undoing; }
    // Closes the open step now (otherwise it closes on the next turn of the event loop).
    void endGrouping();
    int numberOfSteps() const;
    // Drops every action registered for `target`.
    void removeAllActionsWithTarget(QObject *target);

    // Sets the Undo menu item's title from `manager` and answers whether it is enabled; with no
    // manager the item reads "Undo" and is disabled.
    static bool validateUndoItem(QAction *item, const ZKUndoManager *manager);

private:
    struct Action {
        QPointer<QObject> target;
        std::function<void()> fn;
    };
    struct Step {
        std::vector<Action> actions;
        QString name;
    };
    void prune() const;

    mutable std::vector<Step> m_steps;
    bool m_groupOpen = false;
    bool m_undoing = false;
    quint64 m_groupTurn = 0;
};
