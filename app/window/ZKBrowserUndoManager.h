#pragma once
// Undo in the browser windows: closed tabs and finished file actions.
//
// ZKSharedUndoHandler keeps the list of finished file actions (their tokens) that can be undone,
// with its own undo manager, and announces additions and removals ("ZKSharedUndoHandlerActionAdded",
// "ZKSharedUndoHandlerActionRemoved", user info "kActionTokenKey": a token, or a list of tokens
// for a removal).
//
// Every pane owns a ZKBrowserUndoManager: it mirrors the shared list and holds the pane's own
// closed-tab tokens in the order things happened. Its activeManager is the manager the window's
// Edit > Undo uses: the shared one when the newest action is a file action, the pane's when it is
// a closed tab. A closed-tab token names its tab manager weakly: a token whose pane has gone is no
// undo step and no "Recently Closed Tabs" entry. Redo is never offered. Main thread only.

#include "ZKActionToken.h"
#include "ZKUndoManager.h"

#include <QList>

class Browser;
class QWidget;
struct ZKNotification;

inline const QString ZKSharedUndoHandlerActionAdded = QStringLiteral("ZKSharedUndoHandlerActionAdded");
inline const QString ZKSharedUndoHandlerActionRemoved = QStringLiteral("ZKSharedUndoHandlerActionRemoved");

class ZKSharedUndoManager : public ZKUndoManager {
    Q_OBJECT
public:
    using ZKUndoManager::ZKUndoManager;
    bool canRedo() const override { return false; }
    // Reopens the token's tab through the active browser's pane manager.
    virtual void undoClosedTab(const ZKActionTokenPtr &token);
    // The active pane's closed-tab tokens, newest first (empty without an active browser).
    virtual QList<ZKActionTokenPtr> closeTabTokens() const;
};

// The shared handler hears every finished token ("kActionTokenNotificationName"):
// - a delete or an emptied trash clears the list and every undo step;
// - a token with an undo name and results joins the list (the newest kMaxActions are kept; older
//   ones drop out with "ZKSharedUndoHandlerActionRemoved") with an undo step of that name;
// - the move back of an undone "New Folder with Selection" (a token undo made itself) is followed
//   by putting the emptied folder in the trash.
// Undoing starts the reverse file operation: copies, new items, aliases and archives go to the
// trash; moved and trashed items move back to where they were under their old names; renamed
// items take their old names back. Moving back never replaces anything (a taken name is the copy
// engine's question; a rename refuses). A token whose results give nothing to reverse beeps and
// stays on the list.
class ZKSharedUndoHandler {
public:
    static constexpr int kMaxActions = 100;
    static ZKSharedUndoHandler &sharedInstance();
    ZKSharedUndoManager *undoManager() const { return m_undoManager.get(); }
    const QList<ZKActionTokenPtr> &actionTokens() const { return m_actionTokens; }
    // Joins the list with an undo step (no checks: tokenFinished() decides what joins).
    void addActionToken(const ZKActionTokenPtr &token);
    void removeActionTokens(const QList<ZKActionTokenPtr> &tokens);
    // A token finished (see above).
    void tokenFinished(const ZKActionTokenPtr &token);
    // Starts the reverse operation; false (after a beep) when the results gave nothing to reverse.
    bool undo(const ZKActionTokenPtr &token);

private:
    ZKSharedUndoHandler();
    std::unique_ptr<ZKSharedUndoManager> m_undoManager;
    QList<ZKActionTokenPtr> m_actionTokens;
    QList<ZKActionTokenPtr> m_moveBackTokens;   // made by undo itself
};

class ZKBrowserUndoManager : public ZKSharedUndoManager {
    Q_OBJECT
public:
    explicit ZKBrowserUndoManager(QObject *parent = nullptr);
    ~ZKBrowserUndoManager() override;

    // Records a closed tab: the token joins the list and an undo step (named by the token) reopens it.
    void registerUndoAction(const ZKActionTokenPtr &token);
    // Reopens the token's tab at its old index (the end when fewer tabs remain); nothing when the
    // token was reopened already or its pane has gone.
    void doUndo(const ZKActionTokenPtr &token);
    void undoClosedTab(const ZKActionTokenPtr &token) override { doUndo(token); }
    QList<ZKActionTokenPtr> closeTabTokens() const override;
    ZKUndoManager *activeManager() const;
    const QList<ZKActionTokenPtr> &actionTokens() const { return m_actionTokens; }
    void setActionTokens(const QList<ZKActionTokenPtr> &tokens) { m_actionTokens = tokens; }

    // The undo manager of a window's Edit menu: none while a text field has the keyboard (the field
    // undoes its own typing), else the active manager of the current browser's pane.
    static ZKUndoManager *windowUndoManager(QWidget *window, Browser *currentBrowser);
    // Whether the token's tab manager still lives.
    static bool closeTabTokenIsAlive(const ZKActionTokenPtr &token);

private:
    void sharedUndoActionAdded(const ZKNotification &n);
    void sharedUndoActionRemoved(const ZKNotification &n);
    void dropDeadTokens();

    QList<ZKActionTokenPtr> m_actionTokens;
};
