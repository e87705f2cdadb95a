#pragma once
// The bridge between one terminal session and the view that shows it.
//
// The controller owns the session (the user's shell on a pseudo-terminal), reads the shell's output
// as soon as the descriptor is readable and parses it in slices of bounded time, so that a program
// writing fast never waits on a timer and the window around it never stalls. The view paints its
// visible rows straight from the session's screen; there is no copy of the text. After output the
// controller tells the view what changed at most every 20 ms (and not at all while idle): the
// screen's line counts as of the last report and now, which decide what needs painting and keep a
// view scrolled back on the lines it shows while older lines are dropped.
//
// Keys are written at once; size changes are coalesced; the facts about the programs running are
// refreshed at most four times a second, or when asked for (the title, the close check).

#include "Connection.h"
#include "ScreenRuns.h"
#include "Terminal.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <string_view>

class QSocketNotifier;
class TerminalMacView;
namespace term {
class QtWriteWatcher;
}

inline const QString TerminalTextDidChangeNotification = QStringLiteral("TerminalTextDidChange");
inline const QString TerminalSessionWillBeginNotification = QStringLiteral("TerminalSessionWillBegin");
inline const QString TerminalSessionDidBeginNotification = QStringLiteral("TerminalSessionDidBegin");
inline const QString TerminalSessionFailedToConnectNotification = QStringLiteral("TerminalSessionFailedToConnect");
inline const QString TerminalSessionWillEndNotification = QStringLiteral("TerminalSessionWillEnd");
inline const QString TerminalSessionDidEndNotification = QStringLiteral("TerminalSessionDidEnd");

// What the view asks of its controller.
class TerminalViewDelegate {
public:
    virtual ~TerminalViewDelegate() = default;
    // The screen to paint; null before the session starts.
    virtual const term::Context *screen() const = 0;
    virtual void writeChar(char16_t c) = 0;
    virtual void writeString(const QString &text) = 0;
    virtual void writeBytes(std::string_view bytes) = 0;
    virtual void functionKey(int n) = 0;
    virtual void upArrowKey() = 0;
    virtual void downArrowKey() = 0;
    virtual void leftArrowKey() = 0;
    virtual void rightArrowKey() = 0;
    virtual void forwardDeleteKey() = 0;
    virtual void pageUpKey() = 0;
    virtual void pageDownKey() = 0;
    virtual void moveWordLeft() = 0;
    virtual void moveWordRight() = 0;
    virtual void clearBuffer() = 0;
    virtual void didResizeColumns(quint64 columns, quint64 rows) = 0;
};

// What changed on the screen between two reports to the view. Lines are absolute (counted from
// the first line the screen ever stored).
struct ScreenChange {
    // The first line whose cells may differ from the last report.
    uint64_t firstChangedLine = 0;
    // One past the newest line, before and now.
    uint64_t oldEnd = 0;
    uint64_t newEnd = 0;
    // Lines dropped at the top so far.
    uint64_t droppedLines = 0;
    // The main or the alternate screen became current, or the screen was cleared: all of it changed.
    bool wholeScreen = false;
};

class TerminalController : public QObject, public TerminalViewDelegate {
    Q_OBJECT
public:
    explicit TerminalController(QObject *parent = nullptr);
    ~TerminalController() override;

    // The longest a read slice parses before it lets the event loop run.
    static constexpr qint64 kSliceBudgetNs = 5'000'000;
    static constexpr int kRepaintIntervalMs = 20;
    static constexpr int kProcessInfoIntervalMs = 250;
    static constexpr int kScrollbackLines = 10000;

    // Where the shell starts; only before start().
    void setStartDirectory(const QString &path);
    QString startDirectory() const { return m_startDirectory; }
    // What runs instead of the login shell (the program and its arguments); only before start().
    void setCommand(const QStringList &command) { m_command = command; }
    // Starts the user's shell (once).
    void start();
    // Starts the session over a connection given by the caller (tests, other connections).
    void startWithConnection(std::unique_ptr<term::Connection> connection);
    void logout();
    void suspend();
    void resume();
    bool disconnected() const { return state() == term::Disconnected; }
    bool connecting() const { return state() == term::Connecting; }
    bool connected() const { return state() == term::Connected; }
    bool suspended() const { return state() == term::Suspended; }
    int state() const;
    bool hasSession() const { return bool(m_terminal); }

