/*
 * Holds terminals as tabs and decides when closing one, or the whole window, needs a question
 * first. Requests to close a tab go through requestCloseTerminal(), which passes the last
 * remaining tab on to closeEvent(). Both take fresh process names, hand any question to the shared
 * presenter and finish in its callback. m_asking allows one question at a time, and
 * m_closeConfirmed lets the close that follows a yes pass without asking again.
 */
#include "QOTerminalWindow.h"

#include "QOTerminalWindowController.h"
#include "ZKWindowSaveHelper.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QPointer>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>

QOTerminalWindow::QOTerminalWindow(QWidget *parent)
    : QMainWindow(parent)
{
    // An accepted close deletes the window, which is why the callbacks below hold it by QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    m_tabs = new QTabWidget(this);
    m_tabs->setDocumentMode(true);
    m_tabs->setTabsClosable(true);
    m_tabs->setMovable(true);
    m_tabs->setTabBarAutoHide(true);
    m_tabs->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    setCentralWidget(m_tabs);
    resize(740, 480);
    connect(m_tabs, &QTabWidget::tabCloseRequested, this, &QOTerminalWindow::requestCloseTerminal);
    // Removing the last tab also fires this, with no current widget left to focus.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] {
        updateTitle();
        if (QWidget *current = m_tabs->currentWidget())
            current->setFocus();
    });
    connect(m_tabs->tabBar(), &QWidget::customContextMenuRequested, this, &QOTerminalWindow::showTabMenu);
    auto *newTab = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T), this);
    connect(newTab, &QShortcut::activated, this, &QOTerminalWindow::createNewTab);
    auto *closeTab = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W), this);
    connect(closeTab, &QShortcut::activated, this, [this] { requestCloseTerminal(m_tabs->currentIndex()); });
    m_saveHelper = ZKWindowSaveHelper::helper(this, kFrameName);
    m_saveHelper->setFrameUsingAutosaveName();
    // The saved frame is set first, then the cascade is given the other visible terminal windows;
    // this one is left out.
    QList<QWidget *> others;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != this && qobject_cast<QOTerminalWindow *>(w) && w->isVisible())
            others << w;
    ZKWindowGeometry::cascade(this, others, false);
}

QOTerminalWindow::~QOTerminalWindow() = default;

void QOTerminalWindow::addTerminal(QOTerminalWindowController *terminal)
{
    // With three tabs and the second current (index 1) the new one goes in at 2; in an empty
    // window it goes in at 0. The tab widget becomes its parent.
    const int index = m_tabs->insertTab(m_tabs->count() ? m_tabs->currentIndex() + 1 : 0, terminal, terminal->title());
    QPointer<QOTerminalWindowController> t(terminal);
    const auto refresh = [this, t] {
        if (!t)
            return;
        // Looked up on each call, since tabs can be dragged or closed after the connection is
        // made.
        const int i = m_tabs->indexOf(t);
        if (i >= 0)
            m_tabs->setTabText(i, t->isEdited() ? t->title() + QStringLiteral(" *") : t->title());
        updateTitle();
    };
    connect(terminal, &QOTerminalWindowController::titleChanged, this, refresh);
    connect(terminal, &QOTerminalWindowController::editedChanged, this, refresh);
    m_tabs->setCurrentIndex(index);
    refresh();
    terminal->setFocus();
}

void QOTerminalWindow::createNewTab()
{
    addTerminal(new QOTerminalWindowController(QString()));
}

int QOTerminalWindow::terminalCount() const
{
    return m_tabs->count();
}

QOTerminalWindowController *QOTerminalWindow::terminalAt(int index) const
{
    return qobject_cast<QOTerminalWindowController *>(m_tabs->widget(index));
}

QOTerminalWindowController *QOTerminalWindow::currentTerminal() const
{
    return qobject_cast<QOTerminalWindowController *>(m_tabs->currentWidget());
}

