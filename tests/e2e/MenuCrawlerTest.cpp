// The menu crawler: every enabled item of every main menu, of the views' contextual menus (on a
// selection and on empty space) and every toolbar item chosen once with real input, with a file
// selected in a sandbox folder; after each, the program lives and answers, and whatever the item
// opened is dismissed; a disabled item's command is refused. One case per menu, so that they run
// side by side, each on its own screen, bus and home.
//
// External applications run inside the case: the home's data folders hold one application, a
// recorder that only touches a file, made the default for the sandbox's kinds of files and for web
// addresses, and the system's applications are out of sight (the data directories hold only the
// MIME database and the icons), so Open, Open With and the help and web items start nothing else.

#include "E2ESession.h"
#include "MenuCrawler.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>
#include <gtest/gtest.h>
#include <iostream>

using namespace e2e;

namespace {

const QString kWindowInterface = QStringLiteral("org.ombrix.Ombrix.Window1");

// Items the crawler never chooses, each with its reason. (Quit, Close, Hide and the items that
// open dialogs or other windows are chosen: the crawler answers Cancel, dismisses what they open
// and brings a window back.) Besides these, the crawler reaches only what a plain click reaches:
// the alternates shown while Alt is held (Close Other Tabs, Close All) are not chosen, and a
// submenu more than three levels down is not opened.
const QMap<QString, QString> kNotChosen = {
    // Fetches the update feed over the network, which a test never reaches.
    {QStringLiteral("Help/Check for Updates..."), QStringLiteral("network")},
};

// Items after which the program may end by itself (exit status 0), each with the reason: the next
// item starts a new run.
const QMap<QString, QString> kMayEndTheRun = {
    {QStringLiteral("File/Close"), QStringLiteral("closes the only window")},
    {QStringLiteral("File/Close All"), QStringLiteral("closes every window")},
    {QStringLiteral("File/Close Tab"), QStringLiteral("the only tab of the only window")},
};

// Items whose effect the crawler cannot see, each with the reason; "Menu/*" stands for all items
// below Menu. The contextual menus' entries begin with "Contextual/".
const QMap<QString, QString> kEffectNotVisible = {
    {QStringLiteral("Edit/Copy"), QStringLiteral("the clipboard")},
    {QStringLiteral("Contextual/Copy"), QStringLiteral("the clipboard")},
    {QStringLiteral("Contextual/Copy Path/*"), QStringLiteral("the clipboard")},
    {QStringLiteral("File/Copy Path/*"), QStringLiteral("the clipboard")},
    {QStringLiteral("Edit/Owner/*"), QStringLiteral("ownership is not among the files' details compared, and may be the file's already")},
    {QStringLiteral("Edit/Group/*"), QStringLiteral("ownership is not among the files' details compared, and may be the file's already")},
    {QStringLiteral("File/Labels/*"), QStringLiteral("labels are extended attributes, not compared")},
    {QStringLiteral("View/as List"), QStringLiteral("the case's view is a list already")},
    {QStringLiteral("View/Arrange By/*"), QStringLiteral("four items may keep their order; the choice shows as a check mark")},
    {QStringLiteral("View/Sort By/*"), QStringLiteral("four items may keep their order; the choice shows as a check mark")},
    {QStringLiteral("Toolbar/Show Hidden Files"), QStringLiteral("the sandbox holds no hidden file")},
    {QStringLiteral("Contextual/Compress with Format/ZIP with Password"), QStringLiteral("its password prompt comes later than the check")},
    {QStringLiteral("Contextual/Tags"), QStringLiteral("a row of label dots: labels are extended attributes, not compared")},
    {QStringLiteral("Contextual/Reports/Report"), QStringLiteral("the report is the selection's paths on the clipboard")},
};

// Items known to fail, each until the fix of the defect named is merged; a case fails on any other
// finding, and prints the items of this list that no longer fail.
const QMap<QString, QString> kExpectedFailures = {};

class Crawl : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!s.missingTool().isEmpty())
            GTEST_SKIP() << s.error().toStdString();
        ASSERT_TRUE(s.ready()) << s.error().toStdString();
        qputenv("OMBRIX_TEST_INTERFACE", "1");
        sandbox = s.dir(QStringLiteral("sandbox"));
        notes = s.path(QStringLiteral("sandbox/notes.txt"));
        makeFixtures();
        installRecorder();
    }
    void TearDown() override
    {
        qunsetenv("OMBRIX_TEST_INTERFACE");
        qunsetenv("XDG_DATA_DIRS");
    }

    // The sandbox: two folders (one with a file), a text file (the selection) and a document.
    void makeFixtures()
    {
        s.dir(QStringLiteral("sandbox/folder1"));
        s.dir(QStringLiteral("sandbox/folder2"));
        if (!s.exists(QStringLiteral("sandbox/folder1/inner.txt")))
            s.file(QStringLiteral("sandbox/folder1/inner.txt"), "inner\n");
        if (!s.exists(QStringLiteral("sandbox/notes.txt")))
            s.file(QStringLiteral("sandbox/notes.txt"), "notes\n");
        if (!s.exists(QStringLiteral("sandbox/readme.md")))
            s.file(QStringLiteral("sandbox/readme.md"), "# readme\n");
    }

    // The only application the program can find: it records that it ran.
    void installRecorder()
    {
        const QString data = s.dir(QStringLiteral(".e2e-data"));
        for (const char *shared : {"mime", "icons", "pixmaps"})
            QFile::link(QStringLiteral("/usr/share/") + QLatin1String(shared), data + QLatin1Char('/') + QLatin1String(shared));
        qputenv("XDG_DATA_DIRS", data.toLocal8Bit());
        s.file(QStringLiteral(".local/share/applications/e2e-recorder.desktop"),
               QStringLiteral("[Desktop Entry]\nType=Application\nName=Recorder\nExec=touch %1/recorder-ran\n"
                              "MimeType=text/plain;text/markdown;text/html;application/pdf;x-scheme-handler/http;x-scheme-handler/https;\n")
                   .arg(s.home())
                   .toUtf8());
        QByteArray defaults = "[Default Applications]\n";
        for (const char *type : {"text/plain", "text/markdown", "text/html", "application/pdf", "x-scheme-handler/http", "x-scheme-handler/https"})
            defaults += QByteArray(type) + "=e2e-recorder.desktop\n";
        s.file(QStringLiteral(".config/mimeapps.list"), defaults);
    }

    // Raises and focuses an X window; the caller waits for the focus (xdotool's own wait has no
    // end of its own when the window manager does not give it).
    void activate(const QString &window)
    {
        s.xdotool({QStringLiteral("windowactivate"), window});
    }

    QString frontWindow()
    {
        const QStringList windows = s.browserWindows();
        return windows.isEmpty() ? QString() : windows.first();
    }

    // Before each item: the program runs, one browser window shows the sandbox in the case's view
    // with the text file selected, and has the focus.
    bool restore(MenuCrawler &c)
    {
        if (tryRestore(c))
            return true;
        // What an item left cannot be undone from outside (a cut keeps its items out of the
        // view): a new run.
        s.stop();
        return tryRestore(c);
    }

    bool tryRestore(MenuCrawler &c)
    {
        // A program that runs but no longer answers would make every call below wait its whole
        // deadline: a new run.
        if (s.running() && c.state().isEmpty())
            s.stop();
        if (!s.running() && !s.launch({sandbox}))
            return false;
        makeFixtures();
        if (!c.dismissAll())
            return false;
        // A minimized or hidden window comes back as the window manager brings it.
        for (const QJsonValue &w : c.state().value(QStringLiteral("windows")).toArray())
            if (w.toObject().value(QStringLiteral("browser")).toBool() && w.toObject().value(QStringLiteral("minimized")).toBool()) {
                const QString id = w.toObject().value(QStringLiteral("id")).toString();
                activate(id);
                waitFor([&] { return c.state().value(QStringLiteral("focus")).toObject().value(QStringLiteral("window")).toString() == id; }, 3s);
                break;
            }
        if (frontWindow().isEmpty()) {
            s.call(kAppPath, QStringLiteral("org.freedesktop.Application"), QStringLiteral("Activate"), {QVariantMap()});
            if (!waitFor([&] { return !frontWindow().isEmpty(); }, 3s))
                s.call(kAppPath, QStringLiteral("org.freedesktop.Application"), QStringLiteral("Open"),
                       {QStringList{QUrl::fromLocalFile(sandbox).toString()}, QVariantMap()});
            if (!waitFor([&] { return !frontWindow().isEmpty(); }))
                return false;
            c.dismissAll();
        }
        const QString window = frontWindow();
        if (s.target(window) != sandbox) {
            s.call(window, kWindowInterface, QStringLiteral("SetTarget"), {sandbox});
            if (!waitFor([&] { return s.target(window) == sandbox; }))
                return false;
        }
        if (s.currentView(window) != view) {
            s.call(window, kWindowInterface, QStringLiteral("SetCurrentView"), {view});
            if (!waitFor([&] { return s.currentView(window) == view; }))
                return false;
        }
        if (s.selection() != QStringList{notes}) {
            s.setSelection({notes});
            if (!waitFor([&] { return s.selection() == QStringList{notes}; }))
                return false;
        }
        // The keyboard focus in the browser window.
        QJsonObject st = c.state();
        QString browserId;
        for (const QJsonValue &w : st.value(QStringLiteral("windows")).toArray())
            if (w.toObject().value(QStringLiteral("browser")).toBool())
                browserId = w.toObject().value(QStringLiteral("id")).toString();
        if (browserId.isEmpty())
            return false;
        c.setMainWindow(browserId);
        if (st.value(QStringLiteral("focus")).toObject().value(QStringLiteral("window")).toString() != browserId) {
            activate(browserId);
            if (!waitFor([&] { return c.state().value(QStringLiteral("focus")).toObject().value(QStringLiteral("window")).toString() == browserId; }, 3s))
                return false;
            st = c.state();
        }
        // The keyboard focus in the view, where a person's click on the selected file's icon puts it.
        const QJsonObject browser = st.value(QStringLiteral("browser")).toObject();
        if (!browser.value(QStringLiteral("focused")).toBool()) {
            const QRect icon = MenuCrawler::rect(browser.value(QStringLiteral("selectionRect")));
            if (icon.isEmpty())
                return false;
            c.click(icon.center());
            return waitFor([&] { return c.state().value(QStringLiteral("browser")).toObject().value(QStringLiteral("focused")).toBool(); }, 3s)
                && s.selection() == QStringList{notes};
        }
        return true;
    }

    void report(const MenuCrawler &c)
    {
        std::cout << "chosen: " << c.chosen().size() << " items; disabled items refused: " << c.refusedChecked().size() << "\n";
        for (const QString &item : c.noVisibleEffect())
            std::cout << "no visible effect: " << item.toStdString() << "\n";
        for (const QString &seen : c.expectedSeen())
            std::cout << "expected failure, pending fix: " << seen.toStdString() << "\n";
        for (const QString &gone : c.expectedNotSeen(expectedHere))
            std::cout << "no longer fails (drop it from the list): " << gone.toStdString() << "\n";
        EXPECT_TRUE(c.findings().isEmpty()) << c.findings().join(QLatin1Char('\n')).toStdString() << "\n" << s.report();
        EXPECT_TRUE(s.alive());
    }

    // The expected failures whose path begins with `prefix` ("File/"), made relative to the menu.
    static QMap<QString, QString> below(const QMap<QString, QString> &list, const QString &prefix)
    {
        QMap<QString, QString> out;
        for (auto it = list.cbegin(); it != list.cend(); ++it)
            if (it.key().startsWith(prefix))
                out.insert(it.key().mid(prefix.size()), it.value());
        return out;
    }

    void crawlMainMenu(const QString &title)
    {
        ASSERT_TRUE(s.launch({sandbox}));
        MenuCrawler c(s, title);
        if (title == QLatin1String("Window"))
            ASSERT_TRUE(waitForMenuPlugins(c)) << s.report();
        c.compareTopLevelOpenings = true;
        c.setEffectNotVisible(below(kEffectNotVisible, title + QLatin1Char('/')));
        c.setMayEndTheRun(below(kMayEndTheRun, title + QLatin1Char('/')));
        expectedHere = below(kExpectedFailures, title + QLatin1Char('/'));
        c.crawl(
            [title](MenuCrawler &crawler, QString *why) {
                for (const QJsonValue &m : crawler.state().value(QStringLiteral("menuBar")).toArray())
                    if (m.toObject().value(QStringLiteral("title")).toString() == title)
                        return crawler.click(MenuCrawler::centre(m.toObject().value(QStringLiteral("rect"))));
                *why = QStringLiteral("the menu bar has no \"%1\"").arg(title);
                return false;
            },
            [this](MenuCrawler &crawler) { return restore(crawler); }, below(kNotChosen, title + QLatin1Char('/')), expectedHere);
        report(c);
    }

    // The menu plug-ins are made a moment after start, and the plug-in that ships with Ombrix then
    // enables Window > Plug-ins: waits for that, so that every opening of the menu sees the same.
    bool waitForMenuPlugins(MenuCrawler &c)
    {
        const bool ready = waitFor([&] {
            c.closeMenus(true);
            for (const QJsonValue &m : c.state().value(QStringLiteral("menuBar")).toArray())
                if (m.toObject().value(QStringLiteral("title")).toString() == QLatin1String("Window")) {
                    c.click(MenuCrawler::centre(m.toObject().value(QStringLiteral("rect"))));
                    const QJsonObject item = menuItemTitled(c.waitForActiveMenu(), QStringLiteral("Plug-ins"));
                    return item.value(QStringLiteral("enabled")).toBool() && item.value(QStringLiteral("submenu")).toBool();
                }
            return false;
        });
        c.closeMenus(true);
        return ready;
    }

    // The contextual menu of the view, on the selected file or on the view's empty space below
    // the items.
    void crawlContextualMenu(const QString &viewName, bool onSelection)
    {
        view = viewName;
        ASSERT_TRUE(s.launch({sandbox}));
        const QString name = QStringLiteral("Contextual %1 %2").arg(viewName, onSelection ? QStringLiteral("selection") : QStringLiteral("empty"));
        MenuCrawler c(s, name);
        expectedHere = below(kExpectedFailures, QStringLiteral("Contextual/"));
        c.setEffectNotVisible(below(kEffectNotVisible, QStringLiteral("Contextual/")));
        c.crawl(
            [onSelection](MenuCrawler &crawler, QString *why) {
                const QJsonObject browser = crawler.state().value(QStringLiteral("browser")).toObject();
                const QRect viewRect = MenuCrawler::rect(browser.value(QStringLiteral("rect")));
                const QRect selection = MenuCrawler::rect(browser.value(QStringLiteral("selectionRect")));
                if (onSelection && selection.isEmpty()) {
                    *why = QStringLiteral("the selected file is not shown");
                    return false;
                }
                if (viewRect.isEmpty()) {
                    *why = QStringLiteral("no view is shown");
                    return false;
                }
                const QPoint at = onSelection ? selection.center() : QPoint(viewRect.center().x(), viewRect.bottom() - 20);
                return crawler.click(at, 3);
            },
            [this](MenuCrawler &crawler) { return restore(crawler); }, below(kNotChosen, QStringLiteral("Contextual/")), expectedHere);
        report(c);
    }

    E2ESession s;
    QString sandbox, notes;
    QString view = QStringLiteral("list view");
    QMap<QString, QString> expectedHere;
};

} // namespace

