// A user's first hour in the real program: folders, tabs, panes, views, files, the clipboard with a
// GLib program, the trash, the toolbar, the menus and the windows coming back after a quit. Each
// case runs on a screen, bus and home of its own.

#include "SandboxSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

using namespace e2e;

class FirstHour : public SandboxSession {};

TEST_F(FirstHour, NewTabOpensASecondTabAndTheWindowLives)
{
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+t")));
    ASSERT_TRUE(waitFor([&] { return !s.running() || s.leftTargets().size() == 2; })) << s.report();
    ASSERT_TRUE(s.alive());
    EXPECT_EQ(s.leftTargets().size(), 2);
}

TEST_F(FirstHour, ADoubleClickOpensAFolder)
{
    ASSERT_TRUE(launchOnSandbox());
    const QPoint row = s.itemPoint(alpha);
    ASSERT_FALSE(row.isNull()) << "no click in the list selected alpha; " << s.report();
    ASSERT_TRUE(s.click(row, 1, 2));
    EXPECT_TRUE(s.waitForTarget(alpha));
    EXPECT_TRUE(s.alive());
}

TEST_F(FirstHour, ReturnRenamesInPlaceAndOpenShowsTheSelectedFolder)
{
    ASSERT_TRUE(launchOnSandbox());
    // Return edits the selected item's name in place; Return again ends the edit.
    ASSERT_TRUE(selectOnly(beta));
    ASSERT_TRUE(s.key(QStringLiteral("Return")));
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(s.type(QStringLiteral("gamma")));
    ASSERT_TRUE(s.key(QStringLiteral("Return")));
    EXPECT_TRUE(waitFor([&] { return s.exists(QStringLiteral("sandbox/gamma")); })) << s.report();
    EXPECT_FALSE(s.exists(QStringLiteral("sandbox/beta")));
    // Ctrl+O (File > Open) shows the selected folder.
    ASSERT_TRUE(selectOnly(alpha));
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+o")));
    EXPECT_TRUE(s.waitForTarget(alpha));
    EXPECT_TRUE(s.alive());
}

TEST_F(FirstHour, TabsCloseAndComeBackWithUndo)
{
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+t")));
    ASSERT_TRUE(waitFor([&] { return !s.running() || s.leftTargets().size() == 2; })) << s.report();
    // The new tab shows the default folder (home), and it is the shown one.
    EXPECT_TRUE(s.waitForTarget(s.home()));
    ASSERT_TRUE(s.alive());

    ASSERT_TRUE(s.key(QStringLiteral("ctrl+w")));
    ASSERT_TRUE(waitFor([&] { return !s.running() || s.leftTargets() == QStringList{sandbox}; })) << s.report();
    ASSERT_TRUE(s.alive());

    ASSERT_TRUE(s.key(QStringLiteral("ctrl+z")));
    ASSERT_TRUE(waitFor([&] { return !s.running() || s.leftTargets().size() == 2; })) << s.report();
    ASSERT_TRUE(s.alive());
    EXPECT_TRUE(s.leftTargets().contains(s.home()));
    EXPECT_TRUE(s.leftTargets().contains(sandbox));
}

TEST_F(FirstHour, TwoPanesCopyAndMoveToTheOtherPane)
{
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(toggleTwoPanesFromTheMenu());
    ASSERT_EQ(s.leftTargets().value(0), sandbox);
    ASSERT_EQ(s.rightTargets().value(0), s.home());
    ASSERT_TRUE(waitForPaneSlide());

    // F5 copies the focused pane's selection into the other pane's folder, F6 moves it there.
    ASSERT_EQ(s.target(), sandbox) << "the first pane keeps the focus";
    ASSERT_TRUE(selectOnly(text));
    ASSERT_TRUE(s.key(QStringLiteral("F5")));
    EXPECT_TRUE(waitFor([&] { return s.exists(QStringLiteral("a.txt")); })) << s.report();
    EXPECT_TRUE(s.exists(QStringLiteral("sandbox/a.txt")));
    EXPECT_EQ(s.read(QStringLiteral("a.txt")), QByteArray("alpha text\n"));

    ASSERT_TRUE(selectOnly(beta));
    ASSERT_TRUE(s.key(QStringLiteral("F6")));
    EXPECT_TRUE(waitFor([&] { return s.exists(QStringLiteral("beta")) && !s.exists(QStringLiteral("sandbox/beta")); }))
        << s.report();
    EXPECT_TRUE(s.alive());
}

