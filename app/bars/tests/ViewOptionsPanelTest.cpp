// The View Options panel over browsers in windows: its target as windows become active, the pages
// and the mode switch per view style, the directory attributes written when the switch flips, the
// controls writing into the models, the background sheet following the target, the drawn switch
// and grid images, the page-fit resize, and the one-instance window controller.

#include "TestBrowserController.h"
#include "TestDir.h"
#include "ZKBrowserViewOptionsInspector.h"
#include "ZKBrowserViewOptionsToggleButton.h"
#include "ZKDirectoryAttributesStore.h"
#include "ZKRetainUntilDoneMgr.h"
#include "ZKSetBackgroundWindowController.h"
#include "ZKStandardImages.h"
#include "ZKUserDefaults.h"
#include "ZKUserWindow.h"
#include "ZKViewOptionsMgr.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Inspector = ZKBrowserViewOptionsInspector;

// A shown window whose document offers one browser of a view style, listing a folder.
struct BrowserWindow {
    QWidget window;
    TestWindowDocument doc;
    TestBrowserController *vc;
    Browser browser;

    BrowserWindow(int style, const QString &folder, quint16 browserID = 1) : browser(browserID)
    {
        auto controller = std::make_unique<TestBrowserController>(browserID, style);
        vc = controller.get();
        vc->containingView()->setParent(&window);
        browser.setBrowserView(std::move(controller));
        doc.current = &browser;
        doc.browsers = {&browser};
        ZKResponderChain::setWindowDocument(&window, &doc);
        show(folder);
        window.resize(200, 100);
        window.show();
    }
    ~BrowserWindow() { ZKResponderChain::setWindowDocument(&window, nullptr); }

    void show(const QString &folder)
    {
        vc->setNewRequestAndViewOptions(requestFor(folder), nullptr);
        EXPECT_TRUE(waitUntil([&] { return vc->pendingViewOptionsModel() == nullptr && vc->serverRequest(); }));
    }
    void activate()
    {
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    QString folderKey() const { return vc->serverRequest()->directory()->dictionaryKey(); }
};

Inspector &panel() { return *ZKWindowController::start<Inspector>(); }

// The panel shows `model` (waiting for the refresh that follows an activation).
bool shows(const Inspector::ModelPtr &model)
{
    return waitUntil([&] { return panel().currentOptions() == model; });
}

} // namespace

TEST(ViewOptionsPanel, FollowsTheActiveWindowAndGivesEachStyleItsPage)
{
    TestDir t;
    t.file("a/x");
    struct Case {
        int style;
        Inspector::Page page;
        bool switchEnabled;
    };
    const Case cases[] = {
        {ZKBrowserViewStyleList, Inspector::ListPage, true},
        {ZKBrowserViewStyleIcon, Inspector::IconPage, true},
        {ZKBrowserViewStyleColumn, Inspector::ColumnPage, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.style);
        BrowserWindow w(c.style, t.abs("a"));
        w.activate();
        const auto model = w.vc->viewOptionsModel();
        ASSERT_TRUE(shows(model));
        for (Inspector::Page page : {Inspector::ListPage, Inspector::IconPage, Inspector::ColumnPage})
            EXPECT_EQ(panel().modelForPage(page), page == c.page ? model : nullptr) << page;
        EXPECT_EQ(panel().enableUseDefaultOptions(), c.switchEnabled);
        EXPECT_EQ(panel().windowButton()->isEnabled(), c.switchEnabled);
        EXPECT_TRUE(panel().useDefaultOptions());
        EXPECT_EQ(panel().tabView()->currentWidget()->isEnabled(), true);
        // The page's controls are enabled, the other style pages' are not.
        EXPECT_EQ(panel().controlForKey(Inspector::ListPage, QStringLiteral("useRelativeDates"))->isEnabled(),
                  c.page == Inspector::ListPage);
        EXPECT_EQ(panel().controlForKey(Inspector::ColumnPage, QStringLiteral("showColumnHeaders"))->isEnabled(),
                  c.page == Inspector::ColumnPage);
    }

    // Two windows: the one that becomes active is the target; with no window answering, the
    // panel keeps what it shows.
    BrowserWindow list(ZKBrowserViewStyleList, t.abs("a"));
    BrowserWindow icons(ZKBrowserViewStyleIcon, t.abs("a"), 2);
    icons.activate();
    ASSERT_TRUE(shows(icons.vc->viewOptionsModel()));
    list.activate();
    ASSERT_TRUE(shows(list.vc->viewOptionsModel()));
    ZKResponderChain::setWindowDocument(&list.window, nullptr);
    ZKResponderChain::setWindowDocument(&icons.window, nullptr);
    panel().updateCurrentOptions();
    EXPECT_EQ(panel().currentOptions(), list.vc->viewOptionsModel());
    panel().setUseDefaultOptions(false);   // writes nothing without a target
    EXPECT_EQ(ZKDirectoryAttributesStore::sharedInstance().directoryAttributesForDirectoryID(list.folderKey(), 1, false), nullptr);
    panel().setUseDefaultOptions(true);
    ZKResponderChain::setWindowDocument(&list.window, &list.doc);
    ZKResponderChain::setWindowDocument(&icons.window, &icons.doc);
}