TEST_F(Crawl, FileMenu) { crawlMainMenu(QStringLiteral("File")); }
TEST_F(Crawl, EditMenu) { crawlMainMenu(QStringLiteral("Edit")); }
TEST_F(Crawl, ViewMenu) { crawlMainMenu(QStringLiteral("View")); }
TEST_F(Crawl, GoMenu) { crawlMainMenu(QStringLiteral("Go")); }
TEST_F(Crawl, WindowMenu) { crawlMainMenu(QStringLiteral("Window")); }
TEST_F(Crawl, HelpMenu) { crawlMainMenu(QStringLiteral("Help")); }

TEST_F(Crawl, ContextualMenuListSelection) { crawlContextualMenu(QStringLiteral("list view"), true); }
TEST_F(Crawl, ContextualMenuListEmptySpace) { crawlContextualMenu(QStringLiteral("list view"), false); }
TEST_F(Crawl, ContextualMenuIconSelection) { crawlContextualMenu(QStringLiteral("icon view"), true); }
TEST_F(Crawl, ContextualMenuIconEmptySpace) { crawlContextualMenu(QStringLiteral("icon view"), false); }
TEST_F(Crawl, ContextualMenuColumnSelection) { crawlContextualMenu(QStringLiteral("column view"), true); }
TEST_F(Crawl, ContextualMenuColumnEmptySpace) { crawlContextualMenu(QStringLiteral("column view"), false); }

