/*
 * Runs one shell session from start to end: it creates the connection, feeds output to the parser,
 * forwards keys and passes changes on to a view and to notification observers. Output enters
 * through readAvailable(), which parses it and marks the terminal as changed; scheduleSync()
 * limits how often sync() runs, and sync() alone clears that mark and compares the session's state
 * with the one it saw last. Code that alters the screen by other means therefore sets the mark
 * itself and then gets sync() to run. Keys funnel into writeBytes(), except function keys. A
 * controller starts one session at most, since m_started is never set back.
 */
#include "TerminalController.h"

#include "PTYConnection.h"
#include "QtWriteWatcher.h"
#include "ShellInput.h"
#include "TerminalDefaults.h"
#include "TerminalMacView.h"
#include "ZKNotificationCenter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSocketNotifier>

#include <atomic>

namespace {
// Atomic, so controllers made on different threads still get distinct numbers; the first one gets
// 0.
std::atomic<quint64> s_nextTerminalIndex{0};
// What one read within a slice takes at most; slices go on while reads fill it and time is left.
constexpr size_t kReadChunk = 64 * 1024;
} // namespace

TerminalController::TerminalController(QObject *parent)
    : QObject(parent)
    , m_terminalIndex(s_nextTerminalIndex++)
{
    Consolix::registerTerminalDefaults();
    m_terminalIdentifier = Consolix::terminalIdentifier();
    m_syncTimer.setSingleShot(true);
    connect(&m_syncTimer, &QTimer::timeout, this, &TerminalController::sync);
    m_resizeTimer.setSingleShot(true);
    m_resizeTimer.setInterval(30);
    connect(&m_resizeTimer, &QTimer::timeout, this, &TerminalController::applyPendingResize);
    m_processInfoTimer.setSingleShot(true);
    m_processInfoTimer.setInterval(kProcessInfoIntervalMs);
    connect(&m_processInfoTimer, &QTimer::timeout, this, &TerminalController::refreshProcessInfo);
}

// The order matters: the view may outlive the controller and must not keep a dangling delegate,
// the notifier has to go before its descriptor can close, and the write watcher was built on a
// reference to the terminal, so it goes before the terminal.
TerminalController::~TerminalController()
{
    if (m_view)
        m_view->setTerminalDelegate(nullptr);
    delete m_readNotifier;
    m_readNotifier = nullptr;
    m_writeWatcher.reset();
    m_terminal.reset();
}

void TerminalController::setStartDirectory(const QString &path)
{
    if (!m_started)
        m_startDirectory = path;
}

// Builds the launch settings from what was set beforehand and hands a pseudo-terminal connection
// to createSession(). With no command set, launch.command stays empty.
void TerminalController::start()
{
    if (m_started)
        return;
    std::map<std::string, std::string> environment{
        {"COMMAND_MODE", "unix2003"},
        {"CONSOLIX_HOST_APP", QCoreApplication::applicationName().toStdString()},
    };
    term::PTYConnection::Launch launch;
    launch.directory = QFile::encodeName(m_startDirectory).toStdString();
    for (const QString &argument : m_command)
        launch.command.push_back(QFile::encodeName(argument).toStdString());
    // A view that reported its size before the start decides the first size, even if the resize
    // timer has not fired yet; otherwise it is 80 by 25. createSession() makes the same choice for
    // the screen, and the two must agree or the shell would wrap lines at another width than the
    // screen.
    const quint64 columns = m_pendingColumns ? m_pendingColumns : 80;
    const quint64 rows = m_pendingRows ? m_pendingRows : 25;
    const std::string language = QLocale::system().name().toStdString();
    const std::string type = m_terminalIdentifier.toStdString();
    createSession(std::make_unique<term::PTYConnection>("", "", "", 0, columns, rows, language.c_str(), type.c_str(),
                                                        environment, launch));
}

void TerminalController::startWithConnection(std::unique_ptr<term::Connection> connection)
{
    if (m_started)
        return;
    createSession(std::move(connection));
}

