// The sidebar in a new window's left shelf, as a person meets it: the places and the folders the
// GTK file managers list, a click that shows a place in the browser (and the row that follows the
// browser), and File > Add to Sidebar, which the GTK file managers see too.

#include "MenuCrawler.h"
#include "SandboxSession.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QUrl>

using namespace e2e;

class Sidebar : public SandboxSession {
protected:
    // The rows of the front window's sidebar as shown.
    QList<QJsonObject> rows()
    {
        MenuCrawler crawler(s, QStringLiteral("sidebar"));
        for (const QJsonValue &v : crawler.state().value(QStringLiteral("modulePanes")).toArray()) {
            const QJsonObject pane = v.toObject();
            if (pane.value(QStringLiteral("bundle")).toString() == QLatin1String("com.velnor.Ombrix.Navrail")
                && pane.value(QStringLiteral("installed")).toBool()) {
                QList<QJsonObject> out;
                for (const QJsonValue &r : pane.value(QStringLiteral("rows")).toArray())
                    out << r.toObject();
                return out;
            }
        }
        return {};
    }
    QJsonObject row(const QString &title)
    {
        for (const QJsonObject &r : rows())
            if (r.value(QStringLiteral("title")).toString() == title && !r.value(QStringLiteral("group")).toBool())
                return r;
        return {};
    }
    QStringList titles()
    {
        QStringList out;
        for (const QJsonObject &r : rows())
            out << r.value(QStringLiteral("title")).toString();
        return out;
    }
    // Presses at `from`, moves in steps to `to` and lets go there, as a hand drags.
    bool drag(QPoint from, QPoint to)
    {
        auto n = [](int v) { return QString::number(v); };
        if (!s.xdotool({QStringLiteral("mousemove"), n(from.x()), n(from.y()), QStringLiteral("sleep"), QStringLiteral("0.2"),
                        QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("sleep"), QStringLiteral("0.3")}))
            return false;
        // In steps with pauses, so that the drag starts and its loop follows the pointer on a busy machine.
        QList<QPoint> steps{from + QPoint(3, 1), from + QPoint(6, 3), from + QPoint(12, 5), from + QPoint(20, 8)};
        for (int i = 1; i <= 6; ++i)
            steps << from + QPoint(20, 8) + (to - from - QPoint(20, 8)) * i / 6;
        steps << to + QPoint(1, 0) << to;
        for (const QPoint &p : steps)
            if (!s.xdotool({QStringLiteral("mousemove"), n(p.x()), n(p.y()), QStringLiteral("sleep"), QStringLiteral("0.12")}))
                return false;
        return s.xdotool({QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("mouseup"), QStringLiteral("1")});
    }
    // The GTK drag source (gtk-drag.py) offering one URI; its window on the screen.
    QRect startDragSource(const QString &itemUri, Helper *helper)
    {
        *helper = s.spawn({QStringLiteral("/usr/bin/python3"), QStringLiteral(E2E_SOURCE_DIR "/gtk-drag.py"), itemUri}, QStringLiteral("gtk-drag"));
        QString found;
        if (!waitFor([&] {
                found.clear();
                s.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral("e2e drag source")}, &found);
                return !found.trimmed().isEmpty();
            }))
            return {};
        return s.windowGeometry(found.trimmed().split(QLatin1Char('\n')).first().toULongLong());
    }
    QStringList favourites()
    {
        QStringList out;
        bool in = false;
        for (const QJsonObject &r : rows()) {
            if (r.value(QStringLiteral("group")).toBool()) {
                in = r.value(QStringLiteral("title")).toString() == QLatin1String("Favorites");
                continue;
            }
            if (in)
                out << r.value(QStringLiteral("title")).toString();
        }
        return out;
    }

    ::testing::AssertionResult waitForRow(const QString &title)
    {
        if (waitFor([&] { return !row(title).isEmpty(); }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no row " << title.toStdString() << " among " << titles().join(QStringLiteral(", ")).toStdString()
                                             << "; " << s.report();
    }
};

TEST_F(Sidebar, AClickOnAFavouriteShowsItAndTheRowFollowsTheBrowser)
{
    // A folder another file manager bookmarked is among the favourites of a new window.
    s.file(QStringLiteral(".config/gtk-3.0/bookmarks"), uri(beta).toUtf8() + " beta\n");
    s.dir(QStringLiteral("Documents"));
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(waitForRow(QStringLiteral("beta")));
    ASSERT_TRUE(waitForRow(QStringLiteral("Documents")));
    EXPECT_TRUE(titles().contains(QStringLiteral("Devices"))) << titles().join(QStringLiteral(", ")).toStdString();

    ASSERT_TRUE(s.click(MenuCrawler::centre(row(QStringLiteral("beta")).value(QStringLiteral("rect")))));
    ASSERT_TRUE(s.waitForTarget(beta));
    EXPECT_TRUE(waitFor([&] { return row(QStringLiteral("beta")).value(QStringLiteral("selected")).toBool(); })) << s.report();

    // The browser going elsewhere moves the highlight: to the row of that folder, or off.
    ASSERT_TRUE(s.click(MenuCrawler::centre(row(QStringLiteral("Documents")).value(QStringLiteral("rect")))));
    ASSERT_TRUE(s.waitForTarget(s.path(QStringLiteral("Documents"))));
    EXPECT_TRUE(waitFor([&] { return row(QStringLiteral("Documents")).value(QStringLiteral("selected")).toBool(); })) << s.report();
    ASSERT_TRUE(showFolder(alpha));
    EXPECT_TRUE(waitFor([&] {
        for (const QJsonObject &r : rows())
            if (r.value(QStringLiteral("selected")).toBool())
                return false;
        return true;
    })) << s.report();
    EXPECT_TRUE(s.alive());
}

TEST_F(Sidebar, AddToSidebarListsTheFolderHereAndForTheGtkFileManagers)
{
    s.file(QStringLiteral(".config/gtk-3.0/bookmarks"), "sftp://server/srv Server\n");
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(waitForRow(QFileInfo(s.home()).fileName()));
    // Only folders the file managers can open are listed: not the server.
    EXPECT_TRUE(row(QStringLiteral("Server")).isEmpty());
    ASSERT_TRUE(selectOnly(alpha));
    // File > Add to Sidebar, clicked in the menu bar's File menu.
    MenuCrawler crawler(s, QStringLiteral("add-to-sidebar"));
    ASSERT_TRUE(s.key(QStringLiteral("alt+f")));
    const QJsonObject item = menuItemTitled(crawler.waitForActiveMenu(), QStringLiteral("Add to Sidebar"));
    ASSERT_FALSE(item.isEmpty()) << s.report();
    EXPECT_TRUE(item.value(QStringLiteral("enabled")).toBool());
    ASSERT_TRUE(s.click(MenuCrawler::centre(item.value(QStringLiteral("rect")))));
    ASSERT_TRUE(waitForRow(QStringLiteral("alpha")));
    // The GTK file keeps its line and gains the folder's.
    EXPECT_TRUE(waitFor([&] { return s.read(QStringLiteral(".config/gtk-3.0/bookmarks")) == "sftp://server/srv Server\n" + uri(alpha).toUtf8() + " alpha\n"; }))
        << s.read(QStringLiteral(".config/gtk-3.0/bookmarks")).constData();
    // A click on the new row shows the folder.
    ASSERT_TRUE(showFolder(beta));
    ASSERT_TRUE(s.click(MenuCrawler::centre(row(QStringLiteral("alpha")).value(QStringLiteral("rect")))));
    EXPECT_TRUE(s.waitForTarget(alpha));
}

TEST_F(Sidebar, AFolderDroppedAmongTheFavouritesStaysThereAndLeavesWhenDraggedOut)
{
    s.dir(QStringLiteral("Documents"));
    s.dir(QStringLiteral("Downloads"));
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(waitForRow(QStringLiteral("Downloads")));
    const QStringList before = favourites();

    // A GTK file manager's drag of a folder, let go on the gap above Downloads.
    Helper source;
    const QRect handle = startDragSource(uri(alpha), &source);
    ASSERT_TRUE(handle.isValid()) << "the drag source did not show";
    auto output = [&] {
        QFile f(source.stdoutPath);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    ASSERT_TRUE(waitFor([&] { return output().contains(QLatin1String("ready")); })) << "the drag source did not start";
    const QRect downloads = MenuCrawler::rect(row(QStringLiteral("Downloads")).value(QStringLiteral("rect")));
    ASSERT_TRUE(drag(handle.center(), QPoint(downloads.center().x(), downloads.top() + 1)));
    QStringList expected = before;
    expected.insert(before.indexOf(QStringLiteral("Downloads")), QStringLiteral("alpha"));
    EXPECT_TRUE(waitFor([&] { return favourites() == expected; })) << favourites().join(QStringLiteral(", ")).toStdString() << "; " << s.report();
    // The folder is named, never taken from where it is.
    EXPECT_TRUE(waitFor([&] { return output().contains(QLatin1String("action ")); })) << output().toStdString();
    EXPECT_FALSE(output().contains(QLatin1String("action move")) || output().contains(QLatin1String("delete"))) << output().toStdString();
    EXPECT_TRUE(QFileInfo(alpha).isDir());
    EXPECT_TRUE(waitFor([&] { return s.read(QStringLiteral(".config/gtk-3.0/bookmarks")).contains(uri(alpha).toUtf8()); }));

    // Dragged out onto the browser: no longer a favourite, here or for the GTK file managers; the
    // folder stays.
    const QRect window = s.bounds();
    // A drag that a busy machine did not let start (the press only selected the row) is made again.
    for (int attempt = 0; attempt < 2 && favourites() != before; ++attempt) {
        const QRect alphaRow = MenuCrawler::rect(row(QStringLiteral("alpha")).value(QStringLiteral("rect")));
        ASSERT_TRUE(drag(alphaRow.center(), QPoint(window.right() - 80, window.bottom() - 80)));
        waitFor([&] { return favourites() == before; }, 3s);
    }
    EXPECT_TRUE(waitFor([&] { return favourites() == before; })) << favourites().join(QStringLiteral(", ")).toStdString() << "; " << s.report();
    EXPECT_TRUE(waitFor([&] { return !s.read(QStringLiteral(".config/gtk-3.0/bookmarks")).contains(uri(alpha).toUtf8()); }));
    EXPECT_TRUE(QFileInfo(alpha).isDir());
    EXPECT_TRUE(s.alive());
}

TEST_F(Sidebar, AFileDroppedOnAFolderRowGoesIntoThatFolder)
{
    s.dir(QStringLiteral("Documents"));
    const QString downloads = s.dir(QStringLiteral("Downloads"));
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(waitForRow(QStringLiteral("Downloads")));
    const QStringList before = favourites();

    // A GTK file manager's drag of a file, let go on the middle of the Downloads row.
    Helper source;
    const QRect handle = startDragSource(uri(text), &source);
    ASSERT_TRUE(handle.isValid()) << "the drag source did not show";
    auto output = [&] {
        QFile f(source.stdoutPath);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    ASSERT_TRUE(waitFor([&] { return output().contains(QLatin1String("ready")); })) << "the drag source did not start";
    const QRect row = MenuCrawler::rect(this->row(QStringLiteral("Downloads")).value(QStringLiteral("rect")));
    ASSERT_TRUE(drag(handle.center(), row.center()));
    // The file lands in the folder, with what it held; the favourites stay as they were.
    const QString landed = downloads + QStringLiteral("/a.txt");
    EXPECT_TRUE(waitFor([&] { return QFileInfo::exists(landed); })) << output().toStdString() << "; " << s.report();
    EXPECT_TRUE(waitFor([&] { return output().contains(QLatin1String("action ")); })) << output().toStdString();
    EXPECT_FALSE(output().contains(QLatin1String("action none"))) << output().toStdString();
    QFile f(landed);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("alpha text\n"));
    EXPECT_EQ(favourites(), before);
    EXPECT_TRUE(s.alive());
}

// A GVfs mount (an archive, as a share would be) among the devices; its eject button unmounts it.
TEST_F(Sidebar, AGvfsMountIsADeviceWhoseEjectButtonUnmountsIt)
{
    for (const char *tool : {"/usr/libexec/gvfsd", "/usr/libexec/gvfsd-fuse", "/usr/libexec/gvfsd-archive", "/usr/bin/gio", "/usr/bin/fusermount3"})
        if (!QFileInfo(QString::fromLatin1(tool)).isExecutable())
            GTEST_SKIP() << "GVfs is not installed here (" << tool << " missing): scripts/install-deps installs it";
    // GVfs on the session's bus, with its FUSE folder in the session's runtime folder.
    const QString fuse = s.root() + QStringLiteral("/run/gvfs");
    Helper gvfsd = s.spawn({QStringLiteral("/usr/libexec/gvfsd"), QStringLiteral("--replace")}, QStringLiteral("gvfsd"));
    struct Unmount {
        QString path;
        ~Unmount() { QProcess::execute(QStringLiteral("fusermount3"), {QStringLiteral("-u"), QStringLiteral("-z"), path}); }
    } unmountAtEnd{fuse};
    if (!waitFor([&] {
            QFile mounts(QStringLiteral("/proc/self/mounts"));
            return mounts.open(QIODevice::ReadOnly) && mounts.readAll().contains(fuse.toUtf8());
        }))
        GTEST_SKIP() << "gvfsd-fuse could not mount its folder here (no FUSE)";
    const QString archive = s.path(QStringLiteral("sandbox/Holiday.zip"));
    ASSERT_EQ(s.run({QStringLiteral("/usr/bin/python3"), QStringLiteral("-c"),
                     QStringLiteral("import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); z.writestr('note.txt','a note'); z.close()"), archive}),
              0);
    const QString archiveUri = QStringLiteral("archive://") + QString::fromLatin1(QUrl::toPercentEncoding(uri(archive))) + QLatin1Char('/');
    ASSERT_EQ(s.run({QStringLiteral("/usr/bin/gio"), QStringLiteral("mount"), archiveUri}), 0);

    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(waitForRow(QStringLiteral("Holiday.zip")));
    // A click shows its contents through its FUSE path.
    const QRect mounted = MenuCrawler::rect(row(QStringLiteral("Holiday.zip")).value(QStringLiteral("rect")));
    ASSERT_TRUE(s.click(QPoint(mounted.left() + 40, mounted.center().y())));
    EXPECT_TRUE(waitFor([&] { return s.target().startsWith(fuse); })) << s.target().toStdString();
    // The eject button at the row's right end.
    ASSERT_TRUE(s.click(QPoint(mounted.right() - 14, mounted.center().y())));
    EXPECT_TRUE(waitFor([&] { return row(QStringLiteral("Holiday.zip")).isEmpty(); })) << titles().join(QStringLiteral(", ")).toStdString() << "; " << s.report();
    QByteArray listed;
    s.run({QStringLiteral("/usr/bin/gio"), QStringLiteral("mount"), QStringLiteral("-l")}, &listed);
    EXPECT_FALSE(listed.contains("Holiday.zip")) << listed.constData();
    EXPECT_TRUE(s.alive());
    s.stop();
    s.waitHelper(gvfsd, 1s);
}

// The sidebar's own settings in its pane's settings popover: unchecking a group hides it in the
// sidebar, checking it shows it again.
TEST_F(Sidebar, ItsSettingsShowAndHideGroups)
{
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(waitForRow(QStringLiteral("Red")));
    MenuCrawler crawler(s, QStringLiteral("sidebar settings"));
    QJsonObject pane;
    for (const QJsonValue &v : crawler.state().value(QStringLiteral("modulePanes")).toArray())
        if (v.toObject().value(QStringLiteral("bundle")).toString() == QLatin1String("com.velnor.Ombrix.Navrail"))
            pane = v.toObject();
    const QPoint header = MenuCrawler::centre(pane.value(QStringLiteral("headerRect")));
    ASSERT_TRUE(s.xdotool({QStringLiteral("mousemove"), QString::number(header.x()), QString::number(header.y())}));
    ASSERT_TRUE(s.click(MenuCrawler::centre(pane.value(QStringLiteral("settingsRect")))));
    // The popover's check box of a group.
    const auto box = [&](const QString &title) {
        for (const QJsonValue &p : crawler.state().value(QStringLiteral("popups")).toArray())
            for (const QJsonValue &b : p.toObject().value(QStringLiteral("checkBoxes")).toArray())
                if (b.toObject().value(QStringLiteral("title")).toString() == title)
                    return b.toObject();
        return QJsonObject();
    };
    ASSERT_TRUE(waitFor([&] { return !box(QStringLiteral("Tags")).isEmpty(); })) << s.report();
    EXPECT_TRUE(box(QStringLiteral("Tags")).value(QStringLiteral("checked")).toBool());
    // A check box takes clicks on its mark and its text only: its mark, at its left end.
    const auto mark = [&](const QString &title) {
        const QRect r = MenuCrawler::rect(box(title).value(QStringLiteral("rect")));
        return QPoint(r.left() + 8, r.center().y());
    };
    ASSERT_TRUE(s.click(mark(QStringLiteral("Tags"))));
    EXPECT_TRUE(waitFor([&] { return !titles().contains(QStringLiteral("Tags")) && !titles().contains(QStringLiteral("Red")); }))
        << titles().join(QStringLiteral(", ")).toStdString();
    ASSERT_TRUE(waitFor([&] { return !box(QStringLiteral("Tags")).value(QStringLiteral("checked")).toBool(); })) << s.report();
    ASSERT_TRUE(s.click(mark(QStringLiteral("Tags"))));
    EXPECT_TRUE(waitFor([&] { return titles().contains(QStringLiteral("Tags")); })) << titles().join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(s.alive());
}
