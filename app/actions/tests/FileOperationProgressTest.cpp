// Where running file operations show and how their questions are answered: conflicts answered in
// the Progress window (replace, keep both, skip, apply to all), the window opening and closing by
// itself or staying when the person opened it, the toolbar button's states and the throttle of the
// counters.

#include "ActionTokenWait.h"
#include "QOCopyManager.h"
#include "QOOperationManager.h"
#include "QOOperationsViewController.h"
#include "TestDir.h"
#include "ZKFileOperationWindowController.h"
#include "ZKFileOperationsManager.h"
#include "ZKProgressToolbarButton.h"

#include <QDir>
#include <QProgressBar>
#include <QPushButton>
#include <QCheckBox>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

namespace {

bool waitFor(const std::function<bool()> &f, int ms = 15000) { return QTest::qWaitFor(f, ms); }

struct ProgressTest : ::testing::Test {
    TestDir d;
    QList<QWidget *> attention;
    ZKFileOperationsManager &manager = ZKFileOperationsManager::sharedInstance();

    void SetUp() override
    {
        manager.setActiveWindowFinder([] { return nullptr; });   // no browser window
        manager.setAttentionRequester([this](QWidget *w) { attention << w; });
    }
    void TearDown() override
    {
        manager.closeWindow();
        manager.setActiveWindowFinder({});
        manager.setAttentionRequester({});
    }
    QOOperationsViewController *view() const
    {
        return manager.windowController() ? manager.windowController()->operationsView() : nullptr;
    }
    // The first operation waiting for a decision, shown in the Progress window.
    quint64 waitingOperation() const
    {
        quint64 id = 0;
        waitFor([&] {
            for (const QOOperationManager::Operation &op : QOOperationManager::sharedManager().operations())
                if (op.question && view() && view()->rowWidget(op.operationID) && view()->rowWidget(op.operationID)->isVisible()) {
                    id = op.operationID;
                    return true;
                }
            return false;
        });
        return id;
    }
    QPushButton *responseButton(quint64 id, int response) const
    {
        for (QPushButton *b : view()->rowWidget(id)->findChildren<QPushButton *>())
            if (b->isVisible() && b->property("response").toInt() == response)
                return b;
        return nullptr;
    }
};

QString trashFiles() { return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash/files"; }

} // namespace

TEST_F(ProgressTest, ConflictsAreAnsweredInTheProgressWindow)
{
    struct Case {
        const char *name;
        int response;
        QStringList destination;   // the files there afterwards, with their contents
        bool oldInTrash;
    } cases[] = {
        {"replace", QOResponseReplace, {"a.txt=new"}, true},
        {"keep both", QOResponseKeepBoth, {"a 2.txt=new", "a.txt=old"}, false},
        {"skip", QOResponseSkip, {"a.txt=old"}, false},
    };
    int n = 0;
    for (const Case &c : cases) {
        const QString src = d.file(QStringLiteral("src%1/a.txt").arg(n), "new");
        const QString dst = d.dir(QStringLiteral("dst%1").arg(n++));
        d.file(QDir(d.path()).relativeFilePath(dst) + "/a.txt", "old");
        attention.clear();
        const ZKActionTokenPtr token = ZKActionToken::kopy();
        TokenWaiter waiter(token);
        QOCopyManager::sharedManager().kopyWithActionToken(token, true, {QUrl::fromLocalFile(src)}, QUrl::fromLocalFile(dst), false);
        const quint64 id = waitingOperation();
        ASSERT_NE(id, 0u) << c.name;
        // Asked in the Progress window, which opened by itself and asked for attention.
        EXPECT_TRUE(manager.isWindowVisible());
        EXPECT_FALSE(attention.isEmpty());
        QPushButton *b = responseButton(id, c.response);
        ASSERT_TRUE(b) << c.name;
        b->click();
        waiter.wait();
        QStringList there;
        for (const QFileInfo &f : QDir(dst).entryInfoList(QDir::Files, QDir::Name)) {
            QFile file(f.filePath());
            file.open(QIODevice::ReadOnly);
            there << f.fileName() + "=" + QString::fromUtf8(file.readAll());
        }
        EXPECT_EQ(there, c.destination) << c.name;
        if (c.oldInTrash) {
            // The replaced file, under its name or a numbered one when the trash holds an "a.txt".
            bool found = false;
            for (const QFileInfo &f : QDir(trashFiles()).entryInfoList({"a*.txt"}, QDir::Files)) {
                QFile old(f.filePath());
                found |= old.open(QIODevice::ReadOnly) && old.readAll() == "old";
            }
            EXPECT_TRUE(found) << c.name;
        }
        // The window that opened by itself closes with the last operation.
        EXPECT_TRUE(waitFor([&] { return !manager.isWindowVisible(); })) << c.name;
    }
}

TEST_F(ProgressTest, ApplyToAllAnswersTheRestOfTheOperation)
{
    for (const char *f : {"a", "b", "c"}) {
        d.file(QStringLiteral("src/%1").arg(f), "new");
        d.file(QStringLiteral("dst/%1").arg(f), "old");
    }
    int questions = 0;
    ZKObservation o = ZKNotificationCenter::defaultCenter().addObserver(kQOOperationManagerResponse, nullptr,
                                                                        [&](const ZKNotification &) { ++questions; });
    const ZKActionTokenPtr token = ZKActionToken::kopy();
    TokenWaiter waiter(token);
    QOCopyManager::sharedManager().kopyWithActionToken(token, true,
        {QUrl::fromLocalFile(d.abs("src/a")), QUrl::fromLocalFile(d.abs("src/b")), QUrl::fromLocalFile(d.abs("src/c"))},
        QUrl::fromLocalFile(d.abs("dst")), false);
    const quint64 id = waitingOperation();
    ASSERT_NE(id, 0u);
    view()->rowWidget(id)->findChild<QCheckBox *>()->setChecked(true);
    responseButton(id, QOResponseReplace)->click();
    EXPECT_EQ(waiter.wait(), kActionTokenNotificationName);
    EXPECT_EQ(questions, 1);
    for (const char *f : {"a", "b", "c"})
        EXPECT_EQ(d.read(QStringLiteral("dst/%1").arg(f)), QByteArray("new")) << f;
}

TEST_F(ProgressTest, AWindowThePersonOpenedStaysWhenTheOperationsEnd)
{
    d.file("src/a", "x");
    d.dir("dst");
    manager.toggleWindow();   // the Progress command
    ASSERT_TRUE(manager.isWindowVisible());
    EXPECT_EQ(manager.windowController()->window()->windowTitle(), QStringLiteral("Progress"));
    const ZKActionTokenPtr token = ZKActionToken::kopy();
    TokenWaiter waiter(token);
    QOCopyManager::sharedManager().kopyWithActionToken(token, true, {QUrl::fromLocalFile(d.abs("src/a"))},
                                                       QUrl::fromLocalFile(d.abs("dst")), false);
    EXPECT_EQ(waiter.wait(), kActionTokenNotificationName);
    QTest::qWait(50);
    EXPECT_TRUE(manager.isWindowVisible());
    manager.toggleWindow();
    EXPECT_FALSE(manager.isWindowVisible());
}

TEST_F(ProgressTest, TheButtonOfAWindowShowsRunsAlertsAndPulsesOnce)
{
    QWidget window;
    window.resize(300, 100);
    ZKProgressToolbarButton *button = ZKProgressToolbarButton::button(&window);
    window.show();
    EXPECT_EQ(ZKProgressToolbarButton::progressButtonInWindow(&window), button);
    QWidget other;
    EXPECT_EQ(ZKProgressToolbarButton::progressButtonInWindow(&other), nullptr);
    EXPECT_EQ(button->size(), QSize(34, 25));

    // Running: the bar shows, indeterminate at first, then the fraction; the arrow hops.
    button->setProgressValue(-1);
    EXPECT_TRUE(button->isAnimating());
    EXPECT_TRUE(button->progressIndicator()->isVisible());
    EXPECT_EQ(button->progressIndicator()->maximum(), 0);
    button->setProgressValue(0.5);
    EXPECT_EQ(button->progressIndicator()->value(), 500);
    const bool before = button->arrowAtBottom();
    QTest::qWait(ZKProgressToolbarButton::kArrowHopMsec + 150);
    EXPECT_NE(button->arrowAtBottom(), before);
    // Waiting for a decision: the arrow stops.
    button->setHasAlert(true);
    const bool atAlert = button->arrowAtBottom();
    QTest::qWait(ZKProgressToolbarButton::kArrowHopMsec + 150);
    EXPECT_EQ(button->arrowAtBottom(), atAlert);
    button->setHasAlert(false);
    button->setProgressValue(0);
    EXPECT_FALSE(button->isAnimating());
    EXPECT_FALSE(button->progressIndicator()->isVisible());
    EXPECT_TRUE(button->arrowAtBottom());

    // The radar pulses at most once per guard time.
    button->showRadarAnimation();
    EXPECT_TRUE(button->radarGuarded());
    EXPECT_TRUE(waitFor([&] { return !button->radarGuarded(); }, 3000));

    // The manager uses the shown button of the active window: a pulse, and the list for a
    // question; the popover closes with the last operation.
    manager.setActiveWindowFinder([&] { return &window; });
    d.file("src/a", "new");
    d.file("dst/a", "old");
    const ZKActionTokenPtr token = ZKActionToken::kopy();
    TokenWaiter waiter(token);
    QOCopyManager::sharedManager().kopyWithActionToken(token, true, {QUrl::fromLocalFile(d.abs("src/a"))},
                                                       QUrl::fromLocalFile(d.abs("dst")), false);
    EXPECT_TRUE(button->radarGuarded());
    EXPECT_TRUE(waitFor([&] { return button->popover() && button->popover()->isVisible(); }));
    EXPECT_FALSE(manager.isWindowVisible());
    auto *list = button->popover()->findChild<QOOperationsViewController *>();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->operationIDs().size(), 1);
    list->answer(list->operationIDs().first(), QOResponseSkip);
    EXPECT_FALSE(waiter.wait().isEmpty());
    EXPECT_TRUE(waitFor([&] { return !button->popover(); }));
    EXPECT_EQ(d.read("dst/a"), QByteArray("old"));
}