// Common end of both ways to start. m_started is set first, so a handler that calls start() again
// during the signals below gets nothing.
void TerminalController::createSession(std::unique_ptr<term::Connection> connection)
{
    m_started = true;
    const int columns = int(m_pendingColumns ? m_pendingColumns : 80);
    const int rows = int(m_pendingRows ? m_pendingRows : 25);
    m_terminal = std::make_unique<term::Terminal>(std::move(connection), columns, rows, kScrollbackLines);
    // Process facts are refreshed here at our own pace, not on every read.
    m_terminal->setUpdatesProcessInfo(false);
    m_terminal->connection().start();
    m_writeWatcher = std::make_unique<term::QtWriteWatcher>(*m_terminal);
    const int fd = m_terminal->connection().descriptor();
    // A connection without a descriptor gets no notifier; its output is then read only when
    // updateTerminal() or a resize asks for it.
    if (fd >= 0) {
        m_readNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(m_readNotifier, &QSocketNotifier::activated, this, &TerminalController::readAvailable);
    }
    if (m_view)
        m_view->screenDidChange({0, 0, 0, 0, true});
    refreshProcessInfo();
    // m_previousState is still Disconnected here, so a connection that is already up after its
    // start is announced as begun by this call.
    sync();
}

int TerminalController::state() const
{
    return m_terminal ? m_terminal->connection().state() : term::Disconnected;
}

// The old view is detached before the new one is attached, so only one view has this controller as
// its delegate. The whole-screen report makes the new view paint everything, as it has seen none
// of the earlier reports; its line counts are just zeros.
void TerminalController::setTerminalView(TerminalMacView *view)
{
    if (m_view == view)
        return;
    if (m_view)
        m_view->setTerminalDelegate(nullptr);
    m_view = view;
    if (view) {
        view->setTerminalDelegate(this);
        view->screenDidChange({0, 0, 0, 0, true});
    }
}

// Reading and the pending timers stop before the connection is logged out, so nothing more is
// parsed or reported between the two notifications on their account. The terminal itself stays, so
// its text can still be shown and read.
void TerminalController::logout()
{
    post(TerminalSessionWillEndNotification);
    if (m_readNotifier)
        m_readNotifier->setEnabled(false);
    m_syncTimer.stop();
    m_processInfoTimer.stop();
    if (m_terminal)
        m_terminal->connection().logout();
    m_startTime = 0;
    post(TerminalSessionDidEndNotification);
    Q_EMIT sessionDidEnd();
}

void TerminalController::suspend()
{
    if (!m_terminal)
        return;
    m_terminal->connection().suspend();
    m_startTime = 0;
}

void TerminalController::resume()
{
    if (!m_terminal)
        return;
    m_terminal->resumeSession();
    // A changed state is noticed only by sync(), so one is asked for even if no output arrives.
    scheduleSync();
}

void TerminalController::updateTerminal()
{
    readAvailable();
    sync();
}

// Parses waiting output, then either schedules a report or, when the connection has ended, reports
// at once.
void TerminalController::readAvailable()
{
    if (!m_terminal)
        return;
    QElapsedTimer slice;
    slice.start();
    size_t n = 0;
    // A full chunk suggests more is waiting; a shorter one ends the loop. The time is checked
    // after each read, so at least one chunk is taken however slow it is: if the first takes 6 ms,
    // the loop stops there, and the notifier fires again for what is left.
    do {
        n = m_terminal->processInput(kReadChunk);
    } while (n == kReadChunk && slice.nsecsElapsed() < kSliceBudgetNs);
    // A descriptor at its end stays readable, so an enabled notifier would fire without pause.
    // sync() is called directly, so the last output and the end of the session are reported
    // without delay.
    if (state() == term::Disconnected) {
        if (m_readNotifier)
            m_readNotifier->setEnabled(false);
        sync();
        return;
    }
    if (m_terminal->changed) {
        scheduleSync();
        // A running timer is left alone: restarting it on each read would put the refresh off for
        // as long as output keeps coming.
        if (!m_processInfoTimer.isActive())
            m_processInfoTimer.start();
    }
}