TEST(ViewOptionsPanel, TheSwitchWritesTheFolderAttributesAndTheBrowserTakesTheChosenOptions)
{
    TestDir t;
    t.file("own/x");
    t.file("plain/y");
    ZKDirectoryAttributesStore &store = ZKDirectoryAttributesStore::sharedInstance();
    ZKViewOptionsMgr &mgr = ZKViewOptionsMgr::sharedInstance();
    BrowserWindow w(ZKBrowserViewStyleList, t.abs("own"));
    w.activate();
    ASSERT_TRUE(shows(mgr.listOptions()));
    const QString key = w.folderKey();

    // The person flips the switch: the folder gets its own options.
    panel().windowButton()->click();
    EXPECT_FALSE(panel().useDefaultOptions());
    EXPECT_EQ(store.viewStyle(key, 1), ZKBrowserViewStyleList);
    EXPECT_FALSE(store.useDefaultViewOptions(key, 1));
    EXPECT_FALSE(mgr.isDefaultViewOption(w.vc->viewOptionsModel().get()));
    EXPECT_TRUE(panel().windowButton()->isChecked());
    // What the panel now edits is the folder's own options, not the style's defaults.
    auto *relative = qobject_cast<QCheckBox *>(panel().controlForKey(Inspector::ListPage, QStringLiteral("useRelativeDates")));
    const bool before = mgr.listOptions()->useRelativeDates();
    relative->click();
    EXPECT_EQ(w.vc->viewOptionsModel()->valueForKey(QStringLiteral("useRelativeDates")).toBool(), !before);
    EXPECT_EQ(mgr.listOptions()->useRelativeDates(), before);

    // Another folder (state event 0) refreshes the switch from that folder's attributes; other
    // events do not refresh.
    w.show(t.abs("plain"));
    auto post = [&](int event) {
        ZKNotificationCenter::defaultCenter().post(kZKBrowserStateChangedNotification, &w.window, {{QStringLiteral("event"), event}});
    };
    QCoreApplication::processEvents();
    ASSERT_TRUE(panel().useDefaultOptions());
    store.setUseDefaultViewOptions(false, w.folderKey(), 1);   // behind the panel's back
    post(1);
    post(3);
    EXPECT_TRUE(panel().useDefaultOptions());
    post(0);
    EXPECT_FALSE(panel().useDefaultOptions());
    store.setUseDefaultViewOptions(true, w.folderKey(), 1);

    // Back on the first folder, flipping back returns the browser to the style's defaults.
    w.show(t.abs("own"));
    post(0);
    ASSERT_FALSE(panel().useDefaultOptions());
    panel().windowButton()->click();
    EXPECT_TRUE(store.useDefaultViewOptions(key, 1));
    EXPECT_EQ(w.vc->viewOptionsModel(), mgr.listOptions());
    EXPECT_EQ(panel().currentOptions(), mgr.listOptions());

    // A column browser: the switch is disabled and nothing is written for its folder.
    TestDir c;
    c.file("cols/z");
    BrowserWindow cols(ZKBrowserViewStyleColumn, c.abs("cols"));
    cols.activate();
    ASSERT_TRUE(shows(mgr.columnOptions()));
    EXPECT_FALSE(panel().windowButton()->isEnabled());
    EXPECT_TRUE(panel().useDefaultOptions());
    EXPECT_EQ(store.directoryAttributesForDirectoryID(cols.folderKey(), 1, false), nullptr);
}