TEST_F(FirstHour, SwapPanesExchangesThem)
{
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(toggleTwoPanesFromTheMenu());
    const QString left = s.leftTargets().value(0), right = s.rightTargets().value(0);
    // View > Swap Panes, the item after Two Panes.
    ASSERT_TRUE(waitForPaneSlide());
    ASSERT_TRUE(s.menuKeys(QStringLiteral("alt+v Down Down Down Down Down Down Down Return")));
    EXPECT_TRUE(waitFor([&] { return s.leftTargets().value(0) == right && s.rightTargets().value(0) == left; }))
        << "left " << s.leftTargets().join(QLatin1Char(',')).toStdString() << "; " << s.report();
    ASSERT_TRUE(s.alive());
}

TEST_F(FirstHour, EachViewStyleFromItsKey)
{
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_EQ(s.currentView(), QStringLiteral("list view"));
    const struct {
        const char *keys;
        const char *view;
    } styles[] = {{"ctrl+1", "icon view"}, {"ctrl+3", "column view"}, {"ctrl+2", "list view"}, {"ctrl+3", "column view"},
                  {"ctrl+1", "icon view"}};
    for (const auto &style : styles) {
        SCOPED_TRACE(style.keys);
        ASSERT_TRUE(s.key(QString::fromLatin1(style.keys)));
        EXPECT_TRUE(waitFor([&] { return !s.running() || s.currentView() == QLatin1String(style.view); }))
            << "shows " << s.currentView().toStdString();
        ASSERT_TRUE(s.alive());
        EXPECT_EQ(s.target(), sandbox);
    }
}

TEST_F(FirstHour, RenameAndNewFolderThroughTheirPanels)
{
    ASSERT_TRUE(launchOnSandbox());
    // F2: the Rename panel offers the name with the part before the extension selected.
    ASSERT_TRUE(selectOnly(text));
    ASSERT_TRUE(s.key(QStringLiteral("F2")));
    ASSERT_TRUE(waitFor([&] { return s.programWindows().size() >= 2; })) << "no Rename panel; " << s.report();
    ASSERT_TRUE(s.type(QStringLiteral("renamed")));
    ASSERT_TRUE(s.key(QStringLiteral("Return")));
    EXPECT_TRUE(waitFor([&] { return s.exists(QStringLiteral("sandbox/renamed.txt")); })) << s.report();
    EXPECT_FALSE(s.exists(QStringLiteral("sandbox/a.txt")));
    EXPECT_EQ(s.read(QStringLiteral("sandbox/renamed.txt")), QByteArray("alpha text\n"));
    ASSERT_TRUE(waitFor([&] { return s.programWindows().size() == 1; }));

    // Ctrl+Shift+N: the New Folder panel offers "untitled folder", selected.
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+shift+n")));
    ASSERT_TRUE(waitFor([&] { return s.programWindows().size() >= 2; })) << "no New Folder panel; " << s.report();
    ASSERT_TRUE(s.type(QStringLiteral("made")));
    ASSERT_TRUE(s.key(QStringLiteral("Return")));
    EXPECT_TRUE(waitFor([&] { return QFileInfo(s.path(QStringLiteral("sandbox/made"))).isDir(); })) << s.report();
    EXPECT_TRUE(s.alive());
}