// Reports at once after a quiet spell, otherwise when the interval is over. With 5 ms since the
// last sync() the timer is set to 15 ms; calls made meanwhile are covered by that one timer.
void TerminalController::scheduleSync()
{
    if (m_syncTimer.isActive())
        return;
    const qint64 since = m_sinceSync.isValid() ? m_sinceSync.elapsed() : kRepaintIntervalMs;
    if (since >= kRepaintIntervalMs)
        sync();
    else
        m_syncTimer.start(int(kRepaintIntervalMs - since));
}

// Reports screen changes first, then the state changes and errors of the connection. It may be
// called at any time: it takes over a pending timer and restarts the interval, and without a
// session it does nothing more.
void TerminalController::sync()
{
    m_syncTimer.stop();
    m_sinceSync.restart();
    if (!m_terminal)
        return;
    const int s = state();
    const int p = m_previousState;
    // Stored before any signal goes out, so a handler that causes another sync() does not see the
    // same state change twice.
    m_previousState = s;
    const std::string error = m_terminal->connection().message();

    if (m_terminal->changed) {
        term::Context &context = m_terminal->context();
        const term::TextArea &area = context.textArea();
        // The counts of the last report are kept aside before the members take the new ones.
        const uint64_t a0 = m_activeLineCount, t0 = m_totalLineCount, d0 = m_droppedLineCount;
        const int b0 = m_activeBufferIndex;
        m_activeLineCount = area.activeLines();
        m_totalLineCount = area.totalLines();
        m_droppedLineCount = area.droppedLines();
        m_activeBufferIndex = context.bufferIndex();
        ScreenChange change;
        change.oldEnd = d0 + t0;
        change.newEnd = m_droppedLineCount + m_totalLineCount;
        change.droppedLines = m_droppedLineCount;
        // Active lines can be rewritten in place, so the change starts at the older of the two
        // active areas. With 100 lines before, 110 now, 25 active both times and none dropped, the
        // ends are 100 and 110 and the result is min(85, 75) = 75. The inner min keeps the
        // unsigned subtraction from wrapping below zero.
        change.firstChangedLine = std::min(change.newEnd - m_activeLineCount, change.oldEnd - std::min(a0, change.oldEnd));
        change.wholeScreen = m_textNeedsClearing || b0 != m_activeBufferIndex;
        m_textNeedsClearing = false;
        // Cleared before the view and the observers are told, so a change they cause is kept for
        // the next report.
        m_terminal->changed = false;
        if (m_view) {
            m_view->setCursorHidden(!context.shouldShowCursor());
            m_view->screenDidChange(change);
        }
        updateDescriptiveTitle();
        post(TerminalTextDidChangeNotification);
        Q_EMIT textDidChange();
    }
    if (s == term::Connected && p != term::Connected) {
        m_startTime = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
        post(TerminalSessionWillBeginNotification);
        post(TerminalSessionDidBeginNotification);
        Q_EMIT sessionDidBegin();
    }
    if (!error.empty()) {
        // Posted while the connection still holds the message, so an observer called directly can
        // read it through message(). Clearing it afterwards keeps the next sync() from posting the
        // same error again.
        post(TerminalSessionFailedToConnectNotification);
        m_terminal->connection().clearErrorMessage();
    }
    if (s == term::Disconnected && p == term::Connected)
        logout();
}

quint64 TerminalController::rowCount() const
{
    return m_terminal ? m_terminal->context().textArea().height() : 0;
}

quint64 TerminalController::columnCount() const
{
    return m_terminal ? m_terminal->context().textArea().width() : 0;
}

// Buffer index 1 counts only the visible rows, without scrollback; otherwise the stored rows count
// too.
quint64 TerminalController::totalRowCount() const
{
    if (!m_terminal)
        return 0;
    const term::TextArea &area = m_terminal->context().textArea();
    return m_terminal->context().bufferIndex() == 1 ? area.height() : area.totalRows();
}

term::LongTuple TerminalController::cursorPos() const
{
    return m_terminal ? m_terminal->context().cursorLoc() : term::LongTuple{};
}

