// Edit > Preferences… in the real program: the window opens on the pane it showed last, a setting
// changed there is written at once and is still there after a restart, and the window opens again
// on the pane it showed; a setting changed on the Browser pane shows in the next window at once.

#include "MenuCrawler.h"
#include "SandboxSession.h"
#include "ZKUserDefaults.h"

#include <QJsonArray>

using namespace e2e;

namespace {
const QString kSettings = QStringLiteral(".config/Ombrix/com.velnor.Ombrix.plist");
const QString kPreferencesClass = QStringLiteral("ZKPreferencesController");
} // namespace

class PreferencesWindow : public SandboxSession {
protected:
    // The preferences window of State's list, or an empty object.
    QJsonObject preferencesWindow()
    {
        for (const QJsonValue &w : state().value(QStringLiteral("windows")).toArray())
            if (w.toObject().value(QStringLiteral("class")).toString() == kPreferencesClass)
                return w.toObject();
        return {};
    }
    ::testing::AssertionResult waitForPreferences(const QString &title)
    {
        QJsonObject window;
        if (waitFor([&] {
                window = preferencesWindow();
                return !s.running() || window.value(QStringLiteral("title")).toString() == title;
            }) && s.running())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "preferences window: " << QJsonDocument(window).toJson().toStdString() << s.report();
    }
    QString focusedWidgetClass()
    {
        return state().value(QStringLiteral("focus")).toObject().value(QStringLiteral("widget")).toString();
    }
    // The value stored under `key` in the settings file, invalid while none is.
    QVariant stored(const QString &key)
    {
        if (!s.exists(kSettings))
            return {};
        ZKUserDefaults file(s.path(kSettings));
        return file.hasStoredValue(key) ? file.objectForKey(key) : QVariant();
    }
    // The window opens on the pane it showed last: this one, before the program starts.
    ::testing::AssertionResult shownLast(const QString &pane)
    {
        ZKUserDefaults file(s.path(kSettings));
        file.setObject(QStringLiteral("ZKPreferencesController-viewID"), pane);
        if (!file.synchronize())
            return ::testing::AssertionFailure() << "the settings file was not written";
        return ::testing::AssertionSuccess();
    }
    // Tab until the focus is on a widget of that class, at most `tabs` times.
    ::testing::AssertionResult tabTo(const QString &widgetClass, int tabs = 4)
    {
        if (!waitFor([&] { return !focusedWidgetClass().isEmpty(); }))
            return ::testing::AssertionFailure() << "no focus" << s.report();
        for (int tab = 0; tab < tabs && focusedWidgetClass() != widgetClass; ++tab) {
            const QString before = focusedWidgetClass();
            if (!s.key(QStringLiteral("Tab")) || !waitFor([&] { return focusedWidgetClass() != before; }))
                return ::testing::AssertionFailure() << "Tab left the focus on " << before.toStdString() << s.report();
        }
        if (focusedWidgetClass() != widgetClass)
            return ::testing::AssertionFailure() << "the focus is on " << focusedWidgetClass().toStdString() << s.report();
        return ::testing::AssertionSuccess();
    }
};