TEST(ViewOptionsPanel, ControlsWriteIntoTheModelAndFollowIt)
{
    TestDir t;
    t.file("a/x");
    BrowserWindow w(ZKBrowserViewStyleList, t.abs("a"));
    w.activate();
    const auto model = w.vc->viewOptionsModel();
    ASSERT_TRUE(shows(model));

    // Arrange By and Sort By list the standard menus' fields, in their order, with the gap.
    const QVariantList arrange = panel().arrangeByMenuContents();
    ASSERT_GE(arrange.size(), 3);
    EXPECT_TRUE(arrange.at(arrange.size() - 2).toMap().isEmpty());
    EXPECT_EQ(arrange.last().toMap().value("title").toString(), QStringLiteral("Arrange by None"));
    EXPECT_EQ(arrange.last().toMap().value("arrangeOrder").toInt(), 0);
    const QVariantList sort = panel().sortByMenuContents();
    EXPECT_TRUE(std::any_of(sort.begin(), sort.end(), [](const QVariant &v) {
        return v.toMap().value("title") == QStringLiteral("Sort by Size") && v.toMap().value("sortOrder").toInt() == 4;
    }));

    auto *arrangeBox = qobject_cast<QComboBox *>(panel().controlForKey(Inspector::CurrentPage, QStringLiteral("arrangeOrder")));
    const int kind = arrangeBox->findData(27);
    ASSERT_GE(kind, 0);
    arrangeBox->setCurrentIndex(kind);
    Q_EMIT arrangeBox->activated(kind);
    EXPECT_EQ(model->arrangeOrder(), 27);

    // A change made elsewhere (the menu, another panel) shows at once.
    auto *size = qobject_cast<QSpinBox *>(panel().controlForKey(Inspector::ListPage, QStringLiteral("iconSize")));
    model->setIconSize(32);
    EXPECT_EQ(size->value(), 32);
    size->setValue(20);
    EXPECT_EQ(model->iconSize(), 20u);

    QFont chosen = model->font();
    chosen.setPointSize(chosen.pointSize() + 5);
    Inspector::setFontChooser([&](const QFont &, QWidget *) { return std::optional<QFont>(chosen); });
    panel().fontButtonAction();
    Inspector::setFontChooser({});
    EXPECT_EQ(model->font(), chosen);
    EXPECT_TRUE(panel().fontButton()->text().contains(QString::number(chosen.pointSizeF())));

    panel().restoreDefaults();
    EXPECT_EQ(model->iconSize(), 14u);
    EXPECT_EQ(size->value(), 14);

    // The desktop's page edits nothing unless the desktop is the target.
    EXPECT_FALSE(panel().controlForKey(Inspector::DesktopPage, QStringLiteral("includeHardDisks"))->isEnabled());
    // It has the two layout switches of the desktop.
    for (const char *key : {"keepIconsArranged", "snapToGrid"})
        EXPECT_TRUE(qobject_cast<QCheckBox *>(panel().controlForKey(Inspector::DesktopPage, QLatin1String(key)))) << key;
}