// Both ends are given in grid positions and turned into absolute ones first, the form
// textBetween() works with.
QString TerminalController::stringFrom(term::LongTuple from, term::LongTuple to) const
{
    if (!m_terminal)
        return {};
    const term::TextArea &area = m_terminal->context().textArea();
    const std::string text = term::textBetween(m_terminal->context(), term::absoluteLocForGridLoc(area, from),
                                               term::absoluteLocForGridLoc(area, to));
    return QString::fromStdString(text);
}

void TerminalController::refreshProcessInfo()
{
    m_processInfoTimer.stop();
    // Restarted before the signal below, so a slot that asks for activeProcessName() finds fresh
    // facts and does not start another refresh.
    m_sinceProcessInfo.restart();
    if (!m_terminal)
        return;
    m_terminal->connection().updateProcessInfo();
    updateDescriptiveTitle();
    Q_EMIT processesChanged();
}

void TerminalController::refreshProcessInfoIfStale()
{
    if (!m_sinceProcessInfo.isValid() || m_sinceProcessInfo.elapsed() >= kProcessInfoIntervalMs)
        refreshProcessInfo();
}

QString TerminalController::activeProcessName()
{
    if (!m_terminal)
        return QStringLiteral("none");
    refreshProcessInfoIfStale();
    return QString::fromStdString(m_terminal->connection().activeProcessName());
}

// Refreshes on every call and so emits processesChanged(). A slot directly connected to that
// signal must use knownProcessNames() instead, or the two would call each other without end.
QStringList TerminalController::allProcessNames()
{
    refreshProcessInfo();
    return knownProcessNames();
}

QStringList TerminalController::knownProcessNames() const
{
    QStringList names;
    if (!m_terminal)
        return names;
    const std::vector<std::string> list = m_terminal->connection().allProcessNames();
    // The connection's list is walked from its end, so {vim, zsh} comes out as zsh, vim.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        names << QString::fromStdString(*it);
    return names;
}

int TerminalController::processCount()
{
    return int(allProcessNames().size());
}

QString TerminalController::message() const
{
    return m_terminal ? QString::fromStdString(m_terminal->connection().message()) : QString();
}

void TerminalController::updateDescriptiveTitle()
{
    QString title;
    if (!m_terminal) {
        title = QStringLiteral("Terminal");
    } else {
        const term::TextArea &area = m_terminal->context().textArea();
        title = QStringLiteral("Terminal %1: %2 (%3x%4)")
                    .arg(m_terminalIndex)
                    .arg(QString::fromStdString(m_terminal->connection().activeProcessName()))
                    .arg(area.width())
                    .arg(area.height());
    }
    // This runs after every reported change, so listeners hear only of a title that differs, such
    // as "Terminal 0: zsh (80x25)" turning into "Terminal 0: vim (80x25)".
    if (title == m_descriptiveTitle)
        return;
    m_descriptiveTitle = title;
    Q_EMIT titleChanged(title);
}

void TerminalController::resetInDirectory(const QString &path)
{
    if (path.isEmpty())
        return;
    QString expanded = path;
    // Only the user's own home is expanded: "~/src" keeps "/src" after the home path, while
    // "~name" is left as it is.
    if (expanded == QLatin1String("~") || expanded.startsWith(QLatin1String("~/")))
        expanded = QDir::homePath() + expanded.mid(1);
    if (!m_started) {
        m_startDirectory = expanded;
        return;
    }
    if (!connected())
        return;
    // Typed only at the shell's own prompt: a running program would take the line as its input.
    const QStringList names = allProcessNames();
    if (names.size() != 1)
        return;
    const std::string line = term::changeDirectoryLine(names.front().toStdString(),
                                                       QFile::encodeName(expanded).toStdString());
    if (line.empty())
        return;
    writeBytes(line);
    // Picks up output that is already there, without waiting for the notifier.
    updateTerminal();
}

// ASCII goes out as one byte. Anything above takes the way through writeString(), so half of a
// surrogate pair passed alone sends nothing.
void TerminalController::writeChar(char16_t c)
{
    if (c <= 127) {
        const char byte = char(c);
        writeBytes(std::string_view(&byte, 1));
        return;
    }
    writeString(QString(QChar(c)));
}

