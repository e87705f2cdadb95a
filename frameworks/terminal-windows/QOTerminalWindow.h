#pragma once
// A terminal window: its terminals as tabs (the tab bar shows once there are two). The title is
// the program in front of the current terminal, marked as edited while a program besides the
// shell runs there; closing a terminal or the window in that state asks first. A tab's context
// menu (or the terminal's, with one tab) opens the terminal's settings sidebar. The window's frame
// is kept under "ZKTerminalWindow" and new windows cascade.

#include <QMainWindow>
#include <memory>

class QTabWidget;
class ZKWindowSaveHelper;
class QOTerminalWindowController;

class QOTerminalWindow : public QMainWindow {
    Q_OBJECT
public:
    static inline const QString kFrameName = QStringLiteral("ZKTerminalWindow");

    explicit QOTerminalWindow(QWidget *parent = nullptr);
    ~QOTerminalWindow() override;

    // Adds a terminal as the tab after the current one and shows it.
    void addTerminal(QOTerminalWindowController *terminal);
    // A new terminal in the shell's starting folder, as a tab.
    void createNewTab();
    int terminalCount() const;
    QOTerminalWindowController *terminalAt(int index) const;
    QOTerminalWindowController *currentTerminal() const;
    QTabWidget *tabWidget() const { return m_tabs; }
    // Closes a terminal, asking first when programs run in it (the window's wording with one tab).
    void requestCloseTerminal(int index);

Q_SIGNALS:
    void activated();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void removeTerminal(int index);
    void updateTitle();
    void showTabMenu(const QPoint &pos);

    QTabWidget *m_tabs = nullptr;
    std::unique_ptr<ZKWindowSaveHelper> m_saveHelper;
    bool m_closeConfirmed = false;
    bool m_asking = false;
};