// Every toolbar item clicked once; a disabled one's command refused.
TEST_F(Crawl, Toolbar)
{
    ASSERT_TRUE(s.launch({sandbox}));
    MenuCrawler c(s, QStringLiteral("Toolbar"));
    expectedHere = below(kExpectedFailures, QStringLiteral("Toolbar/"));
    c.setEffectNotVisible(below(kEffectNotVisible, QStringLiteral("Toolbar/")));
    ASSERT_TRUE(restore(c));
    const QJsonArray items = c.state().value(QStringLiteral("toolbar")).toArray();
    ASSERT_FALSE(items.isEmpty());
    for (const QJsonValue &v : items) {
        const QJsonObject item = v.toObject();
        const QString name = item.value(QStringLiteral("identifier")).toString();
        if (!item.value(QStringLiteral("visible")).toBool() || kNotChosen.contains(QStringLiteral("Toolbar/") + name))
            continue;
        if (!restore(c))
            break;
        // Its place now (an earlier item may have moved it).
        QJsonObject now;
        for (const QJsonValue &w : c.state().value(QStringLiteral("toolbar")).toArray())
            if (w.toObject().value(QStringLiteral("identifier")).toString() == name)
                now = w.toObject();
        if (now.isEmpty() || !now.value(QStringLiteral("visible")).toBool())
            continue;
        if (!now.value(QStringLiteral("enabled")).toBool()) {
            const QString action = now.value(QStringLiteral("action")).toString();
            if (!action.isEmpty()) {
                bool answered = false;
                EXPECT_FALSE(c.perform(action, 0, &answered) && answered) << "disabled toolbar item " << name.toStdString() << " acted";
            }
            continue;
        }
        const QString before = c.snapshot();
        // The view-style control: its first segment (icons), as the case's view is a list.
        const QRect r = MenuCrawler::rect(now.value(QStringLiteral("rect")));
        c.click(name == QStringLiteral("View") ? QPoint(r.x() + r.width() / 6, r.center().y()) : r.center());
        c.afterChoosing(name, expectedHere, before);
    }
    report(c);
}