// A bound button reads the manager only while it has operations, and paints only when what it
// shows changes: a window with nothing running must not wake for it.
TEST(ProgressButton, ReadsTheManagerOnlyWhileOperationsRunAndRepaintsOnlyOnChange)
{
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                ++paints;
            return false;
        }
    } counter;
    QWidget window;
    window.resize(300, 100);
    ZKProgressToolbarButton *button = ZKProgressToolbarButton::button(&window);
    button->installEventFilter(&counter);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QOOperationManager &m = QOOperationManager::sharedManager();
    ASSERT_TRUE(m.operations().isEmpty());
    button->enableBindings();
    EXPECT_FALSE(button->isReadingBindings());
    QTest::qWait(100);
    counter.paints = 0;
    QTest::qWait(5 * ZKProgressToolbarButton::kBindingReadMsec);
    EXPECT_EQ(counter.paints, 0);

    const quint64 id = m.addOperation(QStringLiteral("copy"), std::make_shared<QOOperationControl>());
    EXPECT_TRUE(button->isReadingBindings());
    EXPECT_TRUE(button->isAnimating());
    m.removeOperation(id);
    EXPECT_FALSE(button->isReadingBindings());
    EXPECT_FALSE(button->isAnimating());
    QTest::qWait(100);
    counter.paints = 0;
    QTest::qWait(5 * ZKProgressToolbarButton::kBindingReadMsec);
    EXPECT_EQ(counter.paints, 0);
}

