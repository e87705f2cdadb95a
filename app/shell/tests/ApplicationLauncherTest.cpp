/*
 * Drives the application launcher from start to end against desktop files written into a temporary
 * folder, which the XDG variables name as the user's data. The entries start a small shell script
 * that leaves a marker file, so a launch is proved on disk. The steps build on one another: the
 * list must be loaded before typing filters it, and the filtered order decides what Return opens.
 */
#include "ZKApplicationLauncherController.h"

#include "TestDir.h"
#include "ZKLaunchServices.h"
#include "ZKUserDefaults.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <gtest/gtest.h>

TEST(ApplicationLauncherTest, FiltersOpensWithReturnAndCloses)
{
    TestDir d;
    qputenv("XDG_DATA_HOME", QFile::encodeName(d.dir(QStringLiteral("data"))));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(d.dir(QStringLiteral("sys"))));
    const QString records = d.dir(QStringLiteral("records"));
    // $0 is the script's own path and $1 the id from the Exec line, so opening TeXmaker creates
    // bin/recorder.ran-texmaker.
    const QString recorder = d.file(QStringLiteral("bin/recorder"), "#!/bin/sh\ntouch \"$0.ran-$1\"\n");
    d.setMode(QStringLiteral("bin/recorder"), 0755);
    const QByteArray rec = QFile::encodeName(recorder);
    const struct {
        const char *id, *name;
    } apps[] = {{"editor", "Text Editor"}, {"terminal", "Terminal"}, {"viewer", "Image Viewer"}, {"texmaker", "TeXmaker"}};
    for (const auto &a : apps)
        d.file(QStringLiteral("data/applications/%1.desktop").arg(QLatin1String(a.id)),
               "[Desktop Entry]\nType=Application\nName=" + QByteArray(a.name) + "\nExec=" + rec + " " + a.id + "\n");
    // "Te Hidden" would match the search too; NoDisplay=true has to keep it out of the count of 4
    // and of the results.
    d.file(QStringLiteral("data/applications/nodisplay.desktop"), "[Desktop Entry]\nType=Application\nName=Te Hidden\nNoDisplay=true\nExec=" + rec + "\n");
    ZKLaunchServices::invalidate();

    ZKApplicationLauncherController::launch();
    auto *launcher = ZKApplicationLauncherController::current();
    ASSERT_TRUE(launcher);
    EXPECT_EQ(launcher->size(), QSize(780, 385));
    // The list may fill after launch() has returned, so it is waited for; the filter counts below
    // need all four.
    ASSERT_TRUE(QTest::qWaitFor([&] { return launcher->applicationCount() == 4; }, 10000));
    EXPECT_EQ(launcher->listView()->gridSize(), QSize(110, 80));
    EXPECT_EQ(launcher->listView()->iconSize(), QSize(54, 54));

    // "te": names that begin with it first (Terminal, TeXmaker, Text Editor), then the others
    // that contain it.
    QTest::keyClicks(launcher->searchField(), QStringLiteral("te"));
    EXPECT_EQ(launcher->visibleCount(), 3);
    QStringList shown;
    for (int r = 0; r < launcher->visibleCount(); ++r)
        shown << launcher->listView()->model()->index(r, 0).data().toString();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Terminal"), QStringLiteral("TeXmaker"), QStringLiteral("Text Editor")}));
    QTest::keyClicks(launcher->searchField(), QStringLiteral("x"));
    // The field now holds "tex": Terminal drops out, TeXmaker and Text Editor stay.
    EXPECT_EQ(launcher->visibleCount(), 2);

    // Return opens the first and closes the launcher; its frame is kept.
    QPointer<ZKApplicationLauncherController> guard(launcher);
    QTest::keyClick(launcher->searchField(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(recorder + QStringLiteral(".ran-texmaker")); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 10000));
    EXPECT_EQ(ZKApplicationLauncherController::current(), nullptr);
    EXPECT_EQ(ZKUserDefaults::standardUserDefaults().arrayForKey(kApplicationLauncherFrameKey).size(), 4);

    // launch() again opens it, and once more closes it.
    ZKApplicationLauncherController::launch();
    ASSERT_TRUE(ZKApplicationLauncherController::current());
    QPointer<ZKApplicationLauncherController> second(ZKApplicationLauncherController::current());
    ZKApplicationLauncherController::launch();
    // The launcher goes through the event loop, so its end is seen by the QPointer turning null.
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.isNull(); }, 10000));
}