TEST_F(FirstHour, CopyAndPasteWithinOmbrix)
{
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(selectOnly(text));
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+c")));
    // Into beta, shown in the same window.
    const QPoint row = s.itemPoint(beta);
    ASSERT_FALSE(row.isNull()) << s.report();
    ASSERT_TRUE(s.click(row, 1, 2));
    ASSERT_TRUE(s.waitForTarget(beta));
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+v")));
    EXPECT_TRUE(waitFor([&] { return s.exists(QStringLiteral("sandbox/beta/a.txt")); })) << s.report();
    EXPECT_EQ(s.read(QStringLiteral("sandbox/beta/a.txt")), QByteArray("alpha text\n"));
    EXPECT_TRUE(s.exists(QStringLiteral("sandbox/a.txt")));

    // Cut and paste moves.
    ASSERT_TRUE(s.setSelection({s.path(QStringLiteral("sandbox/beta/a.txt"))}));
    ASSERT_TRUE(waitFor([&] { return s.selection().size() == 1; }));
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+x")));
    ASSERT_TRUE(showFolder(alpha));
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+v")));
    EXPECT_TRUE(waitFor([&] { return s.exists(QStringLiteral("sandbox/alpha/a.txt")) && !s.exists(QStringLiteral("sandbox/beta/a.txt")); }))
        << s.report();
    EXPECT_TRUE(s.alive());
}

TEST_F(FirstHour, CopyAndPasteWithAGLibProgram)
{
    if (s.run({QStringLiteral("/usr/bin/python3"), QStringLiteral("-c"),
               QStringLiteral("import gi; gi.require_version('Gtk', '3.0'); from gi.repository import Gtk")}) != 0)
        GTEST_SKIP() << "no GTK for Python (python3-gi, gir1.2-gtk-3.0)";
    ASSERT_TRUE(launchOnSandbox());
    // Ombrix copies: the GTK program reads the files in GNOME's form.
    ASSERT_TRUE(s.setSelection({text, alpha}));
    ASSERT_TRUE(waitFor([&] { return s.selection().size() == 2; }));
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+c")));
    QByteArray out;
    ASSERT_EQ(s.run({QStringLiteral("/usr/bin/python3"), clipboardClient(), QStringLiteral("get")}, &out), 0)
        << "the GTK program found no copied files; " << s.report();
    QStringList lines = QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.takeFirst(), QStringLiteral("copy"));
    lines.sort();
    EXPECT_EQ(lines, (QStringList{uri(text), uri(alpha)}));

    // The GTK program cuts; pasting in Ombrix moves.
    const QString moved = s.file(QStringLiteral("elsewhere/moved.txt"), "moved\n");
    ASSERT_TRUE(gtkProgramTakesTheClipboard(QStringLiteral("cut"), moved));
    ASSERT_TRUE(showFolder(beta));
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+v")));
    EXPECT_TRUE(waitFor([&] { return s.exists(QStringLiteral("sandbox/beta/moved.txt")) && !QFile::exists(moved); })) << s.report();
    EXPECT_TRUE(s.alive());
}

TEST_F(FirstHour, TrashAndPutBack)
{
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(selectOnly(text));
    ASSERT_TRUE(s.key(QStringLiteral("Delete")));
    const QString trashed = QStringLiteral(".local/share/Trash/files/a.txt");
    ASSERT_TRUE(waitFor([&] { return !s.exists(QStringLiteral("sandbox/a.txt")) && s.exists(trashed); })) << s.report();
    EXPECT_TRUE(s.exists(QStringLiteral(".local/share/Trash/info/a.txt.trashinfo")));

    // In the trash, Put Back in the item's contextual menu (its fourth item) returns it.
    ASSERT_TRUE(showFolder(s.path(QStringLiteral(".local/share/Trash/files"))));
    const QPoint row = s.itemPoint(s.path(trashed));
    ASSERT_FALSE(row.isNull()) << s.report();
    ASSERT_TRUE(s.click(row, 3));
    ASSERT_TRUE(waitFor([&] { return s.programWindows().size() >= 2; })) << "no contextual menu; " << s.report();
    ASSERT_TRUE(s.key(QStringLiteral("Down Down Down Down Return")));
    EXPECT_TRUE(waitFor([&] { return s.exists(QStringLiteral("sandbox/a.txt")) && !s.exists(trashed); })) << s.report();
    EXPECT_EQ(s.read(QStringLiteral("sandbox/a.txt")), QByteArray("alpha text\n"));
    EXPECT_FALSE(s.exists(QStringLiteral(".local/share/Trash/info/a.txt.trashinfo")));
    EXPECT_TRUE(s.alive());
}