    void setTerminalView(TerminalMacView *view);
    TerminalMacView *terminalView() const { return m_view.data(); }

    // One pump: reads what waits (within the slice budget) and reports changes to the view.
    Q_SLOT void updateTerminal();

    term::Terminal *terminal() const { return m_terminal.get(); }
    term::Context *getContext() const { return m_terminal ? &m_terminal->context() : nullptr; }
    const term::Context *screen() const override { return getContext(); }
    quint64 rowCount() const;
    quint64 columnCount() const;
    quint64 totalRowCount() const;
    term::LongTuple cursorPos() const;
    QString stringFrom(term::LongTuple from, term::LongTuple to) const;

    QString activeProcessName();
    // The login shell first, the foreground program last.
    QStringList allProcessNames();
    int processCount();
    // The names as last refreshed (no refresh): for following the programs on every change.
    QStringList knownProcessNames() const;
    QString message() const;

    QString terminalIdentifier() const { return m_terminalIdentifier; }
    QString descriptiveTitle() const { return m_descriptiveTitle; }
    quint64 terminalIndex() const { return m_terminalIndex; }
    double startTime() const { return m_startTime; }

    void updateDescriptiveTitle();
    // Before the session starts: the folder the shell starts in. Later: changes the shell to the
    // folder, when the shell alone runs (nothing typed into a running program).
    void resetInDirectory(const QString &path);

    // TerminalViewDelegate
    void writeChar(char16_t c) override;
    void writeString(const QString &text) override;
    void writeBytes(std::string_view bytes) override;
    void functionKey(int n) override;
    void upArrowKey() override;
    void downArrowKey() override;
    void leftArrowKey() override;
    void rightArrowKey() override;
    void forwardDeleteKey() override;
    void pageUpKey() override;
    void pageDownKey() override;
    void deleteKey();
    void moveWordLeft() override;
    void moveWordRight() override;
    void clearBuffer() override;
    void didResizeColumns(quint64 columns, quint64 rows) override;

    // Refreshes the facts about the running programs now.
    void refreshProcessInfo();

Q_SIGNALS:
    void textDidChange();
    void titleChanged(const QString &title);
    // The facts about the running programs were refreshed.
    void processesChanged();
    void sessionDidBegin();
    void sessionDidEnd();

private:
    void createSession(std::unique_ptr<term::Connection> connection);
    void readAvailable();
    void scheduleSync();
    void sync();
    void applyPendingResize();
    void refreshProcessInfoIfStale();
    void post(const QString &name);

    std::unique_ptr<term::Terminal> m_terminal;
    std::unique_ptr<term::QtWriteWatcher> m_writeWatcher;
    QSocketNotifier *m_readNotifier = nullptr;
    QPointer<TerminalMacView> m_view;
    QTimer m_syncTimer;
    QTimer m_resizeTimer;
    QTimer m_processInfoTimer;
    QElapsedTimer m_sinceSync;
    QElapsedTimer m_sinceProcessInfo;
    QString m_startDirectory;
    QStringList m_command;
    QString m_terminalIdentifier;
    QString m_descriptiveTitle = QStringLiteral("Terminal");
    quint64 m_terminalIndex = 0;
    double m_startTime = 0;
    int m_previousState = term::Disconnected;
    bool m_textNeedsClearing = false;
    bool m_started = false;
    quint64 m_pendingColumns = 0;
    quint64 m_pendingRows = 0;
    // The screen's counts as of the last report to the view.
    uint64_t m_activeLineCount = 0;
    uint64_t m_totalLineCount = 0;
    uint64_t m_droppedLineCount = 0;
    int m_activeBufferIndex = 0;
};