// An operation that failed stays listed with its error until that is answered, but runs no more:
// the button shows the alert and stops its readings and its arrow; an operation still running
// beside it keeps them going.
TEST(ProgressButton, AFailedOperationShowsItsAlertWithoutKeepingTheButtonBusy)
{
    QWidget window;
    ZKProgressToolbarButton *button = ZKProgressToolbarButton::button(&window);
    QOOperationManager &m = QOOperationManager::sharedManager();
    ASSERT_TRUE(m.operations().isEmpty());
    button->enableBindings();
    struct Case {
        const char *name;
        bool anotherRuns;
        bool busy;
    };
    for (const Case &c : {Case{"failed alone", false, false}, Case{"failed beside a running one", true, true}}) {
        const quint64 failing = m.addOperation(QStringLiteral("copy"), std::make_shared<QOOperationControl>());
        const quint64 other = c.anotherRuns ? m.addOperation(QStringLiteral("move"), std::make_shared<QOOperationControl>()) : 0;
        ASSERT_TRUE(button->isReadingBindings()) << c.name;
        m.failOperation(failing, QStringLiteral("The task stopped."));
        EXPECT_TRUE(button->hasAlert()) << c.name;
        EXPECT_EQ(button->isReadingBindings(), c.busy) << c.name;
        EXPECT_EQ(button->isAnimating(), c.busy) << c.name;
        EXPECT_EQ(m.firstProgress() != 0, c.busy) << c.name;
        m.respond(failing, QOAnswer{QOResponseContinue});
        ASSERT_EQ(m.operation(failing), nullptr) << c.name;
        EXPECT_FALSE(button->hasAlert()) << c.name;
        if (other)
            m.removeOperation(other);
        EXPECT_FALSE(button->isReadingBindings()) << c.name;
        EXPECT_FALSE(button->isAnimating()) << c.name;
    }
}

TEST(OperationsView, CountersAreReadAtMostTenTimesASecond)
{
    QOOperationsViewController view;
    qint64 clock = 0;
    view.setClock([&] { return clock; });
    const int before = view.counterUpdates();
    // A thousand ticks over one second (an operation reporting every millisecond).
    int read = 0;
    for (int i = 0; i < 1000; ++i, ++clock)
        read += view.tick() ? 1 : 0;
    EXPECT_EQ(read, QOOperationsViewController::kMaxUpdatesPerSecond);
    EXPECT_EQ(view.counterUpdates() - before, QOOperationsViewController::kMaxUpdatesPerSecond);
}