TEST_F(FirstHour, ToolbarItemsAddedAndRemovedOverTheBusWork)
{
    ASSERT_TRUE(launchOnSandbox());
    QDBusMessage added = s.scriptingCall(QStringLiteral("AddCustomToolbarItem"), {QVariant::fromValue(QDBusVariant(beta)), 0});
    ASSERT_EQ(added.type(), QDBusMessage::ReplyMessage) << added.errorMessage().toStdString();
    ASSERT_EQ(added.arguments().value(0).toInt(), 0);
    // The new first item opens its folder.
    ASSERT_TRUE(s.click(toolbarPoint(kFirstItem)));
    EXPECT_TRUE(s.waitForTarget(beta));
    // Without it the Back button is first again, and still there: it goes back.
    QDBusMessage removed = s.scriptingCall(QStringLiteral("RemoveCustomToolbarItem"), {QStringLiteral("beta")});
    ASSERT_EQ(removed.type(), QDBusMessage::ReplyMessage) << removed.errorMessage().toStdString();
    EXPECT_EQ(removed.arguments().value(0).toInt(), 0);
    ASSERT_TRUE(s.click(toolbarPoint(kFirstItem)));
    EXPECT_TRUE(s.waitForTarget(sandbox));
    EXPECT_TRUE(s.alive());
}

TEST_F(FirstHour, TheToolbarComesBackWholeFromTextOnly)
{
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(showFolder(beta));
    // The toolbar's menu lists Icon Only, then Text Only: text only, then icons again. A right
    // click right after a menu closed may be taken by the closing menu: it is tried again.
    for (const char *choice : {"Down Down Return", "Down Return"}) {
        const qsizetype windows = s.programWindows().size();
        ASSERT_TRUE(waitFor([&] {
            return s.click(toolbarPoint(kToolbarBlank), 3)
                   && waitFor([&] { return s.programWindows().size() > windows; }, 1s);
        })) << "no toolbar menu; " << s.report();
        ASSERT_TRUE(s.key(QString::fromLatin1(choice)));
        ASSERT_TRUE(waitFor([&] { return s.programWindows().size() == windows; })) << "the menu stays; " << s.report();
    }
    // The Back button is in its place again: it goes back.
    ASSERT_TRUE(s.click(toolbarPoint(kFirstItem)));
    EXPECT_TRUE(s.waitForTarget(sandbox)) << s.report();
    EXPECT_TRUE(s.alive());
}

TEST_F(FirstHour, MenusOpenedFromTheKeyboardAct)
{
    ASSERT_TRUE(launchOnSandbox());
    const struct {
        const char *keys;
        const char *view;
    } steps[] = {
        {"alt+v Return", "icon view"},                 // View > as Icons, the first item
        {"alt+v Down Return", "list view"},            // View > as List
        {"alt+v Down Down Return", "column view"},     // View > as Columns
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.keys);
        ASSERT_TRUE(s.menuKeys(QString::fromLatin1(step.keys)));
        EXPECT_TRUE(waitFor([&] { return !s.running() || s.currentView() == QLatin1String(step.view); }))
            << "shows " << s.currentView().toStdString() << "; " << s.report();
        ASSERT_TRUE(s.alive());
    }
}

TEST_F(FirstHour, MenusWalkedWithTheArrowKeysAct)
{
    ASSERT_TRUE(launchOnSandbox());
    const struct {
        const char *keys;
        const char *view;
    } steps[] = {
        {"alt+e Right Return", "icon view"},                 // from Edit to View, then as Icons
        {"alt+v Escape alt+v Down Return", "list view"},     // a menu left with Escape, then as List
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.keys);
        ASSERT_TRUE(s.menuKeys(QString::fromLatin1(step.keys)));
        EXPECT_TRUE(waitFor([&] { return !s.running() || s.currentView() == QLatin1String(step.view); }))
            << "shows " << s.currentView().toStdString() << "; " << s.report();
        ASSERT_TRUE(s.alive());
        s.key(QStringLiteral("Escape"));
    }
}