TEST_F(PreferencesWindow, OpensFromTheMenuAndKeepsWhatIsChangedThere)
{
    ASSERT_TRUE(shownLast(QStringLiteral("Features")));
    ASSERT_TRUE(launchOnSandbox());
    // Edit > Preferences… by its shortcut.
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+comma")));
    ASSERT_TRUE(waitForPreferences(QStringLiteral("Features")));
    const QString window = preferencesWindow().value(QStringLiteral("id")).toString();
    ASSERT_TRUE(waitFor([&] { return preferencesWindow().value(QStringLiteral("active")).toBool(); })) << s.report();

    // From the table of sub-panes through the format pop-up to the first check box ("put the
    // archive beside the compressed items", on by default), which a space turns off.
    ASSERT_TRUE(waitFor([&] { return !focusedWidgetClass().isEmpty(); })) << s.report();
    for (int tab = 0; tab < 4 && focusedWidgetClass() != QLatin1String("QCheckBox"); ++tab) {
        const QString before = focusedWidgetClass();
        ASSERT_TRUE(s.key(QStringLiteral("Tab")));
        ASSERT_TRUE(waitFor([&] { return focusedWidgetClass() != before; })) << s.report();
    }
    ASSERT_EQ(focusedWidgetClass(), QStringLiteral("QCheckBox")) << s.report();
    ASSERT_TRUE(s.key(QStringLiteral("space")));
    const QString key = QStringLiteral("kCompressInSameDirectory");
    EXPECT_TRUE(waitFor([&] { return stored(key).isValid(); })) << s.report();
    EXPECT_EQ(stored(key), QVariant(false));
    EXPECT_EQ(stored(QStringLiteral("ZKPreferencesController-viewID")), QVariant(QStringLiteral("Features")));

    // Closed, it opens again from the menu's item.
    const QDBusMessage closed = s.call(kAppPath, kTestInterface, QStringLiteral("CloseWindow"), {window.toULongLong()});
    ASSERT_TRUE(closed.arguments().value(0).toBool()) << s.report();
    ASSERT_TRUE(waitFor([&] { return preferencesWindow().isEmpty(); })) << s.report();
    const QDBusMessage shown = s.call(kAppPath, kTestInterface, QStringLiteral("Perform"), {QStringLiteral("showPreferencesPanel:"), 0});
    ASSERT_TRUE(shown.arguments().value(0).toBool()) << "Edit > Preferences… was refused; " << s.report();
    ASSERT_TRUE(waitForPreferences(QStringLiteral("Features")));

    // After a restart the change holds.
    s.stop();
    ASSERT_TRUE(s.launch({sandbox}));
    ASSERT_TRUE(s.waitForTarget(sandbox));
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+comma")));
    ASSERT_TRUE(waitForPreferences(QStringLiteral("Features")));
    EXPECT_EQ(stored(key), QVariant(false));
    EXPECT_TRUE(s.alive());
}

// Keyboard: View > as Icons gets Ctrl+Alt+K of its own in the outline of the menus; the key shows
// the icons at once, and again after a restart.
TEST_F(PreferencesWindow, AShortcutOfOnesOwnWorksAtOnceAndAfterARestart)
{
    ASSERT_TRUE(shownLast(QStringLiteral("Features")));
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+comma")));
    ASSERT_TRUE(waitForPreferences(QStringLiteral("Features")));
    ASSERT_TRUE(waitFor([&] { return focusedWidgetClass() == QLatin1String("QListWidget"); })) << s.report();
    // The Keyboard row follows Compression and Network; then into the outline.
    ASSERT_TRUE(s.key(QStringLiteral("Down Down")));
    ASSERT_TRUE(s.key(QStringLiteral("Tab")));
    ASSERT_TRUE(waitFor([&] { return focusedWidgetClass() == QLatin1String("QTreeWidget"); })) << s.report();
    // File, Edit, View: open View, its first command is as Icons.
    ASSERT_TRUE(s.key(QStringLiteral("Home")));
    ASSERT_TRUE(s.key(QStringLiteral("Down Down Right Down")));
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+alt+k")));
    ASSERT_TRUE(waitFor([&] { return stored(QStringLiteral("ZKMenuKeys")).isValid(); })) << s.report();
    EXPECT_EQ(stored(QStringLiteral("ZKMenuKeys")).toMap().value(QStringLiteral("View > as Icons")),
              QVariant(QVariantList{QStringLiteral("k"), qint64(0x180000)}));

    const QString window = preferencesWindow().value(QStringLiteral("id")).toString();
    ASSERT_TRUE(s.call(kAppPath, kTestInterface, QStringLiteral("CloseWindow"), {window.toULongLong()}).arguments().value(0).toBool());
    ASSERT_TRUE(waitFor([&] { return preferencesWindow().isEmpty(); })) << s.report();
    ASSERT_EQ(s.currentView(), QStringLiteral("list view"));
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+alt+k")));
    EXPECT_TRUE(waitFor([&] { return s.currentView() == QLatin1String("icon view"); })) << s.report();

    s.stop();
    ASSERT_TRUE(s.launch({sandbox}));
    ASSERT_TRUE(s.waitForTarget(sandbox));
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+2")));
    ASSERT_TRUE(waitFor([&] { return s.currentView() == QLatin1String("list view"); })) << s.report();
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+alt+k")));
    EXPECT_TRUE(waitFor([&] { return s.currentView() == QLatin1String("icon view"); })) << s.report();
    EXPECT_TRUE(s.alive());
}

