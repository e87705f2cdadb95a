// Terminal windows: where new terminals go, what closing asks, and the sidebar driving the pane.

#include "QOTerminalManager.h"
#include "QOTerminalOptionsViewController.h"
#include "QOTerminalSettings.h"
#include "QOTerminalViewController.h"
#include "QOTerminalWindow.h"
#include "QOTerminalWindowController.h"
#include "TerminalController.h"
#include "TerminalMacView.h"

#include <QDir>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// An upper limit, not a delay: qWaitFor returns as soon as its condition holds.
constexpr int kWaitMs = 10000;

// Takes the place of the close dialog for as long as it lives. present only stores the question
// and its callback and returns, so a test can look at the window between the question and the
// answer.
class RecordingPresenter final : public QOTerminalClosePresenter {
public:
    RecordingPresenter() { QOTerminalWindowController::setClosePresenter(this); }
    // Unregisters, so that no pointer to a destroyed presenter is left behind for the next test.
    ~RecordingPresenter() override { QOTerminalWindowController::setClosePresenter(nullptr); }
    void present(QWidget *, const QOTerminalCloseQuestion &question, std::function<void(bool)> done) override
    {
        questions.push_back(question);
        pending = std::move(done);
    }
    void answer(bool close)
    {
        // The callback is taken out before it runs, so a question it might raise in turn can fill
        // pending without being wiped afterwards. A question must be pending: calling an empty
        // std::function throws std::bad_function_call.
        auto done = std::move(pending);
        pending = nullptr;
        done(close);
    }
    std::vector<QOTerminalCloseQuestion> questions;
    std::function<void(bool)> pending;
};

// The manager is shared by the whole process, so windows left by one test would be found by the
// next. They are deleted outright rather than through close().
void closeAll()
{
    for (QOTerminalWindow *w : QOTerminalManager::sharedManager().windows())
        delete w;
}

// Starts a program besides the shell in a terminal and waits until the terminal knows it.
bool runProgram(QOTerminalWindowController *terminal, const QString &command)
{
    // The carriage return stands for the Enter key. qWaitFor keeps the event loop running
    // meanwhile, and the result is false if the terminal is not marked as edited within kWaitMs.
    terminal->terminalViewController()->terminalController()->writeString(command + QLatin1Char('\r'));
    return QTest::qWaitFor([&] { return terminal->isEdited(); }, kWaitMs);
}

} // namespace

TEST(TerminalWindowTest, TerminalsOpenAsTabsOfTheFrontmostWindowOrInANewOne)
{
    QOTerminalManager &manager = QOTerminalManager::sharedManager();
    // Holds only if no earlier test in the process left a terminal behind.
    EXPECT_EQ(manager.activeTerminal(), nullptr);
    QOTerminalWindow *first = manager.addTerminalWithDirectory(QString());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->terminalCount(), 1) << "no terminal window: a new one";
    EXPECT_EQ(manager.addTerminalWithDirectory(QDir::tempPath()), first);
    EXPECT_EQ(first->terminalCount(), 2) << "a tab of the window shown";
    EXPECT_EQ(manager.activeTerminal(), first->currentTerminal());
    EXPECT_EQ(first->tabWidget()->currentIndex(), 1) << "the new tab is in front";

    QOTerminalWindow *second = manager.createTerminalWithDirectory(QString());
    EXPECT_NE(second, first);
    EXPECT_EQ(manager.frontmostWindow(), second);
    // The signal is emitted by hand, so the order of windows does not depend on the window system
    // granting focus.
    Q_EMIT first->activated();
    EXPECT_EQ(manager.frontmostWindow(), first) << "the window activated last is in front";
    // The first window was activated last, so without the hiding it would be the one to get the
    // next tab.
    first->hide();
    EXPECT_EQ(manager.addTerminalWithDirectory(QString()), second) << "a hidden window takes no tabs";
    EXPECT_EQ(second->terminalCount(), 2);
    closeAll();
    EXPECT_TRUE(manager.windows().isEmpty());
}

// closeQuestion is static and takes plain names, so the wording is checked without a window or a
// running process. The first name in each list is the shell, which the text leaves out: bash, vi,
// less gives "processes vi, less", while a single program gets the singular "process".
TEST(TerminalWindowTest, CloseQuestionsNameWhatRuns)
{
    struct Case {
        QStringList names;
        bool tab;
        const char *message;
        const char *informative;
    };
    const Case cases[] = {
        {{"bash", "top"}, false, "Do you want to close this window?",
         "Closing this window will terminate the running process top."},
        {{"bash", "vi", "less"}, false, "Do you want to close this window?",
         "Closing this window will terminate the running processes vi, less."},
        {{"bash", "top"}, true, "Do you want to close this tab?", "Closing this tab will terminate the running process top."},
        {{"zsh", "make", "cc1"}, true, "Do you want to close this tab?",
         "Closing this tab will terminate the running processes make, cc1."},
    };
    for (const Case &c : cases) {
        const auto q = QOTerminalWindowController::closeQuestion(c.names, c.tab);
        // An assertion rather than an expectation, because the lines below dereference the
        // optional.
        ASSERT_TRUE(q.has_value()) << c.informative;
        EXPECT_EQ(q->message, QString::fromUtf8(c.message));
        EXPECT_EQ(q->informativeText, QString::fromUtf8(c.informative));
        EXPECT_EQ(q->buttons, (QStringList{QStringLiteral("Close"), QStringLiteral("Cancel")}));
    }
    EXPECT_FALSE(QOTerminalWindowController::closeQuestion({QStringLiteral("bash")}, false)) << "the shell alone";
    // An empty list, as when no process is known, must raise no question either.
    EXPECT_FALSE(QOTerminalWindowController::closeQuestion({}, true));
}