// File > New Folder from the keyboard: the File menu's third item (after the New Window and New
// Tab submenus), then a name in the New Folder panel.
class KeyboardNewFolder : public FirstHour {
protected:
    void makeFolderThroughTheMenu(const QString &keys, const QString &name)
    {
        const int windows = s.programWindows().size();
        ASSERT_TRUE(s.menuKeys(keys));
        ASSERT_TRUE(waitFor([&] { return !s.running() || s.programWindows().size() > windows; }))
            << "no New Folder panel; " << s.report();
        ASSERT_TRUE(s.type(name));
        ASSERT_TRUE(s.key(QStringLiteral("Return")));
        EXPECT_TRUE(waitFor([&] { return QFileInfo(s.path(QStringLiteral("sandbox/") + name)).isDir(); })) << s.report();
        EXPECT_TRUE(s.alive());
    }
};

TEST_F(KeyboardNewFolder, FromAltF)
{
    ASSERT_TRUE(launchOnSandbox());
    makeFolderThroughTheMenu(QStringLiteral("alt+f Down Down Return"), QStringLiteral("from alt f"));
}

TEST_F(KeyboardNewFolder, FromTheEditMenuWithLeft)
{
    ASSERT_TRUE(launchOnSandbox());
    makeFolderThroughTheMenu(QStringLiteral("alt+e Left Down Down Return"), QStringLiteral("from the left"));
}

TEST_F(FirstHour, CtrlShiftHGoesHomeInTheSameWindow)
{
    ASSERT_TRUE(launchOnSandbox());
    // The Home menu's key works without that menu ever having been opened, and Ctrl in it is no
    // Ctrl-click asking for a new window.
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+shift+h")));
    EXPECT_TRUE(s.waitForTarget(s.home())) << s.report();
    EXPECT_EQ(s.browserWindows().size(), 1);
    EXPECT_TRUE(s.alive());
}

TEST_F(FirstHour, CtrlWInAOneTabPaneWhileTheOtherPaneHasSeveral)
{
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(toggleTwoPanesFromTheMenu());
    ASSERT_TRUE(waitForPaneSlide());
    // Tab moves the focus to the right pane, which gets two more tabs; a click in the left pane's
    // empty rows moves it back.
    ASSERT_TRUE(s.key(QStringLiteral("Tab")));
    ASSERT_TRUE(waitFor([&] { return s.target() == s.rightTargets().value(0); })) << s.report();
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+t")));
    ASSERT_TRUE(waitFor([&] { return !s.running() || s.rightTargets().size() == 2; })) << s.report();
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+t")));
    ASSERT_TRUE(waitFor([&] { return !s.running() || s.rightTargets().size() == 3; })) << s.report();
    const QRect b = s.bounds();
    ASSERT_TRUE(s.click(QPoint(b.x() + kPaneLeft + 100, b.y() + b.height() / 2)));
    ASSERT_TRUE(waitFor([&] { return s.target() == sandbox; })) << s.report();
    ASSERT_EQ(s.leftTargets(), QStringList{sandbox});
    // The focused pane has one tab: Ctrl+W closes the window, which asks first (it has four tabs).
    const int windows = s.programWindows().size();
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+w")));
    ASSERT_TRUE(waitFor([&] { return !s.running() || s.programWindows().size() > windows; })) << "no question; " << s.report();
    ASSERT_TRUE(s.key(QStringLiteral("Return")));
    EXPECT_TRUE(waitFor([&] { return !s.running() || s.browserWindows().isEmpty(); })) << s.report();
}