TEST(ViewOptionsPanel, TheBackgroundSheetFollowsTheTargetAndEndsWithItsNotification)
{
    TestDir t;
    t.file("a/x");
    BrowserWindow list(ZKBrowserViewStyleList, t.abs("a"));
    BrowserWindow icons(ZKBrowserViewStyleIcon, t.abs("a"), 2);
    list.activate();
    ASSERT_TRUE(shows(list.vc->viewOptionsModel()));
    ZKUserDefaults::standardUserDefaults().setBool(QStringLiteral("QOUseSystemColors"), false);

    panel().setColorsButtonAction();
    QPointer<ZKSetBackgroundWindowController> sheet = panel().backgroundSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(ZKRetainUntilDoneMgr::sharedInstance().isRetained(sheet.data()));
    EXPECT_EQ(sheet->viewOptions(), list.vc->viewOptionsModel());
    EXPECT_TRUE(sheet->colorKeys().contains(QStringLiteral("alternatingRowColor")));
    sheet->setColor(QStringLiteral("backgroundColor"), QColor(10, 20, 30));
    EXPECT_EQ(list.vc->viewOptionsModel()->backgroundColor(), QColor(10, 20, 30));

    // Another target: the sheet edits that model.
    icons.activate();
    ASSERT_TRUE(shows(icons.vc->viewOptionsModel()));
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->viewOptions(), icons.vc->viewOptionsModel());
    EXPECT_TRUE(sheet->colorKeys().contains(QStringLiteral("infoTextColor")));
    EXPECT_FALSE(sheet->colorKeys().contains(QStringLiteral("alternatingRowColor")));

    // Its close button: the notification names it, it ends with 1 and goes.
    const void *posted = nullptr;
    ZKObservation o = ZKNotificationCenter::defaultCenter().addObserver(kZKSetBackgroundWindowNotification, nullptr,
                                                                         [&](const ZKNotification &n) { posted = n.object; });
    const void *address = sheet.data();
    sheet->closeButtonAction();
    EXPECT_EQ(posted, address);
    if (sheet)
        EXPECT_EQ(sheet->returnCode(), 1);
    EXPECT_EQ(panel().backgroundSheet(), nullptr);
    EXPECT_FALSE(ZKRetainUntilDoneMgr::sharedInstance().isRetained(address));
    EXPECT_TRUE(waitUntil([&] { return sheet.isNull(); }));

    // System colours turned on while the sheet is open close it.
    panel().setColorsButtonAction();
    ASSERT_TRUE(panel().backgroundSheet());
    ZKUserDefaults::standardUserDefaults().setBool(QStringLiteral("QOUseSystemColors"), true);
    EXPECT_EQ(panel().backgroundSheet(), nullptr);
    ZKUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("QOUseSystemColors"));
}

TEST(ViewOptionsPanel, EndingItWhileShownWithItsSheetOpenLeavesNothingBehind)
{
    TestDir t;
    t.file("a/x");
    ZKUserDefaults::standardUserDefaults().setBool(QStringLiteral("QOUseSystemColors"), false);
    BrowserWindow w(ZKBrowserViewStyleList, t.abs("a"));
    w.activate();
    ASSERT_TRUE(shows(w.vc->viewOptionsModel()));
    panel().showWindow();
    panel().tabView()->setCurrentIndex(1);
    panel().setColorsButtonAction();
    QPointer<ZKSetBackgroundWindowController> sheet = panel().backgroundSheet();
    ASSERT_TRUE(sheet);
    QPointer<QWidget> window = panel().window();
    ZKWindowController::end<Inspector>();
    EXPECT_EQ(ZKWindowController::shared<Inspector>(), nullptr);
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(waitUntil([&] { return sheet.isNull(); }));
    // The views go on reporting; a new panel is made on the next command.
    w.vc->setViewOptionsModel(w.vc->viewOptionsModel());
    QCoreApplication::processEvents();
    ZKWindowController::toggle<Inspector>();
    ASSERT_TRUE(ZKWindowController::shared<Inspector>());
    EXPECT_TRUE(panel().isWindowShown());
    panel().close();
    ZKUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("QOUseSystemColors"));
}

