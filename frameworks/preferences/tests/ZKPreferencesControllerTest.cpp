// The preferences window on the offscreen platform: which pane and Features row it opens on for
// each stored state, the sizes it gives panes (read from the real window), the top edge kept while
// it resizes, show() with and without the contextual-menu page, the choices kept across windows,
// the toolbar answering only while the window is active, and key presses offered to a sub-pane
// that captures them.

#include "ZKPreferencesController.h"
#include "PerTestReset.h"
#include "ZKUserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {
// Puts the shared state back for the next test or case. The open window goes first: once a window
// has closed, its frame is stored under the class name, so keys removed before the close would let
// one case's frame reach the next.
const PerTestReset closedWindowAndFactoryViews([] {
    if (ZKPreferencesController *open = ZKPreferencesController::current()) {
        open->close();
        // A deferred delete waits for an event loop to take it up, and a test body runs in none,
        // so it is delivered by hand here. Without it the old window would still exist while the
        // factories and keys are cleared.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The window's workings, with stand-in views where a test gives them: the framework's own
    // toolbar panes and its settings sub-panes are taken out, leaving Compression, Keyboard and
    // Contextual Menu (the panes have tests of their own).
    ZKPreferencesController::resetFactories();
    // An empty factory means a pane without a view: it is missing from the toolbar and
    // installView() ignores it.
    ZKPreferencesController::setPaneFactory(ZKPreferencesController::kGeneral, {});
    ZKPreferencesController::setPaneFactory(ZKPreferencesController::kBrowser, {});
    ZKPreferencesController::setPaneFactory(ZKPreferencesController::kAppearance, {});
    for (const int row : {ZKPreferencesController::FileOperation, ZKPreferencesController::TextEditor,
                          ZKPreferencesController::Preview, ZKPreferencesController::Terminal,
                          ZKPreferencesController::FileComparison, ZKPreferencesController::Labels,
                          ZKPreferencesController::Network, ZKPreferencesController::Desktop,
                          ZKPreferencesController::Dropbox})
        ZKPreferencesController::setFeatureFactory(row, {});
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    // The last key holds the window's frame; the other two hold the pane and the Features row.
    for (const QString &key : {ZKPreferencesController::defaultsKey_viewID(), ZKPreferencesController::defaultsKey_selectedIndex(),
                               QStringLiteral("ZKPreferencesController")})
        defaults.removeObjectForKey(key);
});

// A plain view of a fixed size, standing for a pane or sub-pane.
ZKPreferencesController::ViewFactory fixedView(QSize size, const QString &name = {})
{
    // Size and name are captured by value because the factory is called long after fixedView() has
    // returned. Each call makes a fresh widget without a parent, so one factory serves several
    // windows in turn.
    return [size, name] {
        auto *view = new QWidget;
        view->setObjectName(name);
        view->setFixedSize(size);
        return view;
    };
}

// Opens the window, or reaches the one already open, and returns once its resize has been brought
// to an end and pending events are handled. Sizes and positions read before that could belong to
// the middle of a resize.
ZKPreferencesController *openSettled(int panel = ZKPreferencesController::ShowStoredPanel)
{
    ZKPreferencesController *window = ZKPreferencesController::show(panel);
    window->finishResize();
    QCoreApplication::processEvents();
    return window;
}

// Gives the row's own number, kept under Qt::UserRole, not its position in the table. The two
// differ as soon as a row has no view and is left out: Contextual Menu is number 6 but sits at
// position 2 behind Compression and Keyboard. With nothing selected the result is -1, which no row
// uses.
int selectedRow(ZKPreferencesController *window)
{
    const QListWidgetItem *item = window->featuresTable()->currentItem();
    return item ? item->data(Qt::UserRole).toInt() : -1;
}
} // namespace