void QOTerminalWindow::updateTitle()
{
    QOTerminalWindowController *current = currentTerminal();
    // Qt replaces "[*]" with its modified mark, or with nothing, according to setWindowModified().
    setWindowTitle((current ? current->title() : QStringLiteral("Terminal")) + QStringLiteral("[*]"));
    setWindowModified(current && current->isEdited());
}

void QOTerminalWindow::requestCloseTerminal(int index)
{
    QOTerminalWindowController *terminal = terminalAt(index);
    if (!terminal || m_asking)
        return;
    // The last tab closes with its window, so closeEvent() does the asking, in the window's
    // wording.
    if (m_tabs->count() < 2) {
        close();
        return;
    }
    const auto question = QOTerminalWindowController::closeQuestion(terminal->allProcessNames(), true);
    if (!question) {
        removeTerminal(index);
        return;
    }
    // Set before present(), because a presenter may answer before it returns.
    m_asking = true;
    m_tabs->setCurrentWidget(terminal);
    QPointer<QOTerminalWindow> self(this);
    QPointer<QOTerminalWindowController> target(terminal);
    // The answer may come after the window or the terminal has gone, or after tabs have moved, so
    // both are checked and the index is looked up again.
    QOTerminalWindowController::closePresenter()->present(this, *question, [self, target](bool close) {
        if (!self)
            return;
        self->m_asking = false;
        if (close && target)
            self->removeTerminal(self->m_tabs->indexOf(target));
    });
}

void QOTerminalWindow::removeTerminal(int index)
{
    QWidget *terminal = m_tabs->widget(index);
    if (!terminal)
        return;
    // removeTab() doesn't delete the page, so it is deleted separately, once control is back in
    // the event loop.
    m_tabs->removeTab(index);
    // Ends its session.
    terminal->deleteLater();
    if (m_tabs->count() == 0) {
        m_closeConfirmed = true;
        close();
    }
}

// Accepts at once when confirmed or empty, or when only shells run; otherwise it refuses the event
// and asks. While a question is open, further attempts are refused without polling the sessions.
void QOTerminalWindow::closeEvent(QCloseEvent *event)
{
    if (m_closeConfirmed || m_tabs->count() == 0) {
        QMainWindow::closeEvent(event);
        return;
    }
    QStringList names;
    for (int i = 0; i < m_tabs->count() && !m_asking; ++i) {
        const QStringList all = terminalAt(i)->allProcessNames();
        // The first name is the shell. Tabs with "bash" and with "bash", "vim" together give just
        // "vim".
        names += all.mid(1);
    }
    if (names.isEmpty() && !m_asking) {
        QMainWindow::closeEvent(event);
        return;
    }
    event->ignore();
    if (m_asking)
        return;
    m_asking = true;
    // closeQuestion() skips the first name as the shell, so an empty one is put in its place. As
    // names isn't empty here, the list has at least two entries and a question always comes back.
    const auto question = QOTerminalWindowController::closeQuestion(QStringList{QString()} + names, false);
    QPointer<QOTerminalWindow> self(this);
    QOTerminalWindowController::closePresenter()->present(this, *question, [self](bool close) {
        if (!self)
            return;
        self->m_asking = false;
        if (close) {
            // The second close() then goes straight through the first test in this method.
            self->m_closeConfirmed = true;
            self->close();
        }
    });
}

void QOTerminalWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // ActivationChange also comes when the window loses activation, which must not count as
    // activating it.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Q_EMIT activated();
}

void QOTerminalWindow::showTabMenu(const QPoint &pos)
{
    // Beside the tabs this is -1, for which terminalAt() gives null and no menu opens.
    const int index = m_tabs->tabBar()->tabAt(pos);
    QOTerminalWindowController *terminal = terminalAt(index);
    if (!terminal)
        return;
    QMenu menu(this);
    terminal->addSessionSettingsItem(&menu);
    menu.exec(m_tabs->tabBar()->mapToGlobal(pos));
}
