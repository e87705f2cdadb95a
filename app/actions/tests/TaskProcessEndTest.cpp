// File operations whose task process is killed in the middle (kill -9), as the application runs
// them: the Progress window keeps the failed operation's row with the cause and an OK, and a cut
// whose move died stays on the clipboard, to be pasted again. Nothing is lost either way.
//
// Each run is held in the middle by a question (an item of the same name in the way), so the kill
// lands while it runs however fast the machine is.

#include "ActionTokenWait.h"
#include "QOCopyManager.h"
#include "QOOperationManager.h"
#include "QOOperationsViewController.h"
#include "StandInSelectionBrowser.h"
#include "TaskProcessRunnerSetup.h"
#include "TestDir.h"
#include "ZKFileOperationWindowController.h"
#include "ZKFileOperationsManager.h"
#include "ZKOmbrixPasteboardHelper.h"
#include "ZKSharedActionHandler.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <csignal>
#include <gtest/gtest.h>

namespace {

bool waitFor(const std::function<bool()> &f, int ms = 30000) { return QTest::qWaitFor(f, ms); }

ZKFileDescPtr D(const QString &path) { return ZKFileDesc::descNoResolve(path); }

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

struct TaskProcessEndTest : ::testing::Test {
    TestDir d;
    std::shared_ptr<QOTaskProcessRunner> runner;
    ZKFileOperationsManager &progress = ZKFileOperationsManager::sharedInstance();

    void SetUp() override
    {
        ASSERT_TRUE(waitFor([] { return taskProcesses().isEmpty(); }));
        runner = installTaskProcessRunner();
        progress.setActiveWindowFinder([] { return nullptr; });   // no browser window: the Progress window shows
        progress.setAttentionRequester([](QWidget *) {});
    }
    void TearDown() override
    {
        for (const QOOperationManager::Operation &op : QList(QOOperationManager::sharedManager().operations()))
            QOOperationManager::sharedManager().cancel(op.operationID);
        progress.closeWindow();
        progress.setActiveWindowFinder({});
        progress.setAttentionRequester({});
        QOFileOperationRuns::setRunner(nullptr);
    }
    QOOperationsViewController *view() const
    {
        return progress.windowController() ? progress.windowController()->operationsView() : nullptr;
    }
    // Kills the one task process once its operation waits on its question.
    static void killWhenAsking()
    {
        ASSERT_TRUE(waitFor([] { return QOOperationManager::sharedManager().hasAlert(); }));
        const QList<pid_t> running = taskProcesses();
        ASSERT_EQ(running.size(), 1);
        ::kill(running[0], SIGKILL);
    }
    // The visible texts of an operation's row in the Progress window.
    QStringList rowTexts(quint64 operationID) const
    {
        QStringList out;
        QWidget *row = view() ? view()->rowWidget(operationID) : nullptr;
        if (row && row->isVisible())
            for (const QLabel *l : row->findChildren<QLabel *>())
                if (l->isVisible())
                    out << l->text();
        return out;
    }
};

} // namespace

TEST_F(TaskProcessEndTest, ACopyWhoseProcessIsKilledShowsItsErrorRowUntilSeen)
{
    d.file("src/a.txt", "new a");
    d.file("src/x.txt", "new x");
    d.file("dst/x.txt", "old");
    const ZKActionTokenPtr token = ZKActionToken::kopy();
    TokenWaiter waiter(token);
    QOCopyManager::sharedManager().kopyWithActionToken(token, true, {QUrl::fromLocalFile(d.abs("src/a.txt")),
                                                                     QUrl::fromLocalFile(d.abs("src/x.txt"))},
                                                       QUrl::fromLocalFile(d.abs("dst")), false);
    killWhenAsking();
    EXPECT_EQ(waiter.wait(), kActionTokenFailedNotificationName);

    // The row stays in the Progress window with the cause and one OK, no Stop.
    ASSERT_EQ(QOOperationManager::sharedManager().operations().size(), 1);
    const quint64 id = QOOperationManager::sharedManager().operations().first().operationID;
    ASSERT_TRUE(waitFor([&] { return rowTexts(id).join('\n').contains(QStringLiteral("signal 9")); }))
        << rowTexts(id).join('|').toStdString();
    QList<QPushButton *> buttons;
    (void)waitFor([&] {
        buttons.clear();
        for (QPushButton *b : view()->rowWidget(id)->findChildren<QPushButton *>())
            if (b->isVisible())
                buttons << b;
        return buttons.size() == 1;
    }, 5000);
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons.first()->text(), QStringLiteral("OK"));
    buttons.first()->click();
    EXPECT_TRUE(QOOperationManager::sharedManager().operations().isEmpty());
    EXPECT_TRUE(waitFor([&] { return !progress.isWindowVisible(); }, 5000));   // it opened by itself

    EXPECT_EQ(d.read("src/a.txt"), "new a");
    EXPECT_EQ(d.read("src/x.txt"), "new x");
    EXPECT_EQ(d.read("dst/x.txt"), "old");
    QStringList left = entries(d.abs("dst"));
    left.removeAll(QStringLiteral("a.txt"));   // copied whole before the question, or not at all
    EXPECT_EQ(left, QStringList{QStringLiteral("x.txt")});
}

TEST_F(TaskProcessEndTest, ACutWhoseMoveIsKilledStaysOnTheClipboard)
{
    d.file("src/a.txt", "new a");
    d.file("src/x.txt", "new x");
    d.file("dst/x.txt", "old");
    StandInSelectionBrowser browser{QString()};
    ZKSharedActionHandler handler(&browser);
    browser.folder = D(d.abs("src"));
    browser.selection = {D(d.abs("src/a.txt")), D(d.abs("src/x.txt"))};
    ASSERT_TRUE(handler.doCopy(true));
    browser.folder = D(d.abs("dst"));
    browser.selection = {};
    QAction pasteItem;
    bool handled = false;
    EXPECT_TRUE(handler.validateMenuItem(QStringLiteral("paste:"), &pasteItem, &handled));

    bool failed = false;
    ZKObservation o = ZKNotificationCenter::defaultCenter().addObserver(kActionTokenFailedNotificationName, nullptr,
                                                                      [&](const ZKNotification &) { failed = true; });
    handler.paste(nullptr);
    // While the move runs the cut is still on the clipboard, but cannot be pasted a second time.
    EXPECT_TRUE(ZKOmbrixPasteboardHelper::clipboardContents().cut);
    EXPECT_FALSE(handler.validateMenuItem(QStringLiteral("paste:"), &pasteItem, &handled));
    killWhenAsking();
    ASSERT_TRUE(waitFor([&] { return failed; }));

    const ZKOmbrixPasteboardHelper::Contents left = ZKOmbrixPasteboardHelper::clipboardContents();
    EXPECT_TRUE(left.cut);
    EXPECT_EQ(left.paths, (QList<QByteArray>{QFile::encodeName(d.abs("src/a.txt")), QFile::encodeName(d.abs("src/x.txt"))}));
    EXPECT_TRUE(handler.validateMenuItem(QStringLiteral("paste:"), &pasteItem, &handled));   // to be pasted again
    EXPECT_EQ(d.read("src/x.txt"), "new x");
    EXPECT_EQ(d.read("dst/x.txt"), "old");
    EXPECT_EQ(d.exists("src/a.txt"), !d.exists("dst/a.txt"));   // moved whole, or not at all
}