// A file's contextual menu: Edit Contextual Menu… opens the preferences on the Contextual Menu
// page; a command deleted there is gone from the next contextual menu.
TEST_F(PreferencesWindow, EditContextualMenuOpensItsPage)
{
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(s.setSelection({text}));
    MenuCrawler c(s, QStringLiteral("preferences"));
    const auto openContextualMenu = [&] {
        QRect selection;
        waitFor([&] {
            selection = MenuCrawler::rect(c.state().value(QStringLiteral("browser")).toObject().value(QStringLiteral("selectionRect")));
            return !selection.isEmpty();
        });
        if (selection.isEmpty() || !c.click(selection.center(), 3))
            return QJsonObject();
        return c.waitForActiveMenu();
    };
    QJsonObject menu = openContextualMenu();
    ASSERT_FALSE(menu.isEmpty()) << s.report();
    const QJsonObject edit = menuItemTitled(menu, QStringLiteral("Edit Contextual Menu…"));
    ASSERT_TRUE(edit.value(QStringLiteral("enabled")).toBool()) << s.report();
    ASSERT_FALSE(menuItemTitled(menu, QStringLiteral("Open")).isEmpty());
    ASSERT_TRUE(c.click(MenuCrawler::centre(edit.value(QStringLiteral("rect")))));
    ASSERT_TRUE(waitForPreferences(QStringLiteral("Features")));
    EXPECT_TRUE(waitFor([&] { return stored(QStringLiteral("ZKPreferencesController-selectedIndex")) == QVariant(6); })) << s.report();

    // The edited list has the focus path: table of pages, pop-up, list. Its first row (Open)
    // selected and deleted.
    ASSERT_TRUE(waitFor([&] { return preferencesWindow().value(QStringLiteral("active")).toBool(); })) << s.report();
    for (int tab = 0; tab < 4 && focusedWidgetClass() != QLatin1String("ZKContextMenuTable"); ++tab) {
        const QString before = focusedWidgetClass();
        ASSERT_TRUE(s.key(QStringLiteral("Tab")));
        ASSERT_TRUE(waitFor([&] { return focusedWidgetClass() != before; })) << s.report();
    }
    ASSERT_EQ(focusedWidgetClass(), QStringLiteral("ZKContextMenuTable")) << s.report();
    ASSERT_TRUE(s.key(QStringLiteral("Home space Delete")));
    ASSERT_TRUE(waitFor([&] { return stored(QStringLiteral("ZKContextualMenuItems")).isValid(); })) << s.report();
    EXPECT_NE(stored(QStringLiteral("ZKContextualMenuItems")).toList().value(0).toMap().value(QStringLiteral("id")), QVariant(QStringLiteral("open")));

    const QString window = preferencesWindow().value(QStringLiteral("id")).toString();
    ASSERT_TRUE(s.call(kAppPath, kTestInterface, QStringLiteral("CloseWindow"), {window.toULongLong()}).arguments().value(0).toBool());
    ASSERT_TRUE(waitFor([&] { return preferencesWindow().isEmpty(); })) << s.report();
    menu = openContextualMenu();
    ASSERT_FALSE(menu.isEmpty()) << s.report();
    EXPECT_TRUE(menuItemTitled(menu, QStringLiteral("Open")).isEmpty());
    EXPECT_FALSE(menuItemTitled(menu, QStringLiteral("Edit Contextual Menu…")).isEmpty());
    EXPECT_TRUE(s.alive());
}