TEST(ViewOptionsPanel, SwitchingPagesFitsTheWindowAndKeepsItsTopEdge)
{
    QWidget *w = panel().window();
    panel().showWindow();
    QTabWidget *tabs = panel().tabView();
    tabs->setCurrentIndex(0);   // the list page, the tallest
    QCoreApplication::processEvents();
    const QRect tall = w->geometry();
    tabs->setCurrentIndex(2);   // the columns page
    QCoreApplication::processEvents();
    const QRect small = w->geometry();
    EXPECT_LT(small.height(), tall.height());
    EXPECT_EQ(small.top(), tall.top());
    tabs->setCurrentIndex(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(w->geometry().height(), tall.height());
    panel().close();
}

TEST(ViewOptionsPanel, SwitchImagesAndToolTips)
{
    auto grey = [](const QImage &image, int x, int y) { return qGray(image.pixel(x, y)); };
    const QImage on = ZKBrowserViewOptionsToggleButton::createButtonImage(true, true);
    const QImage off = ZKBrowserViewOptionsToggleButton::createButtonImage(false, true);
    const QImage disabled = ZKBrowserViewOptionsToggleButton::createButtonImage(false, false);
    ASSERT_EQ(on.size(), QSize(18, 12));
    // The knob (dark) sits right when on, left when off; the rest is light.
    EXPECT_LT(grey(on, 12, 6), 100);
    EXPECT_GT(grey(on, 4, 6), 200);
    EXPECT_LT(grey(off, 4, 6), 100);
    EXPECT_GT(grey(off, 13, 6), 200);
    // Disabled: the off knob in a lighter gradient, the frame lighter grey.
    EXPECT_GT(grey(disabled, 4, 6), grey(off, 4, 6));
    EXPECT_GT(grey(disabled, 0, 6), grey(off, 0, 6));

    ZKBrowserViewOptionsToggleButton button;
    button.setText(QStringLiteral("Default Options"));
    button.setAlternateTitle(QStringLiteral("This Folder's Options"));
    button.resize(200, 24);
    EXPECT_EQ(button.toolTipText(), QStringLiteral("Click for \"This Folder's Options\" mode"));
    button.setChecked(true);
    EXPECT_EQ(button.toolTipText(), QStringLiteral("Click for \"Default Options\" mode"));
    button.setEnabled(false);
    EXPECT_EQ(button.toolTipText(), QStringLiteral("Disabled for the current view"));
    EXPECT_EQ(button.buttonRect().size(), QSize(18, 12));
    EXPECT_EQ(button.buttonRect().center().x(), button.rect().center().x() + 12);

    // The grid images: 1-point lines between nine cleared squares.
    const QImage dense = ZKStandardImages::imageNamed(QStringLiteral("ZKCollapsedGridImage"));
    const QImage sparse = ZKStandardImages::imageNamed(QStringLiteral("ZKExpandedGridImage"));
    struct Pixel {
        const QImage *image;
        int x, y;
        bool opaque;
    };
    for (const Pixel &p : {Pixel{&dense, 0, 0, false}, Pixel{&dense, 3, 3, true}, Pixel{&dense, 5, 5, false},
                           Pixel{&dense, 7, 5, true}, Pixel{&dense, 15, 15, true}, Pixel{&dense, 17, 17, false},
                           Pixel{&sparse, 0, 0, true}, Pixel{&sparse, 3, 3, false}, Pixel{&sparse, 6, 3, true},
                           Pixel{&sparse, 18, 18, true}, Pixel{&sparse, 15, 15, false}})
        EXPECT_EQ(qAlpha(p.image->pixel(p.x, p.y)) == 255, p.opaque) << p.x << "," << p.y;
    EXPECT_TRUE(ZKStandardImages::imageNamed(QStringLiteral("other")).isNull());
}

namespace {
struct OnePanel : ZKWindowController {
    static inline int made = 0;
    static inline int closes = 0;
    OnePanel() { ++made; }
    QWidget *makeWindow() override { return new QWidget; }
    void windowWillClose() override { ++closes; }
};
} // namespace

TEST(ViewOptionsPanel, WindowControllerKeepsOneInstanceAndHidesWhileInactive)
{
    EXPECT_EQ(ZKWindowController::shared<OnePanel>(), nullptr);
    OnePanel *first = ZKWindowController::start<OnePanel>();
    EXPECT_EQ(ZKWindowController::start<OnePanel>(), first);
    EXPECT_EQ(OnePanel::made, 1);
    EXPECT_TRUE(first->isWindowLoaded());
    EXPECT_FALSE(first->isWindowShown());

    ZKWindowController::toggle<OnePanel>();
    EXPECT_TRUE(first->isWindowShown());
    first->setHidesOnDeactivate(true);
    first->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(first->isWindowShown());
    EXPECT_EQ(OnePanel::closes, 0);   // hidden, not closed
    first->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(first->isWindowShown());

    ZKWindowController::toggle<OnePanel>();
    EXPECT_FALSE(first->isWindowShown());
    EXPECT_EQ(OnePanel::closes, 1);
    first->applicationStateChanged(Qt::ApplicationInactive);
    first->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_FALSE(first->isWindowShown());   // a closed panel stays closed

    ZKWindowController::end<OnePanel>();
    EXPECT_EQ(ZKWindowController::shared<OnePanel>(), nullptr);
    ZKWindowController::toggle<OnePanel>();
    EXPECT_EQ(OnePanel::made, 2);
    EXPECT_TRUE(ZKWindowController::shared<OnePanel>()->isWindowShown());
    ZKWindowController::end<OnePanel>();
}
