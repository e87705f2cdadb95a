// Another file manager's desktop icon places, read through `gio list -a` (a stand-in on PATH):
// what the output gives, output that makes no sense, a gio that fails, hangs or is missing, and
// the desktop putting its icons there where free.

#include "TestDir.h"
#include "ZKDesktopView.h"
#include "ZKForeignIconPlaces.h"

#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// Puts a script named gio first on PATH while it lives.
class StandInGio {
public:
    StandInGio(TestDir &dir, const QByteArray &body) : m_path(qgetenv("PATH"))
    {
        const QString gio = dir.file(QStringLiteral("bin/gio"), "#!/bin/sh\n" + body);
        dir.setMode(QStringLiteral("bin/gio"), 0755);
        (void)gio;
        ::setenv("PATH", QFile::encodeName(dir.abs(QStringLiteral("bin"))) + ":" + m_path, 1);
    }
    ~StandInGio() { ::setenv("PATH", m_path.constData(), 1); }

private:
    QByteArray m_path;
};
}

TEST(ZKForeignIconPlaces, ReadsThePositionsOfTheGLibFileManagers)
{
    const QByteArray output = "notes.txt\t6\t(regular)\tmetadata::nautilus-icon-position=100,200\n"
                              "Projects\t4096\t(directory)\tstandard::x=1 metadata::caja-icon-position=-5,30\n"
                              "photo.jpg\t9\t(regular)\tmetadata::nemo-icon-position=7,8 metadata::other=1\n"
                              "plain.txt\t6\t(regular)\n"
                              "junk.txt\t6\t(regular)\tmetadata::nautilus-icon-position=abc,def\n"
                              "far.txt\t6\t(regular)\tmetadata::nautilus-icon-position=100001,5\n"
                              "long.txt\t6\t(regular)\tmetadata::nautilus-icon-position=1,2,3\n"
                              "no tab here metadata::nautilus-icon-position=1,2\n"
                              "\tmetadata::nautilus-icon-position=1,2\n"
                              "\x01\x02\xff garbage\n";
    const QHash<QString, QPoint> places = ZKForeignIconPlaces::parse(output);
    const QHash<QString, QPoint> expected{{QStringLiteral("notes.txt"), QPoint(100, 200)},
                                          {QStringLiteral("Projects"), QPoint(-5, 30)},
                                          {QStringLiteral("photo.jpg"), QPoint(7, 8)}};
    EXPECT_EQ(places, expected);
}

TEST(ZKForeignIconPlaces, AskGioWithAnArgumentVectorAndGiveUpOnFailuresAndHangs)
{
    TestDir dir;
    const QString folder = dir.dir(QStringLiteral("-Desktop; rm x"));
    struct Case {
        const char *what;
        QByteArray script;
        qsizetype places;
    };
    const Case cases[] = {
        {"answers", "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"\n"
                    "printf 'a\\t1\\t(regular)\\tmetadata::nautilus-icon-position=10,20\\n'\n",
         1},
        {"fails", "printf 'a\\t1\\t(regular)\\tmetadata::nautilus-icon-position=10,20\\n'; exit 1\n", 0},
        {"hangs", "printf 'a\\t1\\t(regular)\\tmetadata::nautilus-icon-position=10,20\\n'; exec sleep 30\n", 0},
        {"prints junk", "head -c 4096 /dev/urandom\n", 0},
    };
    for (const Case &c : cases) {
        StandInGio gio(dir, c.script);
        EXPECT_EQ(ZKForeignIconPlaces::read(folder).size(), c.places) << c.what;
    }
    // The folder went as one argument after "--", whatever its name.
    EXPECT_EQ(dir.read(QStringLiteral("bin/args")),
              "list\n-a\nmetadata::nautilus-icon-position,metadata::caja-icon-position,metadata::nemo-icon-position\n--\n"
                  + QFile::encodeName(folder) + "\n");
    // Without gio on PATH: nothing.
    const QByteArray path = qgetenv("PATH");
    ::setenv("PATH", QFile::encodeName(dir.abs(QStringLiteral("empty"))).constData(), 1);
    EXPECT_TRUE(ZKForeignIconPlaces::read(folder).isEmpty());
    ::setenv("PATH", path.constData(), 1);
}

TEST(ZKForeignIconPlaces, TheDesktopPutsItsIconsThereWhereFree)
{
    TestDir dir;
    const QString desktop = dir.dir(QStringLiteral("Desktop"));
    ZKFileServerItemList items;
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        items.append(ZKFileServerItem::item(ZKFileDesc::descNoResolve(dir.file(QStringLiteral("Desktop/") + QLatin1String(name), "x").toUtf8())));
    ZKDesktopView view;
    view.resize(800, 600);
    view.setKeepIconsArranged(false);
    view.setDropFolder(ZKFileDesc::descNoResolve(desktop.toUtf8()));
    view.setScreenFrame(QRect(0, 0, 800, 600));
    // Known before the items are listed: "b.txt" on the left, "c.txt" on the same spot (taken).
    view.placeImportedIcons({{QStringLiteral("b.txt"), QPoint(100, 300)}, {QStringLiteral("c.txt"), QPoint(100, 300)},
                             {QStringLiteral("gone.txt"), QPoint(300, 300)}});
    view.setItems(items);
    const QRectF b = view.iconRectForIndex(1).united(view.titleRectForIndex(1));
    EXPECT_NEAR(view.rectForIndex(1).left() + ZKDesktopView::kCellMargin, 100, 1) << b.x();
    EXPECT_NEAR(view.rectForIndex(1).top() + ZKDesktopView::kCellMargin, 300, 1) << b.y();
    EXPECT_GT(view.rectForIndex(0).left(), 600);   // no place of its own: top right
    EXPECT_GT(view.rectForIndex(2).left(), 600);   // its place is taken
    // Once only: the next pass keeps them where they are now (remembered).
    const QRectF before = view.rectForIndex(1);
    view.setItems(items);
    EXPECT_EQ(view.rectForIndex(1), before);
}
