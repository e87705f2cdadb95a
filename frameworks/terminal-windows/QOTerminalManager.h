#pragma once
// Opens terminals: in a new window, or as a new tab of the frontmost terminal window. "Frontmost"
// is the terminal window activated most recently among those still shown.

#include <QList>
#include <QObject>
#include <QPointer>

class QOTerminalWindow;
class QOTerminalWindowController;

class QOTerminalManager : public QObject {
    Q_OBJECT
public:
    static QOTerminalManager &sharedManager();

    // A new window with a terminal in the folder (empty: the shell's starting folder).
    QOTerminalWindow *createTerminalWithDirectory(const QString &directory);
    // A new tab of the frontmost terminal window, or a new window when none is shown.
    QOTerminalWindow *addTerminalWithDirectory(const QString &directory);
    // The current terminal of the frontmost terminal window; null when none is shown.
    QOTerminalWindowController *activeTerminal() const;
    QOTerminalWindow *frontmostWindow() const;
    // The terminal windows still open, the most recently activated first.
    QList<QOTerminalWindow *> windows() const;

private:
    QOTerminalManager() = default;
    void track(QOTerminalWindow *window);

    QList<QPointer<QOTerminalWindow>> m_order;
};