void TerminalController::writeString(const QString &text)
{
    if (text.isEmpty())
        return;
    // A lone surrogate has no UTF-8 form: send nothing rather than a replacement.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A proper pair is skipped as one character; a surrogate that gets past this test has no
        // partner, and the whole text is then dropped, not just that character.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            return;
    }
    const QByteArray utf8 = text.toUtf8();
    writeBytes(std::string_view(utf8.constData(), size_t(utf8.size())));
}

void TerminalController::writeBytes(std::string_view bytes)
{
    if (!m_terminal || bytes.empty())
        return;
    m_terminal->writeAll(bytes);
    // What the user types may start or end a program: look again shortly.
    if (!m_processInfoTimer.isActive())
        m_processInfoTimer.start();
}

void TerminalController::functionKey(int n)
{
    // Zero and negative numbers are refused, as the cast would turn -1 into a huge key number.
    if (m_terminal && n > 0)
        m_terminal->sendFunctionKey(unsigned(n));
}

void TerminalController::upArrowKey() { writeBytes(term::specialKeyBytes(term::SpecialKey::Up)); }
void TerminalController::downArrowKey() { writeBytes(term::specialKeyBytes(term::SpecialKey::Down)); }
void TerminalController::leftArrowKey() { writeBytes(term::specialKeyBytes(term::SpecialKey::Left)); }
void TerminalController::rightArrowKey() { writeBytes(term::specialKeyBytes(term::SpecialKey::Right)); }
void TerminalController::forwardDeleteKey() { writeBytes(term::specialKeyBytes(term::SpecialKey::ForwardDelete)); }
void TerminalController::pageUpKey() { writeBytes(term::specialKeyBytes(term::SpecialKey::PageUp)); }
void TerminalController::pageDownKey() { writeBytes(term::specialKeyBytes(term::SpecialKey::PageDown)); }
void TerminalController::deleteKey() { writeChar(127); }
void TerminalController::moveWordLeft() { writeBytes(term::specialKeyBytes(term::SpecialKey::WordLeft)); }
void TerminalController::moveWordRight() { writeBytes(term::specialKeyBytes(term::SpecialKey::WordRight)); }

void TerminalController::clearBuffer()
{
    if (!m_terminal)
        return;
    m_terminal->context().clearBuffer();
    // Set by hand, because no output was parsed and sync() would otherwise report nothing.
    // m_textNeedsClearing makes that report cover the whole screen, since line counts alone do not
    // show that old lines were emptied.
    m_terminal->changed = true;
    m_textNeedsClearing = true;
    scheduleSync();
}

// Each call restarts the 30 ms timer, so while a window is being dragged only the size that then
// stays is applied. A zero size, as from a collapsed view, leaves the last good one in place.
void TerminalController::didResizeColumns(quint64 columns, quint64 rows)
{
    if (columns == 0 || rows == 0)
        return;
    m_pendingColumns = columns;
    m_pendingRows = rows;
    m_resizeTimer.start();
}

void TerminalController::applyPendingResize()
{
    if (!m_terminal) {
        updateDescriptiveTitle();
        return;
    }
    const term::TextArea &area = m_terminal->context().textArea();
    // Dragging back to the size already in use ends here, which spares the shell a needless
    // redraw.
    if (m_pendingColumns == 0 || m_pendingRows == 0
        || (area.width() == m_pendingColumns && area.height() == m_pendingRows))
        return;
    // As the session's own resize, but what the shell wrote for the old size is parsed within the
    // slice budget only (the rest follows through the read notifier), so a resize during a flood
    // of output does not hold the event loop.
    readAvailable();
    // The screen and the connection must both get the new size: the first lays out the text, the
    // second passes it on to the program.
    m_terminal->context().resize(int(m_pendingColumns), int(m_pendingRows), false, true, true);
    m_terminal->connection().resize(m_pendingColumns, m_pendingRows);
    m_terminal->changed = true;
    m_textNeedsClearing = true;
    updateDescriptiveTitle();
    sync();
}

void TerminalController::post(const QString &name)
{
    ZKNotificationCenter::defaultCenter().post(name, this);
}
