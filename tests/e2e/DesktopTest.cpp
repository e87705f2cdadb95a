// Ombrix's desktop (Window > Show Ombrix Desktop) as a person meets it under openbox: a window the
// window manager takes for the desktop, below the browser windows and on every workspace, showing
// the Desktop folder that user-dirs.dirs names and the disks; clicks, Shift and band selection,
// renaming in place, a double click that opens a folder, a file dragged onto a folder's icon; the
// entry that brings it back at the next login; and the refusal when another program draws the
// desktop already. Its state is read from the test interface ("desktop"), the window manager's
// view of it with xprop, as another program sees it.

#include "MenuCrawler.h"
#include "SandboxSession.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <iostream>

using namespace e2e;

class Desktop : public SandboxSession {
protected:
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
    QJsonArray windows() { return crawler.state().value(QStringLiteral("desktop")).toArray(); }
    QJsonObject firstWindow() { return windows().at(0).toObject(); }
    QJsonObject item(const QString &name)
    {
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
    QStringList selectedNames()
    {
        QStringList out;
        for (const QJsonValue &v : firstWindow().value(QStringLiteral("items")).toArray())
            if (v.toObject().value(QStringLiteral("selected")).toBool())
                out << v.toObject().value(QStringLiteral("name")).toString();
        return out;
    }
    QPoint iconCentre(const QString &name) { return MenuCrawler::rect(item(name).value(QStringLiteral("iconRect"))).center(); }
    ::testing::AssertionResult toggleDesktop(bool shown)
    {
        if (!crawler.perform(QStringLiteral("showDesktopAction:"), 0))
            return ::testing::AssertionFailure() << "Show Ombrix Desktop refused; " << s.report();
        if (!waitFor([&] { return windows().isEmpty() != shown; }))
            return ::testing::AssertionFailure() << "the desktop is " << (shown ? "not shown" : "still shown") << "; " << s.report();
        return ::testing::AssertionSuccess();
    }
    QString xprop(const QStringList &arguments)
    {
        QByteArray out;
        s.run(QStringList{QStringLiteral("xprop")} + arguments, &out);
        return QString::fromUtf8(out).trimmed();
    }
    bool drag(QPoint from, QPoint to)
    {
        auto n = [](int v) { return QString::number(v); };
        if (!s.xdotool({QStringLiteral("mousemove"), n(from.x()), n(from.y()), QStringLiteral("mousedown"), QStringLiteral("1")}))
            return false;
        for (const QPoint &p : {from + QPoint(8, 8), from + QPoint(20, 20), (from + to) / 2, to - QPoint(6, 6), to})
            if (!s.xdotool({QStringLiteral("mousemove"), n(p.x()), n(p.y()), QStringLiteral("sleep"), QStringLiteral("0.15")}))
                return false;
        s.xdotool({QStringLiteral("mousemove"), n(to.x() + 1), n(to.y()), QStringLiteral("sleep"), QStringLiteral("0.2")});
        return s.xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    }
    QString autostart() const { return s.path(QStringLiteral(".config/autostart/org.ombrix.Ombrix.Desktop.desktop")); }

    MenuCrawler crawler{s, QStringLiteral("desktop")};
};

TEST_F(Desktop, ShowsTheDesktopFolderAndTheDisksBelowEveryWindowOnEveryWorkspace)
{
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(toggleDesktop(true));
    ASSERT_TRUE(waitFor([&] { return names().contains(QStringLiteral("notes.txt")); })) << s.report();
    const QJsonObject window = firstWindow();
    EXPECT_EQ(MenuCrawler::rect(window.value(QStringLiteral("rect"))), QRect(QPoint(0, 0), SessionOptions().screen));
    const QStringList shown = names();
    EXPECT_TRUE(shown.contains(QStringLiteral("Projects"))) << shown.join(u',').toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral(".secret"))) << shown.join(u',').toStdString();
    // The disks come first: the root file system is one of them.
    bool root = false;
    for (const QJsonValue &v : window.value(QStringLiteral("items")).toArray())
        root = root || v.toObject().value(QStringLiteral("path")).toString() == QLatin1String("/");
    EXPECT_TRUE(root) << shown.join(u',').toStdString();

    // The window manager's view: a desktop window, on every workspace, under the browser window.
    const QString id = window.value(QStringLiteral("id")).toString();
    EXPECT_TRUE(xprop({QStringLiteral("-id"), id, QStringLiteral("_NET_WM_WINDOW_TYPE")})
                    .contains(QLatin1String("= _NET_WM_WINDOW_TYPE_DESKTOP")));
    EXPECT_TRUE(waitFor([&] { return xprop({QStringLiteral("-id"), id, QStringLiteral("_NET_WM_DESKTOP")}).endsWith(QLatin1String("= 4294967295")); }));
    QString browser;
    for (const QJsonValue &v : crawler.state().value(QStringLiteral("windows")).toArray())
        if (v.toObject().value(QStringLiteral("browser")).toBool())
            browser = v.toObject().value(QStringLiteral("id")).toString();
    ASSERT_FALSE(browser.isEmpty());
    auto hex = [](const QString &decimal) { return QStringLiteral("0x") + QString::number(decimal.toULongLong(), 16); };
    const QString stacking = xprop({QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    ASSERT_TRUE(stacking.contains(hex(id)) && stacking.contains(hex(browser))) << stacking.toStdString();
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
    EXPECT_TRUE(entry.readAll().contains("Exec=ombrix --no-window"));

    const QString shot = s.screenshot(QStringLiteral("desktop"));
    ASSERT_FALSE(shot.isEmpty());
    const QString kept = QDir::currentPath() + QStringLiteral("/desktop") + shot.mid(shot.lastIndexOf(QLatin1Char('.')));
    QFile::remove(kept);
    EXPECT_TRUE(QFile::copy(shot, kept));
    RecordProperty("screenshot", kept.toStdString());
    std::cout << "screenshot of the desktop: " << kept.toStdString() << "\n";

    // Minimize All and Close All leave the desktop alone, and it keeps Ombrix running.
    ASSERT_TRUE(crawler.perform(QStringLiteral("minimizeAllAction:"), 0));
    ASSERT_TRUE(crawler.perform(QStringLiteral("closeAllAction:"), 0));
    EXPECT_TRUE(waitFor([&] { return s.browserWindows().isEmpty(); })) << s.report();
    EXPECT_TRUE(s.alive());
    ASSERT_EQ(windows().size(), 1);
    EXPECT_TRUE(firstWindow().value(QStringLiteral("visible")).toBool());
    EXPECT_FALSE(xprop({QStringLiteral("-id"), id, QStringLiteral("_NET_WM_STATE")}).contains(QLatin1String("HIDDEN")))
        << xprop({QStringLiteral("-id"), id, QStringLiteral("_NET_WM_STATE")}).toStdString();

    // Hide Ombrix Desktop: gone, and not back at the next login.
    ASSERT_TRUE(toggleDesktop(false));
    EXPECT_FALSE(QFile::exists(autostart()));
}

TEST_F(Desktop, ClicksBandsRenamingOpeningAndDraggingIntoAFolder)
{
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(toggleDesktop(true));
    ASSERT_TRUE(waitFor([&] { return names().contains(QStringLiteral("notes.txt")) && names().contains(QStringLiteral("Projects")); }))
        << s.report();

    ASSERT_TRUE(s.click(iconCentre(QStringLiteral("notes.txt"))));
    EXPECT_TRUE(waitFor([&] { return selectedNames() == QStringList{QStringLiteral("notes.txt")}; })) << selectedNames().join(u',').toStdString();
    ASSERT_TRUE(s.xdotool({QStringLiteral("keydown"), QStringLiteral("shift")}));
    s.click(iconCentre(QStringLiteral("Projects")));
    s.xdotool({QStringLiteral("keyup"), QStringLiteral("shift")});
    EXPECT_TRUE(waitFor([&] { return selectedNames().size() == 2; })) << selectedNames().join(u',').toStdString();
    // A click on the empty desktop empties the selection; a band from there over the two selects them.
    const QSize screen = SessionOptions().screen;
    ASSERT_TRUE(s.click(QPoint(screen.width() / 2, screen.height() - 5)));
    EXPECT_TRUE(waitFor([&] { return selectedNames().isEmpty(); }));
    const QRect notes = MenuCrawler::rect(item(QStringLiteral("notes.txt")).value(QStringLiteral("rect")));
    const QRect projects = MenuCrawler::rect(item(QStringLiteral("Projects")).value(QStringLiteral("rect")));
    const QRect both = notes.united(projects);
    ASSERT_TRUE(drag(QPoint(both.left() - 10, both.bottom() + 40), both.center() + QPoint(0, 0)));
    EXPECT_TRUE(waitFor([&] { return selectedNames().contains(QStringLiteral("notes.txt")); })) << selectedNames().join(u',').toStdString();

    // F2 renames the one selected icon in place.
    ASSERT_TRUE(s.click(iconCentre(QStringLiteral("notes.txt"))));
    ASSERT_TRUE(waitFor([&] { return selectedNames() == QStringList{QStringLiteral("notes.txt")}; }));
    ASSERT_TRUE(s.key(QStringLiteral("F2")));
    ASSERT_TRUE(waitFor([&] { return firstWindow().value(QStringLiteral("renaming")).toBool(); })) << s.report();
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(s.type(QStringLiteral("memo.txt")));
    ASSERT_TRUE(s.key(QStringLiteral("Return")));
    EXPECT_TRUE(waitFor([&] { return s.exists(QStringLiteral("Bureau/memo.txt")) && !s.exists(QStringLiteral("Bureau/notes.txt")); }))
        << s.report();
    ASSERT_TRUE(waitFor([&] { return !item(QStringLiteral("memo.txt")).isEmpty(); })) << names().join(u',').toStdString();

    // The file dragged onto the folder's icon goes into the folder.
    ASSERT_TRUE(drag(iconCentre(QStringLiteral("memo.txt")), iconCentre(QStringLiteral("Projects"))));
    EXPECT_TRUE(waitFor([&] { return s.exists(QStringLiteral("Bureau/Projects/memo.txt")); })) << s.report();
    EXPECT_TRUE(waitFor([&] { return item(QStringLiteral("memo.txt")).isEmpty(); }));

    // A double click opens the folder in a browser window.
    ASSERT_TRUE(s.click(iconCentre(QStringLiteral("Projects")), 1, 2));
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
    Helper owner = s.spawn({QStringLiteral("/usr/bin/python3"), QStringLiteral(E2E_SOURCE_DIR "/desktop-owner.py")}, QStringLiteral("desktop-owner"));
    ASSERT_TRUE(waitFor([&] {
        QFile out(owner.stdoutPath);
        return out.open(QIODevice::ReadOnly) && out.readAll().contains("owned");
    })) << "the other desktop did not start";
    ASSERT_TRUE(crawler.perform(QStringLiteral("showDesktopAction:"), 0));
    // An alert says why; nothing is drawn and nothing is set to start at the next login.
    EXPECT_TRUE(waitFor([&] { return s.programStderr().contains("the desktop belongs to"); })) << s.report();
    EXPECT_TRUE(waitFor([&] {
        for (const QJsonValue &v : crawler.state().value(QStringLiteral("windows")).toArray())
            if (v.toObject().value(QStringLiteral("class")).toString() == QLatin1String("QMessageBox"))
                return true;
        return false;
    })) << s.report();
    EXPECT_TRUE(windows().isEmpty());
    EXPECT_FALSE(QFile::exists(autostart()));
    EXPECT_TRUE(s.alive());
}