TEST_F(FirstHour, WindowsAndTabsComeBackAfterQuit)
{
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+t")));
    ASSERT_TRUE(waitFor([&] { return !s.running() || s.leftTargets().size() == 2; })) << s.report();
    ASSERT_TRUE(s.waitForTarget(s.home()));
    // The new tab goes to alpha.
    const QString window = s.browserWindows().value(0);
    ASSERT_EQ(s.call(window, kWindow, QStringLiteral("SetTarget"), {alpha}).type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(s.waitForTarget(alpha));
    // Ctrl+Q asks first; Return answers Quit.
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+q")));
    ASSERT_TRUE(waitFor([&] { return !s.running() || s.programWindows().size() >= 2; })) << "no question; " << s.report();
    ASSERT_TRUE(s.key(QStringLiteral("Return")));
    ASSERT_TRUE(s.waitForExit()) << "ombrix did not quit; " << s.report();
    ASSERT_EQ(s.exitStatus(), 0) << s.exitDescription().toStdString();

    ASSERT_TRUE(s.launch());
    // The window comes back on the tab that was shown; only that tab is built.
    EXPECT_TRUE(s.waitForTarget(alpha));
    EXPECT_EQ(s.browserWindows().size(), 1);
    ASSERT_TRUE(s.alive());
    // The other tab lists its folder once it is shown.
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+Page_Up")));
    EXPECT_TRUE(s.waitForTarget(sandbox));
    EXPECT_TRUE(s.alive());
}

TEST_F(FirstHour, PasteIntoAFolderOpenedFromTheKeyboard)
{
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(selectOnly(text));
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+c")));
    // Ctrl+O shows beta in this browser (the Ctrl of the keystroke asks for no new tab); the keys
    // that follow act on it.
    ASSERT_TRUE(selectOnly(beta));
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+o")));
    ASSERT_TRUE(s.waitForTarget(beta));
    EXPECT_EQ(s.leftTargets(), QStringList{beta});
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+v")));
    EXPECT_TRUE(waitFor([&] { return s.exists(QStringLiteral("sandbox/beta/a.txt")); })) << s.report();
    EXPECT_TRUE(s.alive());
}

TEST_F(FirstHour, BackForwardAndEnclosingFolderFromTheKeyboard)
{
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(showFolder(alpha));
    ASSERT_TRUE(showFolder(s.path(QStringLiteral("sandbox/alpha/inner"))));
    ASSERT_TRUE(s.key(QStringLiteral("alt+Left")));
    ASSERT_TRUE(s.waitForTarget(alpha));
    ASSERT_TRUE(s.key(QStringLiteral("alt+Left")));
    ASSERT_TRUE(s.waitForTarget(sandbox));
    ASSERT_TRUE(s.key(QStringLiteral("alt+Right")));
    ASSERT_TRUE(s.waitForTarget(alpha));
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+Up")));
    ASSERT_TRUE(s.waitForTarget(sandbox));
    EXPECT_TRUE(s.alive());
}

TEST_F(FirstHour, NewWindowOpensAndCloseClosesIt)
{
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+n")));
    ASSERT_TRUE(waitFor([&] { return !s.running() || s.browserWindows().size() == 2; })) << s.report();
    ASSERT_TRUE(s.alive());
    // Ctrl+W in a window of one tab closes that window (the new one, in front); the other stays.
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+w")));
    EXPECT_TRUE(waitFor([&] { return !s.running() || s.browserWindows().size() == 1; })) << s.report();
    ASSERT_TRUE(s.alive());
    EXPECT_EQ(s.target(), sandbox);
}

TEST_F(FirstHour, UndoBringsATrashedFileBack)
{
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(selectOnly(text));
    ASSERT_TRUE(s.key(QStringLiteral("Delete")));
    ASSERT_TRUE(waitFor([&] { return !s.exists(QStringLiteral("sandbox/a.txt")); })) << s.report();
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+z")));
    EXPECT_TRUE(waitFor([&] { return s.exists(QStringLiteral("sandbox/a.txt")) && !s.exists(QStringLiteral(".local/share/Trash/files/a.txt")); }))
        << s.report();
    EXPECT_EQ(s.read(QStringLiteral("sandbox/a.txt")), QByteArray("alpha text\n"));
    EXPECT_TRUE(s.alive());
}
