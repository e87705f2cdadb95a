// Ombrix's desktop (Window > Show Ombrix Desktop) as a person meets it under openbox: a window the
// window manager takes for the desktop, below the browser windows and on every workspace, showing
// the Desktop folder that user-dirs.dirs names and the disks; clicks, Shift and band selection,
// renaming in place, a double click that opens a folder, a file dragged onto a folder's icon; the
// entry that brings it back at the next login; a file dropped from a browser; the wallpaper a
// setter puts on the root window; Shift with the arrows; and the refusal when another program
// draws the desktop already. Its state is read from the test interface ("desktop"), the window manager's
// view of it with xprop, as another program sees it.

#include "MenuCrawler.h"
#include "SandboxSession.h"
#include "ZKPropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <algorithm>
#include <iostream>
#include <sys/stat.h>
#include <xcb/xcb.h>

using namespace e2e;

// Each test here scripts a real session from outside: files are laid out on disk, the program is
// launched, the desktop is switched on, and input is sent with xdotool. Results are then polled
// from the test interface, from xprop and from the file system. The order matters, because folders
// and settings written before the launch are what the program starts from, and item positions mean
// something once the listing has been awaited. The fixture's helpers keep no copy of the state, so
// two calls in a row may see different moments. The tests that need other screens build their own
// session instead of using this fixture.
class Desktop : public SandboxSession {
protected:
    // The base comes first because it prepares the session that the files are written into. A skip
    // or a fatal failure there returns from the base's function and not from this one, so both are
    // asked for before going on.
    void SetUp() override
    {
        SandboxSession::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // A Desktop folder of its own name, as xdg-user-dirs writes it.
        s.file(QStringLiteral(".config/user-dirs.dirs"), "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
        s.file(QStringLiteral("Bureau/notes.txt"), "notes\n");
        s.file(QStringLiteral("Bureau/.secret"), "hidden\n");
        s.dir(QStringLiteral("Bureau/Projects"));
    }
    // Every call fetches the state anew, which is what lets the waitFor conditions see progress. A
    // missing "desktop" key gives an empty array, so a hidden desktop and an absent entry read the
    // same.
    QJsonArray windows() { return crawler.state().value(QStringLiteral("desktop")).toArray(); }
    // With no desktop window, at(0) gives an undefined value and this an empty object. The readers
    // below then find no items instead of failing, so an empty list can mean either a hidden
    // desktop or a folder not listed yet.
    QJsonObject firstWindow() { return windows().at(0).toObject(); }
    // Looks an icon up by the name it shows, which for a launcher is not its file name. The first
    // match wins, and an absent name gives an empty object, which tests use to see that an icon
    // has gone.
    QJsonObject item(const QString &name)
    {
        // toArray returns the array by value and the loop holds on to it, so the temporaries it
        // was read from may go before the first turn.
        for (const QJsonValue &v : firstWindow().value(QStringLiteral("items")).toArray())
            if (v.toObject().value(QStringLiteral("name")).toString() == name)
                return v.toObject();
        return {};
    }
    QStringList names()
    {
        QStringList out;
        for (const QJsonValue &v : firstWindow().value(QStringLiteral("items")).toArray())
            out << v.toObject().value(QStringLiteral("name")).toString();
        return out;
    }
    // Names come out in the order of the items and not in the order of selection. Comparing the
    // result with a whole list therefore depends on that order, and also checks that nothing else
    // is selected.
    QStringList selectedNames()
    {
        QStringList out;
        for (const QJsonValue &v : firstWindow().value(QStringLiteral("items")).toArray())
            if (v.toObject().value(QStringLiteral("selected")).toBool())
                out << v.toObject().value(QStringLiteral("name")).toString();
        return out;
    }
    // Wait until the name is listed before calling this: an unlisted name has no iconRect to aim
    // at. Input is aimed with iconRect, while the placement checks compare the item's rect.
    QPoint iconCentre(const QString &name) { return MenuCrawler::rect(item(name).value(QStringLiteral("iconRect"))).center(); }
    ::testing::AssertionResult toggleDesktop(bool shown)
    {
        // The same action shows and hides, so the argument has to be the opposite of the present
        // state. Tests that start the program a second time look at windows() first for this
        // reason.
        if (!crawler.perform(QStringLiteral("showDesktopAction:"), 0))
            return ::testing::AssertionFailure() << "Show Ombrix Desktop refused; " << s.report();
        // For shown = true this waits until the list is not empty, for shown = false until it is.
        // It says nothing about the icons, which callers await separately.
        if (!waitFor([&] { return windows().isEmpty() != shown; }))
            return ::testing::AssertionFailure() << "the desktop is " << (shown ? "not shown" : "still shown") << "; " << s.report();
        return ::testing::AssertionSuccess();
    }
    // Trimming removes the newline that ends the output; the endsWith test on the workspace number
    // would fail with it.
    QString xprop(const QStringList &arguments)
    {
        QByteArray out;
        s.run(QStringList{QStringLiteral("xprop")} + arguments, &out);
        return QString::fromUtf8(out).trimmed();
    }
    // Presses, moves in steps and releases, so that the program sees a drag and not a jump. From
    // 100,100 to 500,300 the pointer goes through 108,108, 120,120, 300,200 and 494,294 to
    // 500,300, and is let go at 501,300.
    bool drag(QPoint from, QPoint to)
    {
        auto n = [](int v) { return QString::number(v); };
        if (!s.xdotool({QStringLiteral("mousemove"), n(from.x()), n(from.y()), QStringLiteral("mousedown"), QStringLiteral("1")}))
            return false;
        // The first short steps carry the pointer away from the press so that a drag can begin
        // before the long way to the target. The pauses give the program time to handle each
        // motion.
        for (const QPoint &p : {from + QPoint(8, 8), from + QPoint(20, 20), (from + to) / 2, to - QPoint(6, 6), to})
            if (!s.xdotool({QStringLiteral("mousemove"), n(p.x()), n(p.y()), QStringLiteral("sleep"), QStringLiteral("0.15")}))
                return false;
        // One more motion over the target before the release. It shifts the drop one point to the
        // right, which exact placement checks have to count in as QPoint(1, 0).
        s.xdotool({QStringLiteral("mousemove"), n(to.x() + 1), n(to.y()), QStringLiteral("sleep"), QStringLiteral("0.2")});
        return s.xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    }
    // Tests read the presence of this entry as "comes back at the next login" and its absence as
    // "does not".
    QString autostart() const { return s.path(QStringLiteral(".config/autostart/org.ombrix.Ombrix.Desktop.desktop")); }

    // The session s belongs to the base class, which is constructed before this member, so the
    // initializer may use it.
    MenuCrawler crawler{s, QStringLiteral("desktop")};
};

// One session is carried through showing, stacking, a new file, closing the browsers and hiding.
// The window id read near the start is used up to the end, so the desktop must keep the same
// window throughout.
TEST_F(Desktop, ShowsTheDesktopFolderAndTheDisksBelowEveryWindowOnEveryWorkspace)
{
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(toggleDesktop(true));
    // A desktop window can be reported before its folder has been read, so the listing gets a wait
    // of its own. The checks on names below would otherwise race with it.
    ASSERT_TRUE(waitFor([&] { return names().contains(QStringLiteral("notes.txt")); })) << s.report();
    const QJsonObject window = firstWindow();
    EXPECT_EQ(MenuCrawler::rect(window.value(QStringLiteral("rect"))), QRect(QPoint(0, 0), SessionOptions().screen));
    const QStringList shown = names();
    EXPECT_TRUE(shown.contains(QStringLiteral("Projects"))) << shown.join(u',').toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral(".secret"))) << shown.join(u',').toStdString();
    // The disks come first: the root file system is one of them.
    bool root = false;
    // The disk is recognised by its path, since its shown name depends on the machine. The loop
    // tests that it is present, not where it stands in the list.
    for (const QJsonValue &v : window.value(QStringLiteral("items")).toArray())
        root = root || v.toObject().value(QStringLiteral("path")).toString() == QLatin1String("/");
    EXPECT_TRUE(root) << shown.join(u',').toStdString();

    // The window manager's view: a desktop window, on every workspace, under the browser window.
    const QString id = window.value(QStringLiteral("id")).toString();
    EXPECT_TRUE(xprop({QStringLiteral("-id"), id, QStringLiteral("_NET_WM_WINDOW_TYPE")})
                    .contains(QLatin1String("= _NET_WM_WINDOW_TYPE_DESKTOP")));
    // 4294967295 is 0xFFFFFFFF, the value by which _NET_WM_DESKTOP means every workspace. It is
    // polled because the window manager handles the window in its own time.
    EXPECT_TRUE(waitFor([&] { return xprop({QStringLiteral("-id"), id, QStringLiteral("_NET_WM_DESKTOP")}).endsWith(QLatin1String("= 4294967295")); }));
    QString browser;
    // The browser's id is needed to compare its place in the stack with the desktop's. Should
    // several windows be browsers, the last one listed is used.
    for (const QJsonValue &v : crawler.state().value(QStringLiteral("windows")).toArray())
        if (v.toObject().value(QStringLiteral("browser")).toBool())
            browser = v.toObject().value(QStringLiteral("id")).toString();
    ASSERT_FALSE(browser.isEmpty());
    // The state gives window ids in decimal, while xprop lists windows in hexadecimal: 20971523
    // has to be searched for as 0x1400003.
    auto hex = [](const QString &decimal) { return QStringLiteral("0x") + QString::number(decimal.toULongLong(), 16); };
    const QString stacking = xprop({QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    // Both ids must be present before their positions are compared. indexOf gives -1 for a missing
    // one, and a desktop absent from the list would then count as lying below the browser.
    ASSERT_TRUE(stacking.contains(hex(id)) && stacking.contains(hex(browser))) << stacking.toStdString();
    // _NET_CLIENT_LIST_STACKING runs from bottom to top, so the earlier position in the text is
    // the lower window.
    EXPECT_LT(stacking.indexOf(hex(id)), stacking.indexOf(hex(browser))) << "bottom first: " << stacking.toStdString();
    // A click on the desktop does not bring it over the browser.
    ASSERT_TRUE(s.click(QPoint(5, SessionOptions().screen.height() - 5)));
    const QString after = xprop({QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    EXPECT_LT(after.indexOf(hex(id)), after.indexOf(hex(browser))) << after.toStdString();

    // A file saved to the Desktop folder shows up.
    s.file(QStringLiteral("Bureau/new.txt"), "new\n");
    EXPECT_TRUE(waitFor([&] { return names().contains(QStringLiteral("new.txt")); })) << s.report();
    // Back at the next login.
    EXPECT_TRUE(QFile::exists(autostart()));
    EXPECT_TRUE(QFile(autostart()).open(QIODevice::ReadOnly));
    QFile entry(autostart());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    // The login entry starts the program with --no-window, so the command checked here differs
    // from a plain start.
    EXPECT_TRUE(entry.readAll().contains("Exec=ombrix --no-window"));

    const QString shot = s.screenshot(QStringLiteral("desktop"));
    ASSERT_FALSE(shot.isEmpty());
    const QString kept = QDir::currentPath() + QStringLiteral("/desktop") + shot.mid(shot.lastIndexOf(QLatin1Char('.')));
    // QFile::copy does not overwrite, so a picture kept by an earlier run has to go first or the
    // copy would fail.
    QFile::remove(kept);
    EXPECT_TRUE(QFile::copy(shot, kept));
    RecordProperty("screenshot", kept.toStdString());
    std::cout << "screenshot of the desktop: " << kept.toStdString() << "\n";

    // Minimize All and Close All leave the desktop alone, and it keeps Ombrix running.
    ASSERT_TRUE(crawler.perform(QStringLiteral("minimizeAllAction:"), 0));
    ASSERT_TRUE(crawler.perform(QStringLiteral("closeAllAction:"), 0));
    // Once the last browser window has closed, the desktop is the only thing that can keep the
    // program alive. The checks that follow wait for that moment, since before it they would prove
    // nothing.
    EXPECT_TRUE(waitFor([&] { return s.browserWindows().isEmpty(); })) << s.report();
    EXPECT_TRUE(s.alive());
    ASSERT_EQ(windows().size(), 1);
    EXPECT_TRUE(firstWindow().value(QStringLiteral("visible")).toBool());
    // A minimized window carries _NET_WM_STATE_HIDDEN. Asking xprop as well as the program's own
    // "visible" shows that Minimize All did not reach the desktop through the window manager
    // either.
    EXPECT_FALSE(xprop({QStringLiteral("-id"), id, QStringLiteral("_NET_WM_STATE")}).contains(QLatin1String("HIDDEN")))
        << xprop({QStringLiteral("-id"), id, QStringLiteral("_NET_WM_STATE")}).toStdString();

    // Hide Ombrix Desktop: gone, and not back at the next login.
    ASSERT_TRUE(toggleDesktop(false));
    // There is no wait here, so the entry has to be gone by the time the last desktop window is.
    EXPECT_FALSE(QFile::exists(autostart()));
}

// The steps build on one another: notes.txt becomes memo.txt, memo.txt goes into Projects, and
// Projects is then opened. A change to an early step has to be carried through to the later names.
TEST_F(Desktop, ClicksBandsRenamingOpeningAndDraggingIntoAFolder)
{
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(toggleDesktop(true));
    ASSERT_TRUE(waitFor([&] { return names().contains(QStringLiteral("notes.txt")) && names().contains(QStringLiteral("Projects")); }))
        << s.report();

    ASSERT_TRUE(s.click(iconCentre(QStringLiteral("notes.txt"))));
    // The whole list is compared, so a second selected icon would keep the wait going until it
    // fails.
    EXPECT_TRUE(waitFor([&] { return selectedNames() == QStringList{QStringLiteral("notes.txt")}; })) << selectedNames().join(u',').toStdString();
    // The key stays down in the X server between separate xdotool calls until keyup is sent. The
    // click between the two is not asserted, because an ASSERT that failed there would leave the
    // test with Shift held.
    ASSERT_TRUE(s.xdotool({QStringLiteral("keydown"), QStringLiteral("shift")}));
    s.click(iconCentre(QStringLiteral("Projects")));
    s.xdotool({QStringLiteral("keyup"), QStringLiteral("shift")});
    EXPECT_TRUE(waitFor([&] { return selectedNames().size() == 2; })) << selectedNames().join(u',').toStdString();
    // A click on the empty desktop empties the selection; a band from there over the two selects them.
    const QSize screen = SessionOptions().screen;
    ASSERT_TRUE(s.click(QPoint(screen.width() / 2, screen.height() - 5)));
    // The band is checked by what it selects, so the selection left by the Shift click must be
    // gone before it starts.
    EXPECT_TRUE(waitFor([&] { return selectedNames().isEmpty(); }));
    const QRect notes = MenuCrawler::rect(item(QStringLiteral("notes.txt")).value(QStringLiteral("rect")));
    const QRect projects = MenuCrawler::rect(item(QStringLiteral("Projects")).value(QStringLiteral("rect")));
    const QRect both = notes.united(projects);
    // The band starts 10 points left of and 40 below the box around both icons, where a press does
    // not take hold of an icon, and ends in the middle of the box. For a box at 1300,100 of 90 by
    // 200 it runs from 1290,339 to 1344,199, plus the one point drag adds. Afterwards notes.txt
    // alone is asked for.
    ASSERT_TRUE(drag(QPoint(both.left() - 10, both.bottom() + 40), both.center() + QPoint(0, 0)));
    EXPECT_TRUE(waitFor([&] { return selectedNames().contains(QStringLiteral("notes.txt")); })) << selectedNames().join(u',').toStdString();

    // F2 renames the one selected icon in place.
    ASSERT_TRUE(s.click(iconCentre(QStringLiteral("notes.txt"))));
    // The rename acts on a single selected icon, so the test waits until the click has replaced
    // whatever the band selected.
    ASSERT_TRUE(waitFor([&] { return selectedNames() == QStringList{QStringLiteral("notes.txt")}; }));
    ASSERT_TRUE(s.key(QStringLiteral("F2")));
    ASSERT_TRUE(waitFor([&] { return firstWindow().value(QStringLiteral("renaming")).toBool(); })) << s.report();
    // Selects the whole name, so that the typed text replaces the extension too, whichever part
    // was selected when the editor opened.
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(s.type(QStringLiteral("memo.txt")));
    ASSERT_TRUE(s.key(QStringLiteral("Return")));
    // Both halves are needed: the new name alone would also be there after a copy.
    EXPECT_TRUE(waitFor([&] { return s.exists(QStringLiteral("Bureau/memo.txt")) && !s.exists(QStringLiteral("Bureau/notes.txt")); }))
        << s.report();
    // The file on disk changes before the icon necessarily does, and the drag below takes its
    // starting point from the icon.
    ASSERT_TRUE(waitFor([&] { return !item(QStringLiteral("memo.txt")).isEmpty(); })) << names().join(u',').toStdString();

    // The file dragged onto the folder's icon goes into the folder.
    ASSERT_TRUE(drag(iconCentre(QStringLiteral("memo.txt")), iconCentre(QStringLiteral("Projects"))));
    EXPECT_TRUE(waitFor([&] { return s.exists(QStringLiteral("Bureau/Projects/memo.txt")); })) << s.report();
    // The folder view follows the disk with a delay, so the icon's going is awaited apart from the
    // file's arrival.
    EXPECT_TRUE(waitFor([&] { return item(QStringLiteral("memo.txt")).isEmpty(); }));

    // A double click opens the folder in a browser window.
    ASSERT_TRUE(s.click(iconCentre(QStringLiteral("Projects")), 1, 2));
    // The window from the launch is still open, so every browser window is searched for one that
    // shows Projects instead of looking at the first.
    EXPECT_TRUE(waitFor([&] {
        for (const QString &w : s.browserWindows())
            if (s.target(w) == s.path(QStringLiteral("Bureau/Projects")))
                return true;
        return false;
    })) << s.report();
    EXPECT_TRUE(s.alive());
}

TEST_F(Desktop, IsRefusedWhileAnotherProgramDrawsTheDesktop)
{
    ASSERT_TRUE(launchOnSandbox());
    // Starts another program that claims the desktop. It has to hold it before the action is
    // performed, which is why the test waits for its word "owned"; without that wait, Ombrix could
    // get there first and the refusal would not happen.
    Helper owner = s.spawn({QStringLiteral("/usr/bin/python3"), QStringLiteral(E2E_SOURCE_DIR "/desktop-owner.py")}, QStringLiteral("desktop-owner"));
    ASSERT_TRUE(waitFor([&] {
        // The output file is opened again at each poll, so each try reads from the start whatever
        // the helper has written so far.
        QFile out(owner.stdoutPath);
        return out.open(QIODevice::ReadOnly) && out.readAll().contains("owned");
    })) << "the other desktop did not start";
    // The action is performed directly because toggleDesktop would wait for a window that must not
    // appear.
    ASSERT_TRUE(crawler.perform(QStringLiteral("showDesktopAction:"), 0));
    // An alert says why; nothing is drawn and nothing is set to start at the next login.
    EXPECT_TRUE(waitFor([&] { return s.programStderr().contains("the desktop belongs to"); })) << s.report();
    EXPECT_TRUE(waitFor([&] {
        for (const QJsonValue &v : crawler.state().value(QStringLiteral("windows")).toArray())
            if (v.toObject().value(QStringLiteral("class")).toString() == QLatin1String("QMessageBox"))
                return true;
        return false;
    })) << s.report();
    // The checks for absence come after the message and the alert have been seen. Made earlier
    // they would pass simply because nothing had happened yet.
    EXPECT_TRUE(windows().isEmpty());
    EXPECT_FALSE(QFile::exists(autostart()));
    EXPECT_TRUE(s.alive());
}

TEST_F(Desktop, TakesAFileDroppedFromABrowserIntoTheDesktopFolder)
{
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(toggleDesktop(true));
    ASSERT_TRUE(waitFor([&] { return names().contains(QStringLiteral("Projects")); })) << s.report();
    // A null point means the file's row was not found in the browser, and a drag from there would
    // start in the corner of the screen.
    const QPoint row = s.itemPoint(text);
    ASSERT_FALSE(row.isNull()) << s.report();
    // Past the double-click interval, so that the press of the drag is no second click.
    s.xdotool({QStringLiteral("sleep"), QStringLiteral("0.8")});
    // Left of the browser window, on the empty desktop.
    const QRect browser = s.bounds();
    // The drop goes to half the browser's left edge, so a browser at 300 gives x = 150. With too
    // narrow a strip the point would fall on or near the browser window.
    ASSERT_GT(browser.left(), 120) << "the fixture needs desktop left of the browser";
    ASSERT_TRUE(drag(row, QPoint(browser.left() / 2, SessionOptions().screen.height() / 2)));
    // The file must arrive under its own name. Whether the original stays in the browser's folder
    // is not part of this check.
    EXPECT_TRUE(waitFor([&] { return s.exists(QStringLiteral("Bureau/a.txt")); })) << s.report();
    EXPECT_TRUE(waitFor([&] { return names().contains(QStringLiteral("a.txt")); })) << names().join(u',').toStdString();
    EXPECT_TRUE(s.alive());
}

// The test acts as the wallpaper setter over a connection of its own, and the program learns of
// the picture from the root window alone.
TEST_F(Desktop, ShowsTheWallpaperTheRootWindowCarriesAndFollowsItsChanges)
{
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(toggleDesktop(true));
    // The flag has to be false at the start, or the wait for it after the property is set would
    // prove nothing.
    EXPECT_FALSE(firstWindow().value(QStringLiteral("wallpaper")).toBool());
    // What feh or xwallpaper do: a picture of the screen's size named on the root window.
    xcb_connection_t *c = xcb_connect(s.display().toLatin1().constData(), nullptr);
    // xcb_connect returns a connection object even when it fails, so the error has to be asked for
    // instead of testing for null.
    ASSERT_FALSE(xcb_connection_has_error(c));
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_pixmap_t picture = xcb_generate_id(c);
    // A picture for the root window takes the root's depth and the full size of the screen. Its
    // contents are undefined until filled, which the rectangle below does.
    xcb_create_pixmap(c, screen->root_depth, picture, screen->root, screen->width_in_pixels, screen->height_in_pixels);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    const uint32_t colour = 0x336699;
    xcb_create_gc(c, gc, picture, XCB_GC_FOREGROUND, &colour);
    const xcb_rectangle_t all{0, 0, screen->width_in_pixels, screen->height_in_pixels};
    xcb_poly_fill_rectangle(c, picture, gc, 1, &all);
    const char name[] = "_XROOTPMAP_ID";
    // The length leaves out the terminating zero: sizeof gives 14 for the 13 characters of the
    // name. The 0 before it asks the server to create the atom if no program has used it yet.
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    ASSERT_NE(atom, nullptr);
    // The property holds one 32-bit value, the pixmap's id, with the type PIXMAP. It is set after
    // the picture has been filled, so a program reacting to the change finds finished contents.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, atom->atom, XCB_ATOM_PIXMAP, 32, 1, &picture);
    // xcb hands over replies as malloc'ed memory that the caller frees.
    free(atom);
    // xcb buffers requests, and nothing after the property change asks for a reply. Without the
    // flush the change could stay on this side while the wait below runs out.
    xcb_flush(c);
    EXPECT_TRUE(waitFor([&] { return firstWindow().value(QStringLiteral("wallpaper")).toBool(); })) << s.report();
    const QString shot = s.screenshot(QStringLiteral("desktop-wallpaper"));
    EXPECT_FALSE(shot.isEmpty());
    // Closing the connection makes the server free the pixmap created on it. It therefore comes
    // after the wait and the screenshot, which need the picture to exist.
    xcb_disconnect(c);
    EXPECT_TRUE(s.alive());
}

TEST_F(Desktop, ShiftWithAnArrowAddsOnlyTheIconsBetweenTheSelectionAndTheOneReached)
{
    // Enough icons for a second column.
    for (int i = 1; i <= 16; ++i)
        s.file(QStringLiteral("Bureau/f%1.txt").arg(i, 2, 10, QLatin1Char('0')), "x\n");
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(toggleDesktop(true));
    // The numbers are padded to two digits, giving f01.txt to f16.txt. The last of them being
    // listed is taken as the sign that the layout can be measured.
    ASSERT_TRUE(waitFor([&] { return names().contains(QStringLiteral("f16.txt")); })) << s.report();
    // This snapshot serves the whole test: positions, names and the expected ranges are all read
    // from it. It relies on the items being listed column by column, from the right edge and from
    // the top down.
    const QJsonArray items = firstWindow().value(QStringLiteral("items")).toArray();
    const int firstX = MenuCrawler::rect(items.at(0).toObject().value(QStringLiteral("rect"))).x();
    // Counts the leading items that share the first one's x, which is the height of the first
    // column. If items 0 to 11 share it, rows is 12 and items.at(12) is the top of the next
    // column.
    int rows = 0;
    while (rows < items.size() && MenuCrawler::rect(items.at(rows).toObject().value(QStringLiteral("rect"))).x() == firstX)
        ++rows;
    // If all icons fitted in one column, rows would equal the number of items and items.at(rows)
    // would not exist.
    ASSERT_LT(rows, items.size()) << "one column only";
    // The top icon of the second column from the right, then Shift+Right: the first column joins it.
    const QString top = items.at(rows).toObject().value(QStringLiteral("name")).toString();
    ASSERT_TRUE(s.click(iconCentre(top)));
    ASSERT_TRUE(waitFor([&] { return selectedNames() == QStringList{top}; })) << selectedNames().join(u',').toStdString();
    ASSERT_TRUE(s.key(QStringLiteral("shift+Right")));
    QStringList expected;
    // Shift+Right goes from item rows to item 0 beside it, and the range takes both ends. With 12
    // rows that is items 0 to 12, 13 names. They are listed in item order because selectedNames
    // reports them so.
    for (int i = 0; i <= rows; ++i)
        expected << items.at(i).toObject().value(QStringLiteral("name")).toString();
    EXPECT_TRUE(waitFor([&] { return selectedNames() == expected; })) << selectedNames().join(u',').toStdString();
    // Without Shift the arrows move the selection: from nothing, Down selects the first icon,
    // Left the one beside it in the next column.
    ASSERT_TRUE(s.key(QStringLiteral("Escape")));
    ASSERT_TRUE(waitFor([&] { return selectedNames().isEmpty(); }));
    // The selection has to be empty first, since Down with an icon selected would step on from
    // that icon instead of starting at the first.
    ASSERT_TRUE(s.key(QStringLiteral("Down")));
    const QString first = items.at(0).toObject().value(QStringLiteral("name")).toString();
    EXPECT_TRUE(waitFor([&] { return selectedNames() == QStringList{first}; })) << selectedNames().join(u',').toStdString();
    // Columns run from right to left, so the neighbour on the left of the first icon is the top of
    // the second column, the same item the Shift part began from.
    ASSERT_TRUE(s.key(QStringLiteral("Left")));
    EXPECT_TRUE(waitFor([&] { return selectedNames() == QStringList{top}; })) << selectedNames().join(u',').toStdString();
}

TEST_F(Desktop, ADesktopFolderThatIsAFileShowsTheDisksAndSaysSoOnce)
{
    QFile::remove(s.path(QStringLiteral("Bureau/notes.txt")));
    QFile::remove(s.path(QStringLiteral("Bureau/.secret")));
    QDir(s.path(QStringLiteral("Bureau/Projects"))).removeRecursively();
    // The fixture has already made Bureau a folder, and a file can take that name once the folder
    // is gone. All this happens before the launch, so the program meets the file at its first
    // look.
    ASSERT_TRUE(QDir(s.path(QStringLiteral("Bureau"))).removeRecursively());
    s.file(QStringLiteral("Bureau"), "not a folder\n");
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(toggleDesktop(true));
    // The file cannot supply any items, so a list that is not empty shows that the disks appear
    // without a usable Desktop folder.
    ASSERT_TRUE(waitFor([&] { return !names().isEmpty(); })) << s.report();
    for (const QJsonValue &v : firstWindow().value(QStringLiteral("items")).toArray())
        EXPECT_FALSE(v.toObject().value(QStringLiteral("path")).toString().startsWith(s.path(QStringLiteral("Bureau"))));
    EXPECT_TRUE(waitFor([&] { return s.programStderr().contains("cannot be listed"); })) << s.report();
    // A file saved beside it changes nothing, and the line is not said again.
    s.file(QStringLiteral("other.txt"), "x\n");
    EXPECT_TRUE(s.alive());
    // The wait above has already seen the message once, so a count of 1 means that neither a later
    // refresh nor the new file repeated it.
    EXPECT_EQ(s.programStderr().count("cannot be listed"), 1) << s.programStderr().toStdString();
}

// The number of screens must be set before the session is constructed, which the fixture does not
// allow. The test therefore repeats the fixture's preparations: the skip for a missing tool, the
// test interface and the Desktop folder.
TEST(DesktopOnTwoScreens, AWindowOnEachAndNewItemsOnTheFirstOnly)
{
    SessionOptions options;
    options.screen = QSize(1000, 700);
    options.screens = 2;
    E2ESession s(options);
    if (!s.missingTool().isEmpty())
        GTEST_SKIP() << s.error().toStdString();
    ASSERT_TRUE(s.ready()) << s.error().toStdString();
    // Set before the launch so that the program starts with the test interface, from which the
    // state and the desktop windows are read.
    qputenv("OMBRIX_TEST_INTERFACE", "1");
    s.file(QStringLiteral(".config/user-dirs.dirs"), "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
    s.file(QStringLiteral("Bureau/notes.txt"), "notes\n");
    const QString sandbox = s.dir(QStringLiteral("sandbox"));
    ASSERT_TRUE(s.launch({sandbox}));
    MenuCrawler crawler{s, QStringLiteral("desktop on two screens")};
    auto windows = [&] { return crawler.state().value(QStringLiteral("desktop")).toArray(); };
    // The screen's index in the state picks the window. An index without a window gives an empty
    // list, so the count of two is asserted before the second screen is called empty.
    auto namesOn = [&](int i) {
        QStringList out;
        for (const QJsonValue &v : windows().at(i).toObject().value(QStringLiteral("items")).toArray())
            out << v.toObject().value(QStringLiteral("name")).toString();
        return out;
    };
    ASSERT_TRUE(crawler.perform(QStringLiteral("showDesktopAction:"), 0));
    ASSERT_TRUE(waitFor([&] { return windows().size() == 2; })) << windows().size() << "; " << s.report();
    ASSERT_TRUE(waitFor([&] { return namesOn(0).contains(QStringLiteral("notes.txt")); })) << s.report();
    // The first screen's listing has been seen by now, so an empty second screen is a result and
    // not just an early look. Empty includes the disks, which belong to the first screen too.
    EXPECT_TRUE(namesOn(1).isEmpty()) << namesOn(1).join(u',').toStdString();
    // A file saved later shows on the first screen only too.
    s.file(QStringLiteral("Bureau/later.txt"), "later\n");
    EXPECT_TRUE(waitFor([&] { return namesOn(0).contains(QStringLiteral("later.txt")); })) << s.report();
    EXPECT_FALSE(namesOn(1).contains(QStringLiteral("later.txt")));
    for (const QJsonValue &v : windows())
        EXPECT_TRUE(v.toObject().value(QStringLiteral("visible")).toBool());
    EXPECT_TRUE(s.alive());

    // Each screen's filter is kept (in the computer's attribute file) and read at the next start.
    s.stop();
    // The settings are read after the program has stopped, when it can no longer change them.
    const QVariantMap archive = ZKPropertyList::readFile(s.path(QStringLiteral(".local/share/Ombrix/Settings/Desktop/Computer_DA"))).toMap();
    QVariantMap filters;
    const QVariantMap attributes = archive.value(QStringLiteral("dict")).toMap().value(QStringLiteral("attributeMap")).toMap();
    // The attribute map holds several kinds of entries; the one wanted is known by its "fltr" key.
    // Its value maps each screen to a list of paths.
    for (const QVariant &a : attributes)
        if (a.toMap().contains(QStringLiteral("fltr")))
            filters = a.toMap().value(QStringLiteral("fltr")).toMap();
    ASSERT_EQ(filters.size(), 2) << QJsonDocument::fromVariant(archive).toJson().toStdString();
    QStringList second;
    // A filter lists what its screen leaves out. The first screen shows everything and has an
    // empty list, so the one with entries belongs to the second, whatever keys the two are stored
    // under.
    for (auto it = filters.cbegin(); it != filters.cend(); ++it)
        if (!it.value().toStringList().isEmpty())
            second = it.value().toStringList();
    EXPECT_TRUE(second.contains(s.path(QStringLiteral("Bureau/notes.txt")))) << second.join(u',').toStdString();
    EXPECT_TRUE(second.contains(s.path(QStringLiteral("Bureau/later.txt")))) << second.join(u',').toStdString();
    ASSERT_TRUE(s.launch({sandbox}));
    // The desktop may or may not come back by itself after this launch. The action is a toggle, so
    // performing it without looking would hide a desktop that is already there.
    if (windows().isEmpty())
        ASSERT_TRUE(crawler.perform(QStringLiteral("showDesktopAction:"), 0));
    // Waiting for later.txt on the first screen shows that the folder has been read again, so its
    // absence from the second comes from the kept filter.
    ASSERT_TRUE(waitFor([&] { return windows().size() == 2 && namesOn(0).contains(QStringLiteral("later.txt")); })) << s.report();
    EXPECT_FALSE(namesOn(1).contains(QStringLiteral("notes.txt")));
    EXPECT_FALSE(namesOn(1).contains(QStringLiteral("later.txt")));
}

TEST_F(Desktop, ShowsLaunchersByTheirNameAndBrokenOnesAsFiles)
{
    s.file(QStringLiteral("Bureau/calc.desktop"),
           "[Desktop Entry]\nType=Application\nName=Pocket Calculator\nIcon=folder\nExec=true\n");
    // Without a [Desktop Entry] group there is no Name to show, so the icon is expected under its
    // file name, extension included.
    s.file(QStringLiteral("Bureau/broken.desktop"), "this is no desktop entry\n");
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(toggleDesktop(true));
    EXPECT_TRUE(waitFor([&] { return names().contains(QStringLiteral("Pocket Calculator")); })) << names().join(u',').toStdString();
    EXPECT_FALSE(names().contains(QStringLiteral("calc.desktop")));
    EXPECT_TRUE(names().contains(QStringLiteral("broken.desktop"))) << names().join(u',').toStdString();
    // The shown name replaces nothing underneath: the item's path is still the .desktop file.
    EXPECT_EQ(item(QStringLiteral("Pocket Calculator")).value(QStringLiteral("path")).toString(), s.path(QStringLiteral("Bureau/calc.desktop")));
    EXPECT_TRUE(s.alive());
}

TEST_F(Desktop, ItsMenusTrashAnIconAndMakeANewFolder)
{
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(toggleDesktop(true));
    ASSERT_TRUE(waitFor([&] { return names().contains(QStringLiteral("notes.txt")); })) << s.report();
    // Clicks the entry with this title and returns false when it is disabled as well as when it is
    // missing. In both cases nothing is clicked and the menu stays open.
    auto choose = [&](const QJsonObject &menu, const QString &title) {
        for (const QJsonValue &v : menu.value(QStringLiteral("items")).toArray()) {
            const QJsonObject i = v.toObject();
            if (i.value(QStringLiteral("title")).toString() == title) {
                if (!i.value(QStringLiteral("enabled")).toBool())
                    return false;
                return crawler.click(MenuCrawler::rect(i.value(QStringLiteral("rect"))).center());
            }
        }
        return false;
    };
    // On an icon: Move to Trash.
    crawler.click(iconCentre(QStringLiteral("notes.txt")), 3);
    QJsonObject menu = crawler.waitForActiveMenu();
    ASSERT_FALSE(menu.isEmpty()) << s.report();
    // The right click itself selects the icon, and this has to have happened by the time the menu
    // is up, since the menu's commands act on the selection.
    EXPECT_EQ(selectedNames(), QStringList{QStringLiteral("notes.txt")});
    ASSERT_TRUE(choose(menu, QStringLiteral("Move to Trash"))) << s.report();
    EXPECT_TRUE(waitFor([&] { return !s.exists(QStringLiteral("Bureau/notes.txt")); })) << s.report();
    // Gone from the folder is not enough, as a plain deletion would do that too; the file has to
    // turn up in the home's trash.
    EXPECT_TRUE(waitFor([&] { return s.exists(QStringLiteral(".local/share/Trash/files/notes.txt")); })) << s.report();
    // A disk is never trashed.
    QString disk;
    for (const QJsonValue &v : firstWindow().value(QStringLiteral("items")).toArray())
        if (v.toObject().value(QStringLiteral("path")).toString() == QLatin1String("/"))
            disk = v.toObject().value(QStringLiteral("name")).toString();
    ASSERT_FALSE(disk.isEmpty());
    crawler.click(iconCentre(disk), 3);
    menu = crawler.waitForActiveMenu();
    ASSERT_FALSE(menu.isEmpty()) << s.report();
    EXPECT_FALSE(choose(menu, QStringLiteral("Move to Trash")));
    // The refused choice left the disk's menu open. It has to be closed so that the next right
    // click reaches the desktop and not the menu.
    crawler.closeMenus(true);
    // On the empty desktop: New Folder in the Desktop folder.
    crawler.click(QPoint(20, SessionOptions().screen.height() - 20), 3);
    menu = crawler.waitForActiveMenu();
    ASSERT_FALSE(menu.isEmpty()) << s.report();
    ASSERT_TRUE(choose(menu, QStringLiteral("New Folder")));
    EXPECT_TRUE(waitFor([&] { return s.exists(QStringLiteral("Bureau/untitled folder")); })) << s.report();
    // Creating the folder and listing it are separate steps, and the icon is also why the next
    // menu is opened higher up.
    EXPECT_TRUE(waitFor([&] { return names().contains(QStringLiteral("untitled folder")); })) << names().join(u',').toStdString();
    // And Hide Ombrix Desktop from there (elsewhere: the new folder stands where that menu opened).
    crawler.click(QPoint(20, SessionOptions().screen.height() / 3), 3);
    menu = crawler.waitForActiveMenu();
    ASSERT_FALSE(menu.isEmpty()) << s.report();
    ASSERT_TRUE(choose(menu, QStringLiteral("Hide Ombrix Desktop")));
    // Hiding from this menu is checked by the same sign as hiding from the menu bar: no desktop
    // window is left in the state.
    EXPECT_TRUE(waitFor([&] { return windows().isEmpty(); })) << s.report();
    EXPECT_TRUE(s.alive());
}

// Positions are recorded before the drag, after it and after a restart. The disk's icon is not
// selected and serves as the control: it must be in exactly the same place all along.
TEST_F(Desktop, IconsStayWhereTheyAreDroppedAcrossARestartAndNoFileMoves)
{
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(toggleDesktop(true));
    ASSERT_TRUE(waitFor([&] { return names().contains(QStringLiteral("notes.txt")) && names().contains(QStringLiteral("Projects")); }))
        << s.report();
    const QSize screen = SessionOptions().screen;
    auto rectOf = [&](const QString &name) { return MenuCrawler::rect(item(name).value(QStringLiteral("rect"))); };
    // New icons fill the first free cells from the top right.
    QRect topRight;
    // Finds the item furthest right and, among those with the same right edge, the highest. The
    // null rectangle it starts from has a right edge of -1, so any icon on the screen replaces it.
    for (const QJsonValue &v : firstWindow().value(QStringLiteral("items")).toArray()) {
        const QRect r = MenuCrawler::rect(v.toObject().value(QStringLiteral("rect")));
        if (r.right() > topRight.right() || (r.right() == topRight.right() && r.top() < topRight.top()))
            topRight = r;
    }
    // Allows a margin of 30 points from the corner: on a screen 1400 wide the right edge has to
    // lie beyond 1370.
    EXPECT_GT(topRight.right(), screen.width() - 30) << topRight.right();
    EXPECT_LT(topRight.top(), 30) << topRight.top();

    struct stat before {};
    ASSERT_EQ(::stat(s.path(QStringLiteral("Bureau/notes.txt")).toLocal8Bit().constData(), &before), 0);
    const QRect notesBefore = rectOf(QStringLiteral("notes.txt"));
    const QRect projectsBefore = rectOf(QStringLiteral("Projects"));
    QString disk;
    for (const QJsonValue &v : firstWindow().value(QStringLiteral("items")).toArray())
        if (v.toObject().value(QStringLiteral("path")).toString() == QLatin1String("/"))
            disk = v.toObject().value(QStringLiteral("name")).toString();
    const QRect diskBefore = rectOf(disk);

    // Both selected, then dragged by the first onto the empty left of the screen.
    ASSERT_TRUE(s.click(iconCentre(QStringLiteral("notes.txt"))));
    ASSERT_TRUE(s.xdotool({QStringLiteral("keydown"), QStringLiteral("shift")}));
    s.click(iconCentre(QStringLiteral("Projects")));
    s.xdotool({QStringLiteral("keyup"), QStringLiteral("shift")});
    ASSERT_TRUE(waitFor([&] { return selectedNames().size() == 2; })) << selectedNames().join(u',').toStdString();
    // Lets the double-click interval pass, so that the press that starts the drag does not count
    // as the second click of a pair.
    s.xdotool({QStringLiteral("sleep"), QStringLiteral("0.8")});
    const QPoint from = iconCentre(QStringLiteral("notes.txt"));
    // Left of the browser window, on the empty desktop.
    const QRect browser = s.bounds();
    ASSERT_GT(browser.left(), 150) << "the fixture needs desktop left of the browser";
    const QPoint to(browser.left() / 2, screen.height() / 2);
    ASSERT_TRUE(drag(from, to));
    // This leaves out the extra point that drag adds before the release. The tolerance of 4 in
    // near takes it up, together with small rounding.
    const QPoint moved = to - from;
    auto near = [](const QRect &a, const QRect &b) { return (a.topLeft() - b.topLeft()).manhattanLength() <= 4 && a.size() == b.size(); };
    EXPECT_TRUE(waitFor([&] { return near(rectOf(QStringLiteral("notes.txt")), notesBefore.translated(moved)); }))
        << "notes.txt at " << rectOf(QStringLiteral("notes.txt")).x() << "," << rectOf(QStringLiteral("notes.txt")).y() << ", was at "
        << notesBefore.x() << "," << notesBefore.y() << ", moved by " << moved.x() << "," << moved.y() << "; "
        << s.report();
    // Projects was not under the pointer, so its moving by the same distance shows that the whole
    // selection travels and keeps its arrangement.
    EXPECT_TRUE(near(rectOf(QStringLiteral("Projects")), projectsBefore.translated(moved)));
    EXPECT_EQ(rectOf(disk), diskBefore);
    // No file moved or changed: the same node, the same time, the folder still a folder.
    struct stat after {};
    ASSERT_EQ(::stat(s.path(QStringLiteral("Bureau/notes.txt")).toLocal8Bit().constData(), &after), 0);
    // The same inode number shows that the file was not replaced by a copy, and the same
    // modification time, down to the nanosecond, that it was not written to.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_TRUE(QFileInfo(s.path(QStringLiteral("Bureau/Projects"))).isDir());
    // Remembered in Ombrix's settings, never in the Desktop folder.
    QStringList entries = QDir(s.path(QStringLiteral("Bureau"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // QString sorts by character code, which puts the dot before capitals and capitals before
    // small letters. That gives .secret, Projects, notes.txt, the order of the expected list.
    entries.sort();
    EXPECT_EQ(entries, (QStringList{QStringLiteral(".secret"), QStringLiteral("Projects"), QStringLiteral("notes.txt")}));
    // These are the places the icons really took, not the computed ones, so the comparison after
    // the restart can ask for equality.
    const QRect notesMoved = rectOf(QStringLiteral("notes.txt")), projectsMoved = rectOf(QStringLiteral("Projects"));

    // Quit right away (the places were written less than half a second ago) and start again.
    s.stop();
    // Two kinds of settings files are expected: one for the computer and at least one whose name
    // begins with Directory_DA_. Leaving early must not lose either.
    const QStringList files = QDir(s.path(QStringLiteral(".local/share/Ombrix/Settings/Desktop"))).entryList(QDir::Files);
    EXPECT_TRUE(files.contains(QStringLiteral("Computer_DA"))) << files.join(u',').toStdString();
    EXPECT_TRUE(std::any_of(files.begin(), files.end(), [](const QString &f) { return f.startsWith(QLatin1String("Directory_DA_")); }))
        << files.join(u',').toStdString();
    ASSERT_TRUE(launchOnSandbox());
    if (windows().isEmpty())
        ASSERT_TRUE(toggleDesktop(true));
    ASSERT_TRUE(waitFor([&] { return names().contains(QStringLiteral("notes.txt")) && names().contains(QStringLiteral("Projects")); }))
        << s.report();
    EXPECT_TRUE(waitFor([&] { return rectOf(QStringLiteral("notes.txt")) == notesMoved; }))
        << rectOf(QStringLiteral("notes.txt")).x() << "," << rectOf(QStringLiteral("notes.txt")).y();
    EXPECT_EQ(rectOf(QStringLiteral("Projects")), projectsMoved);
    EXPECT_EQ(rectOf(disk), diskBefore);
    // A file saved to the Desktop folder takes the first free cell, not a moved icon's place.
    s.file(QStringLiteral("Bureau/new.txt"), "new\n");
    ASSERT_TRUE(waitFor([&] { return names().contains(QStringLiteral("new.txt")); })) << s.report();
    EXPECT_GT(rectOf(QStringLiteral("new.txt")).right(), screen.width() / 2);
    // The moved icon's cell must count as taken although it lies outside the columns that new
    // icons fill from the right.
    EXPECT_FALSE(rectOf(QStringLiteral("new.txt")).intersects(notesMoved));
}

// Three ways for an item to arrive are tried in one session, each with its own rule for the place.
// The points are kept well apart so that no item lands on another.
TEST_F(Desktop, ItemsThatArriveLaterGoWhereThePersonPutThem)
{
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(toggleDesktop(true));
    ASSERT_TRUE(waitFor([&] { return names().contains(QStringLiteral("notes.txt")); })) << s.report();
    const QSize screen = SessionOptions().screen;
    const QRect browser = s.bounds();
    ASSERT_GT(browser.left(), 150) << "the fixture needs desktop left of the browser";
    auto rectOf = [&](const QString &name) { return MenuCrawler::rect(item(name).value(QStringLiteral("rect"))); };
    // Returns true only if the entry was found, enabled and clicked; a missing title and a
    // disabled entry both give false.
    auto choose = [&](const QJsonObject &menu, const QString &title) {
        for (const QJsonValue &v : menu.value(QStringLiteral("items")).toArray()) {
            const QJsonObject i = v.toObject();
            if (i.value(QStringLiteral("title")).toString() == title)
                return i.value(QStringLiteral("enabled")).toBool() && crawler.click(MenuCrawler::rect(i.value(QStringLiteral("rect"))).center());
        }
        return false;
    };
    auto near = [](QPoint a, QPoint b) { return (a - b).manhattanLength() <= 3; };

    // Duplicate: the copy 20 right of and 20 below its original.
    const QRect notes = rectOf(QStringLiteral("notes.txt"));
    crawler.click(iconCentre(QStringLiteral("notes.txt")), 3);
    QJsonObject menu = crawler.waitForActiveMenu();
    ASSERT_FALSE(menu.isEmpty()) << s.report();
    ASSERT_TRUE(choose(menu, QStringLiteral("Duplicate"))) << s.report();
    QString copy;
    // The name given to the copy is not assumed, just that it begins with "notes" and differs from
    // the original. It is kept because the position check below needs it.
    ASSERT_TRUE(waitFor([&] {
        for (const QString &n : names())
            if (n.startsWith(QLatin1String("notes")) && n != QLatin1String("notes.txt"))
                copy = n;
        return !copy.isEmpty();
    })) << names().join(u',').toStdString();
    // With the original at 1300,100 the copy belongs at 1320,120, give or take 3 points in all.
    EXPECT_TRUE(near(rectOf(copy).topLeft(), notes.topLeft() + QPoint(20, 20)))
        << copy.toStdString() << " at " << rectOf(copy).x() << "," << rectOf(copy).y() << ", notes.txt at " << notes.x() << "," << notes.y();
    EXPECT_EQ(rectOf(QStringLiteral("notes.txt")), notes);

    // New Folder: centred where the menu was opened.
    const QPoint menuPoint(browser.left() / 2, 200);
    crawler.click(menuPoint, 3);
    menu = crawler.waitForActiveMenu();
    ASSERT_FALSE(menu.isEmpty()) << s.report();
    ASSERT_TRUE(choose(menu, QStringLiteral("New Folder")));
    ASSERT_TRUE(waitFor([&] { return names().contains(QStringLiteral("untitled folder")); })) << names().join(u',').toStdString();
    EXPECT_TRUE(near(rectOf(QStringLiteral("untitled folder")).center(), menuPoint))
        << rectOf(QStringLiteral("untitled folder")).center().x() << "," << rectOf(QStringLiteral("untitled folder")).center().y();

    // A file dragged from another program: under the pointer.
    Helper helper;
    helper = s.spawn({QStringLiteral("/usr/bin/python3"), QStringLiteral(E2E_SOURCE_DIR "/gtk-drag.py"), uri(text)}, QStringLiteral("gtk-drag"));
    QString found;
    // xdotool prints one window id per line. The output is cleared before each try, so that an
    // earlier result is not mistaken for a new one, and the first id is used.
    ASSERT_TRUE(waitFor([&] {
        found.clear();
        s.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral("e2e drag source")}, &found);
        return !found.trimmed().isEmpty();
    })) << s.report();
    const QRect source = s.windowGeometry(found.trimmed().split(QLatin1Char('\n')).first().toULongLong());
    ASSERT_TRUE(source.isValid());
    // The window can be visible before the helper is prepared to serve a drag, so its "ready" line
    // is awaited as well.
    ASSERT_TRUE(waitFor([&] {
        QFile out(helper.stdoutPath);
        return out.open(QIODevice::ReadOnly) && out.readAll().contains("ready");
    })) << "the drag source did not start";
    const QPoint dropPoint(browser.left() / 2, screen.height() - 160);
    // A drop inside the source's own window would not reach the desktop at all.
    ASSERT_FALSE(source.contains(dropPoint));
    ASSERT_TRUE(drag(source.center(), dropPoint));
    ASSERT_TRUE(waitFor([&] { return names().contains(QStringLiteral("a.txt")); })) << names().join(u',').toStdString() << "; " << s.report();
    // The one point to the right is the last step of drag, after which the button is released.
    EXPECT_TRUE(near(rectOf(QStringLiteral("a.txt")).center(), dropPoint + QPoint(1, 0)))
        << rectOf(QStringLiteral("a.txt")).center().x() << "," << rectOf(QStringLiteral("a.txt")).center().y();
    s.stop();
}

// Two runs on one Desktop folder (outside the sessions' homes) and one settings folder, the
// second on a primary screen 520 points wider, as after a new monitor.
TEST(DesktopScreens, AWiderPrimaryScreenMovesTheIconsWithItsRightEdge)
{
    // Each run has a session with its own home, so whatever must outlast the first run lies here:
    // the Desktop folder and a copy of the settings.
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    const QString desk = shared.path() + QStringLiteral("/Desk");
    ASSERT_TRUE(QDir().mkpath(desk + QStringLiteral("/Projects")));
    QFile notes(desk + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();
    const QString kept = shared.path() + QStringLiteral("/settings");
    qputenv("OMBRIX_TEST_INTERFACE", "1");
    // One complete run: settings are copied in before the launch, the desktop is shown, body does
    // its checks, and the settings are copied out after the stop. An ASSERT or a skip in here
    // leaves this lambda alone, not the test, which is why the caller looks at the outcome before
    // the second run.
    auto run = [&](const QSize &screen, const std::function<void(E2ESession &, MenuCrawler &, const std::function<QRect(const QString &)> &)> &body) {
        E2ESession s(SessionOptions{screen});
        if (!s.missingTool().isEmpty())
            GTEST_SKIP() << s.error().toStdString();
        ASSERT_TRUE(s.ready()) << s.error().toStdString();
        s.file(QStringLiteral(".config/user-dirs.dirs"), "XDG_DESKTOP_DIR=\"" + QFile::encodeName(desk) + "\"\n");
        const QString settings = s.path(QStringLiteral(".local/share/Ombrix/Settings/Desktop"));
        QDir().mkpath(settings);
        // In the first run the kept folder does not exist yet, so the list is empty and the
        // program starts without settings.
        for (const QString &f : QDir(kept).entryList(QDir::Files))
            QFile::copy(kept + QLatin1Char('/') + f, settings + QLatin1Char('/') + f);
        ASSERT_TRUE(s.launch());
        MenuCrawler crawler(s, QStringLiteral("desktop"));
        auto items = [&] { return crawler.state().value(QStringLiteral("desktop")).toArray().at(0).toObject().value(QStringLiteral("items")).toArray(); };
        auto rectOf = [&](const QString &name) {
            for (const QJsonValue &v : items())
                if (v.toObject().value(QStringLiteral("name")).toString() == name)
                    return MenuCrawler::rect(v.toObject().value(QStringLiteral("rect")));
            // A null rectangle is not valid, so the wait below goes on until both icons have been
            // listed.
            return QRect();
        };
        ASSERT_TRUE(crawler.perform(QStringLiteral("showDesktopAction:"), 0));
        ASSERT_TRUE(waitFor([&] { return rectOf(QStringLiteral("notes.txt")).isValid() && rectOf(QStringLiteral("Projects")).isValid(); }))
            << s.report();
        body(s, crawler, rectOf);
        // The program must have stopped before its settings are copied, so that places written on
        // quitting are included.
        s.stop();
        QDir().mkpath(kept);
        for (const QString &f : QDir(settings).entryList(QDir::Files)) {
            // QFile::copy refuses an existing target, so the copy kept by the previous run is
            // removed first.
            QFile::remove(kept + QLatin1Char('/') + f);
            QFile::copy(settings + QLatin1Char('/') + f, kept + QLatin1Char('/') + f);
        }
    };
    // Declared outside the two runs, because the second compares its icons with the places the
    // first one ended with.
    QRect notesPlace, projectsPlace;
    run(QSize(1400, 1000), [&](E2ESession &s, MenuCrawler &, const std::function<QRect(const QString &)> &rectOf) {
        // notes.txt dragged left of the browser window.
        const QPoint from = rectOf(QStringLiteral("notes.txt")).center();
        ASSERT_GT(s.bounds().left(), 150) << "the fixture needs desktop left of the browser";
        const QPoint to(s.bounds().left() / 2, 300);
        auto n = [](int v) { return QString::number(v); };
        ASSERT_TRUE(s.click(from));
        s.xdotool({QStringLiteral("sleep"), QStringLiteral("0.8")});
        ASSERT_TRUE(s.xdotool({QStringLiteral("mousemove"), n(from.x()), n(from.y()), QStringLiteral("mousedown"), QStringLiteral("1")}));
        for (const QPoint &p : {from + QPoint(8, 8), from + QPoint(20, 20), (from + to) / 2, to - QPoint(6, 6), to})
            s.xdotool({QStringLiteral("mousemove"), n(p.x()), n(p.y()), QStringLiteral("sleep"), QStringLiteral("0.15")});
        // The button is released at the target itself, without the extra step of the fixture's
        // drag. The exact spot does not matter here, as the place really taken is recorded below.
        s.xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
        ASSERT_TRUE(waitFor([&] { return rectOf(QStringLiteral("notes.txt")).center().x() < s.bounds().left(); })) << s.report();
        notesPlace = rectOf(QStringLiteral("notes.txt"));
        projectsPlace = rectOf(QStringLiteral("Projects"));
    });
    // Without the places from the first run the second has nothing to compare with.
    if (HasFatalFailure() || IsSkipped())
        return;
    run(QSize(1920, 1000), [&](E2ESession &s, MenuCrawler &, const std::function<QRect(const QString &)> &rectOf) {
        // Both follow the right edge, 520 points further right; places known for the other frame
        // are taken and kept for this one.
        EXPECT_TRUE(waitFor([&] { return rectOf(QStringLiteral("notes.txt")) == notesPlace.translated(520, 0); }))
            << rectOf(QStringLiteral("notes.txt")).x() << "," << rectOf(QStringLiteral("notes.txt")).y() << " from " << notesPlace.x() << ","
            << notesPlace.y() << "; " << s.report();
        // Projects was never dragged, and it has to move by the same 1920 - 1400 = 520: an icon at
        // x = 1300 is expected at 1820.
        EXPECT_EQ(rectOf(QStringLiteral("Projects")), projectsPlace.translated(520, 0));
    });
    qunsetenv("OMBRIX_TEST_INTERFACE");
}

TEST_F(Desktop, ACtrlDragMakesACopyWhereItIsDropped)
{
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(toggleDesktop(true));
    ASSERT_TRUE(waitFor([&] { return names().contains(QStringLiteral("notes.txt")); })) << s.report();
    const QRect browser = s.bounds();
    ASSERT_GT(browser.left(), 150) << "the fixture needs desktop left of the browser";
    auto rectOf = [&](const QString &name) { return MenuCrawler::rect(item(name).value(QStringLiteral("rect"))); };
    const QRect notes = rectOf(QStringLiteral("notes.txt"));
    ASSERT_TRUE(s.click(iconCentre(QStringLiteral("notes.txt"))));
    s.xdotool({QStringLiteral("sleep"), QStringLiteral("0.8")});
    const QPoint from = iconCentre(QStringLiteral("notes.txt"));
    const QPoint to(browser.left() / 2, 400);
    ASSERT_TRUE(s.xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl")}));
    // The result is kept and asserted after keyup, so that Ctrl is released even when the drag
    // fails. The key is held from before the press until after the drop, because it has to be down
    // when the drop is made.
    const bool dragged = drag(from, to);
    s.xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl")});
    ASSERT_TRUE(dragged);
    QString copy;
    ASSERT_TRUE(waitFor([&] {
        for (const QString &n : names())
            if (n.startsWith(QLatin1String("notes")) && n != QLatin1String("notes.txt"))
                copy = n;
        return !copy.isEmpty();
    })) << names().join(u',').toStdString() << "; " << s.report();
    // The copy where it was dropped (the drag's distance from its original), the original in place.
    const QPoint moved = to + QPoint(1, 0) - from;
    // The top left corners are compared, so the copy keeps the grip the pointer had on the
    // original. For a drag from 1350,140 to 150,400 the distance is -1199,260, the extra point of
    // drag included.
    EXPECT_LE((rectOf(copy).topLeft() - (notes.topLeft() + moved)).manhattanLength(), 3)
        << rectOf(copy).x() << "," << rectOf(copy).y() << " for " << (notes.topLeft() + moved).x() << "," << (notes.topLeft() + moved).y();
    EXPECT_EQ(rectOf(QStringLiteral("notes.txt")), notes);
    EXPECT_TRUE(s.exists(QStringLiteral("Bureau/notes.txt")));
}