// A shortcut of one's own kept in the settings file: File > Copy Path > UNIX on Ctrl+Alt+U copies
// the selected file's path, launch after launch.
TEST_F(PreferencesWindow, AKeptShortcutOnCopyPathCopiesARealPath)
{
    {
        ZKUserDefaults file(s.path(kSettings));
        file.setObject(QStringLiteral("ZKMenuKeys"),
                       QVariantMap{{QStringLiteral("File > Copy Path > UNIX"), QVariantList{QStringLiteral("u"), qint64(0x180000)}}});
        ASSERT_TRUE(file.synchronize());
    }
    const auto copiedText = [&] {
        QByteArray out;
        if (s.run({QStringLiteral("/usr/bin/python3"), clipboardClient(), QStringLiteral("text")}, &out) != 0)
            return QString();
        return QString::fromUtf8(out).trimmed();
    };
    for (int launch = 0; launch < 2; ++launch) {
        SCOPED_TRACE(launch);
        ASSERT_TRUE(launchOnSandbox());
        ASSERT_TRUE(s.setSelection({text}));
        ASSERT_TRUE(waitFor([&] { return s.selection() == QStringList{text}; })) << s.report();
        ASSERT_TRUE(s.key(QStringLiteral("ctrl+alt+u")));
        EXPECT_TRUE(waitFor([&] { return copiedText() == text; })) << copiedText().toStdString() << s.report();
        s.stop();
    }
    EXPECT_EQ(stored(QStringLiteral("ZKMenuKeys")).toMap().size(), 1);
}

// A fresh home opens the window on General. On the Browser pane the style of new windows goes to
// Icons: the window opened next shows icons, and the change is in the settings file at once.
TEST_F(PreferencesWindow, ANewWindowTakesTheStyleChosenOnTheBrowserPane)
{
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_EQ(s.currentView(), QStringLiteral("list view"));
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+comma")));
    ASSERT_TRUE(waitForPreferences(QStringLiteral("General")));
    const QString general = preferencesWindow().value(QStringLiteral("id")).toString();
    ASSERT_TRUE(s.call(kAppPath, kTestInterface, QStringLiteral("CloseWindow"), {general.toULongLong()}).arguments().value(0).toBool());
    ASSERT_TRUE(waitFor([&] { return preferencesWindow().isEmpty(); })) << s.report();

    s.stop();
    ASSERT_TRUE(shownLast(QStringLiteral("Browser")));
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+comma")));
    ASSERT_TRUE(waitForPreferences(QStringLiteral("Browser")));
    // A restarted program brings back its browser window, which may come forward over the
    // preferences window opened this soon after the launch: brought forward as a click would.
    ASSERT_TRUE(s.activate(preferencesWindow().value(QStringLiteral("id")).toString().toULongLong()));
    ASSERT_TRUE(waitFor([&] { return preferencesWindow().value(QStringLiteral("active")).toBool(); }))
        << QJsonDocument(state()).toJson().toStdString() << s.report();
    // The starting-folder pop-up, then the style of new windows: List, Icons, Columns.
    ASSERT_TRUE(tabTo(QStringLiteral("QComboBox")));
    ASSERT_TRUE(s.key(QStringLiteral("Tab")));
    ASSERT_TRUE(waitFor([&] { return focusedWidgetClass() == QLatin1String("QComboBox"); })) << s.report();
    ASSERT_TRUE(s.key(QStringLiteral("Down")));
    ASSERT_TRUE(waitFor([&] { return stored(QStringLiteral("kZKNewWindowsViewType")).isValid(); })) << s.report();
    EXPECT_EQ(stored(QStringLiteral("kZKNewWindowsViewType")).toLongLong(), 2);

    const QString window = preferencesWindow().value(QStringLiteral("id")).toString();
    ASSERT_TRUE(s.call(kAppPath, kTestInterface, QStringLiteral("CloseWindow"), {window.toULongLong()}).arguments().value(0).toBool());
    ASSERT_TRUE(waitFor([&] { return preferencesWindow().isEmpty(); })) << s.report();
    const int before = int(s.browserWindows().size());
    ASSERT_TRUE(s.call(kAppPath, kTestInterface, QStringLiteral("Perform"), {QStringLiteral("newFileWindowAction:"), 0})
                    .arguments().value(0).toBool()) << s.report();
    ASSERT_TRUE(waitFor([&] { return int(s.browserWindows().size()) == before + 1; })) << s.report();
    EXPECT_TRUE(waitFor([&] { return s.currentView() == QLatin1String("icon view"); })) << s.report();
    EXPECT_TRUE(s.alive());
}