// Pane and row are judged apart. A stored pane counts only if it is text naming a pane with a
// view; otherwise General opens, or Features when General has no view. A stored row counts only if
// it is a whole number of a row with a view; otherwise row 0 is taken. So "Sharing" with row 3
// opens General and still keeps row 3.
TEST(ZKPreferencesController, OpensOnTheStoredPaneAndRow)
{
    struct Case {
        // Shown by SCOPED_TRACE, so a failure names its case.
        const char *what;
        // Held as QVariant so that a case can store a value of the wrong type, or an empty one for
        // nothing stored.
        QVariant viewID;
        QVariant selectedIndex;
        bool withGeneral;   // a General pane exists
        QString pane;
        int row;
    };
    const QList<Case> cases = {
        {"nothing stored, no General view", {}, {}, false, ZKPreferencesController::kFeatures, 0},
        {"nothing stored", {}, {}, true, ZKPreferencesController::kGeneral, 0},
        {"Features on a row with a view", QStringLiteral("Features"), 3, true, ZKPreferencesController::kFeatures, 3},
        {"row 12 is out of range", QStringLiteral("Features"), 12, false, ZKPreferencesController::kFeatures, 0},
        {"a negative row", QStringLiteral("Features"), -1, false, ZKPreferencesController::kFeatures, 0},
        {"a row as text", QStringLiteral("Features"), QStringLiteral("3"), false, ZKPreferencesController::kFeatures, 0},
        {"a fraction", QStringLiteral("Features"), 3.5, false, ZKPreferencesController::kFeatures, 0},
        {"a row without a view (Network)", QStringLiteral("Features"), 1, false, ZKPreferencesController::kFeatures, 0},
        {"an unknown pane opens General", QStringLiteral("Sharing"), 3, true, ZKPreferencesController::kGeneral, 3},
        {"a pane as a number", 2, 0, true, ZKPreferencesController::kGeneral, 0},
        {"a known pane without a view", QStringLiteral("Finder"), 0, false, ZKPreferencesController::kFeatures, 0},
        {"a stored Finder pane opens General", QStringLiteral("Finder"), 0, true, ZKPreferencesController::kGeneral, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Closes the window of the case before. show() returns a window that is already open, so
        // without this the later cases would look at the first window again. The factories have to
        // be set after it, since it resets them.
        PerTestReset::runAll();
        ZKPreferencesController::setFeatureFactory(ZKPreferencesController::TextEditor, fixedView({200, 100}));
        if (c.withGeneral)
            ZKPreferencesController::setPaneFactory(ZKPreferencesController::kGeneral, fixedView({300, 150}));
        ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
        defaults.setObject(ZKPreferencesController::defaultsKey_viewID(), c.viewID);
        defaults.setObject(ZKPreferencesController::defaultsKey_selectedIndex(), c.selectedIndex);
        ZKPreferencesController *window = openSettled();
        EXPECT_EQ(window->currentViewID(), c.pane);
        EXPECT_EQ(window->model()->selectedIndex(), c.row);
        EXPECT_EQ(selectedRow(window), c.row);
        EXPECT_EQ(window->windowTitle(), c.pane);
        // Opening writes back the pane really shown, so a stored name that could not be used is
        // replaced: "Sharing" becomes the General pane's name.
        EXPECT_EQ(defaults.objectForKey(ZKPreferencesController::defaultsKey_viewID()).toString(), c.pane);
    }
}

// A pane or row without a view is left out of the choices, and asking for such a pane by name has
// no effect.
TEST(ZKPreferencesController, OffersOnlyPanesAndRowsThatHaveViews)
{
    ZKPreferencesController *window = openSettled();
    QStringList items;
    // Actions may exist for panes that are not on offer, so only the visible ones are counted.
    for (QAction *a : window->toolbar()->actions())
        if (a->isVisible())
            items << a->text();
    EXPECT_EQ(items, QStringList{QStringLiteral("Features")});
    QStringList rows;
    for (int row = 0; row < window->featuresTable()->count(); ++row)
        rows << window->featuresTable()->item(row)->text();
    EXPECT_EQ(rows, (QStringList{QStringLiteral("Compression"), QStringLiteral("Keyboard"), QStringLiteral("Contextual Menu")}));
    EXPECT_EQ(window->featuresTitle(), QStringLiteral("Compression"));
    // A pane that has no view is not switched to: nothing changes.
    const QSize before = window->contentView()->size();
    // Two ways to have no view: General is a known pane whose factory is empty, "Sharing" is a
    // name the window does not know. Both must leave pane, title and size alone.
    window->installView(ZKPreferencesController::kGeneral);
    window->installView(QStringLiteral("Sharing"));
    EXPECT_EQ(window->currentViewID(), ZKPreferencesController::kFeatures);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Features"));
    EXPECT_EQ(window->contentView()->size(), before);
}

// A pane gets at least kIdealContainerWidth by 205. On the Features pane the whole content is at
// least 300 high, and its width is that of the sub-pane, raised to the ideal width if smaller,
// plus the table. So a 200 by 100 sub-pane gives ideal + table by 300, while a 500 by 400 one
// gives 500 + table by 400 + header. A view smaller than its area keeps its size, centred across
// and set at the top.
TEST(ZKPreferencesController, SizesPanesWithTheirMinimums)
{
    struct Case {
        const char *what;
        bool features;
        QSize view;
        QSize content;
        QPoint at;   // where the view sits: in the content area, or in the sub-pane container
    };
    // The expected sizes are built from the window's own constants, so a changed table width moves
    // them along; the minimum heights 205 and 300 are written out and have to be changed here by
    // hand.
    const int table = ZKPreferencesController::kFeaturesTableWidth;
    const int header = ZKPreferencesController::kFeaturesHeaderHeight;
    const int ideal = ZKPreferencesController::kIdealContainerWidth;
    const QList<Case> cases = {
        {"a low, narrow pane", false, {300, 150}, {ideal, 205}, {(ideal - 300) / 2, 0}},
        {"an odd width is centred to the left", false, {301, 150}, {ideal, 205}, {(ideal - 301) / 2, 0}},
        {"a large pane", false, {600, 400}, {600, 400}, {0, 0}},
        {"a small sub-pane", true, {200, 100}, {ideal + table, 300}, {(ideal - 200) / 2, 0}},
        {"a large sub-pane", true, {500, 400}, {500 + table, 400 + header}, {0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PerTestReset::runAll();
        if (c.features) {
            ZKPreferencesController::setFeatureFactory(ZKPreferencesController::TextEditor, fixedView(c.view, QStringLiteral("sub")));
            // Only the row is stored, not the pane: General has no view in these cases, so the
            // window opens on Features by itself.
            ZKUserDefaults::standardUserDefaults().setInteger(ZKPreferencesController::defaultsKey_selectedIndex(),
                                                              ZKPreferencesController::TextEditor);
        } else {
            ZKPreferencesController::setPaneFactory(ZKPreferencesController::kGeneral, fixedView(c.view, QStringLiteral("pane")));
        }
        ZKPreferencesController *window = openSettled();
        EXPECT_EQ(window->contentView()->size(), c.content);
        const QWidget *view = c.features ? window->featureViewForID(ZKPreferencesController::TextEditor)
                                         : window->viewForID(ZKPreferencesController::kGeneral);
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(view->isVisible());
        // Positions are relative to the parent widget, which is why a large sub-pane sits at 0, 0
        // although the table and the header lie beside and above its container.
        EXPECT_EQ(view->pos(), c.at);
        EXPECT_EQ(view->size(), c.view);
        if (c.features) {
            // The container takes what the table on the left and the header on top leave over: for
            // the 500 by 400 sub-pane exactly 500 by 400.
            EXPECT_EQ(window->featuresContainerView()->geometry(), QRect(table, header, c.content.width() - table, c.content.height() - header));
        }
    }
}

// Switches between a low pane and a high one, then between two sub-panes, and compares the client
// area's corner each time. Window coordinates grow downwards, so a window that changes height must
// keep its y to hold the top edge still.
TEST(ZKPreferencesController, KeepsTheTopEdgeWhileItResizes)
{
    ZKPreferencesController::setPaneFactory(ZKPreferencesController::kGeneral, fixedView({300, 150}));
    ZKPreferencesController::setFeatureFactory(ZKPreferencesController::TextEditor, fixedView({500, 400}));
    // Storing the row alone lets the window open on General, with the tall Text Editor sub-pane
    // waiting behind Features.
    ZKUserDefaults::standardUserDefaults().setInteger(ZKPreferencesController::defaultsKey_selectedIndex(), ZKPreferencesController::TextEditor);
    ZKPreferencesController *window = openSettled();
    ASSERT_EQ(window->currentViewID(), ZKPreferencesController::kGeneral);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->move(100, 120);
    QCoreApplication::processEvents();
    // The corner is read back after the move rather than taken as 100, 120: move() places the
    // frame, while geometry() leaves the frame out.
    const int top = window->geometry().top();
    const int left = window->geometry().left();
    int lastHeight = window->height();
    for (const QString &pane : {ZKPreferencesController::kFeatures, ZKPreferencesController::kGeneral, ZKPreferencesController::kFeatures}) {
        SCOPED_TRACE(pane.toStdString());
        window->installView(pane);
        window->finishResize();
        QCoreApplication::processEvents();
        EXPECT_EQ(window->geometry().top(), top);
        EXPECT_EQ(window->geometry().left(), left);
        // A switch that left the height alone would prove nothing about the top edge, so each step
        // must change it.
        EXPECT_NE(window->height(), lastHeight);
        lastHeight = window->height();
    }
    // Between two sub-panes as well.
    window->featuresTable()->setCurrentRow(0);
    window->finishResize();
    QCoreApplication::processEvents();
    EXPECT_EQ(window->model()->selectedIndex(), ZKPreferencesController::Compression);
    EXPECT_NE(window->height(), lastHeight);
    EXPECT_EQ(window->geometry().top(), top);
}

// show() reaches the open window instead of making a second one. Without a page it leaves the
// current pane alone; with the contextual-menu page it switches pane and row and stores both.
TEST(ZKPreferencesController, ShowWithAndWithoutTheContextualMenuPage)
{
    ZKPreferencesController::setPaneFactory(ZKPreferencesController::kGeneral, fixedView({300, 150}));
    ZKPreferencesController::setFeatureFactory(ZKPreferencesController::ContextualMenu, fixedView({400, 300}));
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    ZKPreferencesController *window = openSettled();
    ASSERT_EQ(window->currentViewID(), ZKPreferencesController::kGeneral);

    // 0 while open: the same window, the same pane.
    EXPECT_EQ(openSettled(ZKPreferencesController::ShowStoredPanel), window);
    EXPECT_EQ(window->currentViewID(), ZKPreferencesController::kGeneral);

    // 1: the Features pane on Contextual Menu, both kept.
    EXPECT_EQ(openSettled(ZKPreferencesController::ShowContextualMenu), window);
    EXPECT_EQ(window->currentViewID(), ZKPreferencesController::kFeatures);
    EXPECT_EQ(selectedRow(window), ZKPreferencesController::ContextualMenu);
    EXPECT_EQ(window->featuresTitle(), QStringLiteral("Contextual Menu"));
    EXPECT_EQ(defaults.stringForKey(ZKPreferencesController::defaultsKey_viewID()), QStringLiteral("Features"));
    // The number is written out because it is what users have stored: with the enum here, a
    // renumbering that sends their stored row elsewhere would go unnoticed.
    EXPECT_EQ(defaults.integerForKey(ZKPreferencesController::defaultsKey_selectedIndex()), 6);
    EXPECT_TRUE(window->featureViewForID(ZKPreferencesController::ContextualMenu)->isVisible());
}

// Chooses a row by a real click, destroys the window and opens another. The second window has only
// the stored defaults to go by, so it shows the row only if the click was stored.
TEST(ZKPreferencesController, ARowChosenInTheTableIsShownNextTime)
{
    ZKPreferencesController::setFeatureFactory(ZKPreferencesController::TextEditor, fixedView({200, 100}));
    ZKPreferencesController *window = openSettled();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_EQ(selectedRow(window), 0);
    QListWidget *table = window->featuresTable();
    // Compression, Keyboard, Text Editor, Contextual Menu.
    ASSERT_EQ(table->count(), 4);
    // visualItemRect() gives viewport coordinates, so the click goes to the viewport and not to
    // the table itself.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(2)).center());
    window->finishResize();
    EXPECT_EQ(window->model()->selectedIndex(), ZKPreferencesController::TextEditor);
    EXPECT_EQ(window->featuresTitle(), QStringLiteral("Text Editor"));
    EXPECT_TRUE(window->featureViewForID(ZKPreferencesController::TextEditor)->isVisible());
    // Compression was shown first, so its view already exists; choosing another row must hide it,
    // not leave both visible in the container.
    EXPECT_FALSE(window->featureViewForID(ZKPreferencesController::Compression)->isVisible());

    // The guarded pointer turns null when the window is destroyed. If the window survived its
    // close, the second half of the test could be looking at the same object.
    QPointer<ZKPreferencesController> closed = window;
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(closed.isNull());
    EXPECT_EQ(ZKPreferencesController::current(), nullptr);

    ZKPreferencesController *again = openSettled();
    EXPECT_EQ(again->currentViewID(), ZKPreferencesController::kFeatures);
    EXPECT_EQ(selectedRow(again), ZKPreferencesController::TextEditor);
}

// Moves the activation to another window and back, and reads the same toolbar action each time.
// Activation is asynchronous, hence a wait before each check.
TEST(ZKPreferencesController, TheToolbarAnswersOnlyWhileTheWindowIsActive)
{
    ZKPreferencesController *window = openSettled();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QAction *features = window->toolbarItem(ZKPreferencesController::kFeatures);
    ASSERT_NE(features, nullptr);
    EXPECT_TRUE(features->isEnabled());
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_FALSE(features->isEnabled());
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_TRUE(features->isEnabled());
}

namespace {
// A sub-pane that takes Ctrl+K for itself, as a shortcut editor would.
class CapturingView : public QWidget, public ZKPrefsKeyFilterClient {
public:
    CapturingView()
    {
        // The field is a child, so a key sent to it reaches the sub-pane only if the window offers
        // it there before the field handles it.
        field = new QLineEdit(this);
        setFixedSize(300, 200);
    }
    // True means the key is used up and must not reach the field; false lets it go on. The
    // modifiers are compared as a whole, so Ctrl+Shift+K is not taken.
    bool keyFilter_handleKeyEvent(QKeyEvent *event) override
    {
        if (event->key() != Qt::Key_K || event->modifiers() != Qt::ControlModifier)
            return false;
        ++captured;
        return true;
    }
    QLineEdit *field;
    int captured = 0;
};
} // namespace

TEST(ZKPreferencesController, OffersKeysToASubPaneThatCapturesThem)
{
    CapturingView *view = nullptr;
    // The factory runs only when the window needs the sub-pane, so view stays null until then. The
    // Keyboard row is stored before opening for that reason, and the assertion below catches a
    // sub-pane that was never made.
    ZKPreferencesController::setFeatureFactory(ZKPreferencesController::Keyboard, [&view] { return view = new CapturingView; });
    ZKUserDefaults::standardUserDefaults().setInteger(ZKPreferencesController::defaultsKey_selectedIndex(), ZKPreferencesController::Keyboard);
    ZKPreferencesController *window = openSettled();
    ASSERT_NE(view, nullptr);
    QTest::keyClick(view->field, Qt::Key_K, Qt::ControlModifier);
    // This key is offered too, but refused, so the field receives it: one key captured and the
    // text "a".
    QTest::keyClick(view->field, Qt::Key_A);
    EXPECT_EQ(view->captured, 1);
    EXPECT_EQ(view->field->text(), QStringLiteral("a"));
    // Hidden behind another row, it is offered nothing.
    window->featuresTable()->setCurrentRow(0);
    QTest::keyClick(view->field, Qt::Key_K, Qt::ControlModifier);
    // The count is still read from the same object: the sub-pane is hidden, not deleted, when its
    // row is left.
    EXPECT_EQ(view->captured, 1);
}

// The first window is moved and destroyed, and the second must open at the same corner. Only the
// position is compared, not the size.
TEST(ZKPreferencesController, TheFrameIsKeptUnderTheClassName)
{
    ZKPreferencesController *window = openSettled();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->move(140, 160);
    QCoreApplication::processEvents();
    // Read before the close, while the window still exists, and as the place it really took.
    const QPoint at = window->geometry().topLeft();
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(ZKUserDefaults::standardUserDefaults().hasStoredValue(QStringLiteral("ZKPreferencesController")));
    ZKPreferencesController *again = openSettled();
    EXPECT_EQ(again->geometry().topLeft(), at);
}