// Runs real shells and follows one window through a refused and an accepted tab close, a close
// without a question, then a second window refused and accepted. The presenter's question count
// runs on through all of it: 1, 2, still 2, then 3.
TEST(TerminalWindowTest, ClosingAsksOnlyWhileAProgramRuns)
{
    RecordingPresenter presenter;
    QOTerminalManager &manager = QOTerminalManager::sharedManager();
    // A QPointer, because the window is deleted in the course of closing and isNull is how the
    // test sees that.
    QPointer<QOTerminalWindow> window = manager.createTerminalWithDirectory(QString());
    QOTerminalWindowController *shellOnly = window->currentTerminal();
    // Waits until the shell is the one process counted, so the later close of this tab meets a
    // started shell.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shellOnly->terminalViewController()->terminalController()->processCount() == 1; }, kWaitMs));
    manager.addTerminalWithDirectory(QString());
    QOTerminalWindowController *busy = window->currentTerminal();
    // The sleep lasts 30 seconds and no further wait comes before this tab is closed, so the
    // program is still running when the questions are asked.
    ASSERT_TRUE(runProgram(busy, QStringLiteral("sleep 30")));
    EXPECT_TRUE(window->isWindowModified()) << "the edited mark while a program runs";
    EXPECT_TRUE(window->windowTitle().startsWith(QLatin1String("sleep")));

    window->requestCloseTerminal(window->tabWidget()->indexOf(busy));
    ASSERT_EQ(presenter.questions.size(), 1u);
    EXPECT_EQ(presenter.questions.back().message, QStringLiteral("Do you want to close this tab?"));
    EXPECT_EQ(presenter.questions.back().informativeText,
              QStringLiteral("Closing this tab will terminate the running process sleep."));
    presenter.answer(false);
    EXPECT_EQ(window->terminalCount(), 2) << "Cancel keeps the tab";
    // The index is looked up again for each request, as the call takes a position and not a
    // terminal.
    window->requestCloseTerminal(window->tabWidget()->indexOf(busy));
    presenter.answer(true);
    // Checked without a wait: the tab has to be gone by the time the callback returns.
    EXPECT_EQ(window->terminalCount(), 1);

    // One tab left, with only the shell: the window closes without a question.
    window->requestCloseTerminal(0);
    EXPECT_EQ(presenter.questions.size(), 2u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, kWaitMs));

    // A window with a program running asks in the window's wording.
    window = manager.createTerminalWithDirectory(QString());
    ASSERT_TRUE(runProgram(window->currentTerminal(), QStringLiteral("sleep 30")));
    window->close();
    ASSERT_EQ(presenter.questions.size(), 3u);
    EXPECT_EQ(presenter.questions.back().message, QStringLiteral("Do you want to close this window?"));
    presenter.answer(false);
    // The refused close must leave the window shown, so that it can be closed again below.
    EXPECT_TRUE(window->isVisible());
    window->close();
    presenter.answer(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, kWaitMs));
    closeAll();
}

TEST(TerminalWindowTest, SidebarChangesReachTheTerminalAtOnce)
{
    // The braces matter: with parentheses this line would declare a function taking a function,
    // not an object.
    QOTerminalWindowController terminal{QString()};
    ASSERT_NE(terminal.settings(), nullptr);
    TerminalMacView *view = terminal.terminalViewController()->terminalView();
    // Read before anything is changed, to compare with after restoreDefault.
    const QColor defaultText = view->foregroundColor();
    EXPECT_EQ(defaultText, terminal.settings()->foregroundColor());
    EXPECT_FALSE(terminal.optionsVisible()) << "the sidebar starts collapsed";
    terminal.toggleOptions();
    EXPECT_TRUE(terminal.optionsVisible());

    terminal.settings()->setForegroundColor(QColor(1, 2, 3));
    terminal.settings()->setCursorShape(2);
    // Flipping the current value makes this a real change whatever the default is.
    terminal.settings()->setDoCopyOnSelect(!terminal.settings()->doCopyOnSelect());
    // No event loop runs between the setters and these checks, so the view must be updated within
    // the setter calls.
    EXPECT_EQ(view->foregroundColor(), QColor(1, 2, 3));
    EXPECT_EQ(view->cursorShape(), 2);
    EXPECT_EQ(view->doCopyOnSelect(), terminal.settings()->doCopyOnSelect());

    QFont bold = terminal.optionsViewController()->font();
    bold.setBold(true);
    bold.setPointSize(17);
    // Size and weight change together: the size of 17 must reach the view while the bold is
    // dropped.
    terminal.optionsViewController()->changeFont(bold);
    EXPECT_EQ(view->terminalFont().pointSize(), 17);
    EXPECT_FALSE(terminal.settings()->font().bold()) << "the plain face is kept";

    terminal.optionsViewController()->restoreDefault();
    EXPECT_EQ(view->foregroundColor(), defaultText);
    // Compared with the settings instead of a fixed number, so the test does not depend on which
    // shape is the default.
    EXPECT_EQ(view->cursorShape(), int(terminal.settings()->cursorShape()));
}
