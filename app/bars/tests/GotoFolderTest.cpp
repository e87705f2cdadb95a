// Go to Folder over a real tree: the rows a filter shows, typed paths (home, other users, the
// root, paths through files, missing parts), the folder-list cache, bad folders, the keys of the
// panel and the completion drawn behind the typed text.

#include "TestDir.h"
#include "Unprivileged.h"
#include "ZKDefaultDirectory.h"
#include "ZKGotoFolderPanelController.h"
#include "ZKGotoFolderUIModel.h"

#include <QApplication>
#include <QDir>
#include <QListView>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
ZKFileDescPtr D(const QString &path) { return ZKFileDesc::descNoResolve(path); }

QStringList names(const ZKGotoFolderList &rows)
{
    QStringList out;
    for (const auto &r : rows)
        out << r->name;
    return out;
}

// Waits until the model shows a list for its folder.
bool listed(ZKGotoFolderUIModel &model) { return QTest::qWaitFor([&] { return model.list().has_value(); }, 10000); }

struct Tree {
    TestDir d;
    Tree()
    {
        for (const char *name : {"Documents", "Downloads", "Dropbox", "Desktop", "Pseudo", "Do10", "Do9", "Ädobe", "Documents/Letters"})
            d.dir(QString::fromUtf8(name));
        d.file("doc.txt", "not a folder");
        d.link("Docs link", d.abs("Documents"));
        d.link("loop", d.abs("loop"));
        d.link("dangling", d.abs("nowhere"));
    }
};
}

TEST(GotoFolderModel, FilterShowsBeginnersThenContainersInNaturalOrder)
{
    Tree t;
    ZKGotoFolderUIModel model;
    model.setDirectory(D(t.d.path()));
    ASSERT_TRUE(listed(model));
    // Folders and links to folders; no files, no loops, no dangling links.
    QStringList all = names(*model.list());
    all.sort();
    EXPECT_EQ(all, (QStringList{"Desktop", "Do10", "Do9", "Docs link", "Documents", "Downloads", "Dropbox", "Pseudo", "Ädobe"}));
    EXPECT_EQ(names(model.filteredList()), names(*model.list()));   // no filter: as listed
    EXPECT_EQ(model.selectedIndex(), -1);

    const struct {
        const char *filter;
        QStringList rows;
    } cases[] = {
        {"d", {"Desktop", "Do9", "Do10", "Docs link", "Documents", "Downloads", "Dropbox", "Ädobe", "Pseudo"}},
        // Typing on narrows the last rows, erasing widens again: the same rows as typed afresh.
        {"do", {"Do9", "Do10", "Docs link", "Documents", "Downloads", "Ädobe", "Pseudo"}},
        {"DOC", {"Docs link", "Documents"}},
        {"docu", {"Documents"}},
        {"do", {"Do9", "Do10", "Docs link", "Documents", "Downloads", "Ädobe", "Pseudo"}},
        {"ado", {"Ädobe"}},     // diacritics ignored
        {"ädo", {"Ädobe"}},
        {"zz", {}},
        {"o/", {}},             // a name's end and what follows it are not one name
        {"p/do", {}},
        {"", {"*"}},            // everything, as listed
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.filter);
        model.setSelectedIndex(-1);
        model.setFilter(QString::fromUtf8(c.filter));
        if (c.rows == QStringList{"*"}) {
            EXPECT_EQ(names(model.filteredList()), names(*model.list()));
            EXPECT_EQ(model.selectedIndex(), -1);
            continue;
        }
        EXPECT_EQ(names(model.filteredList()), c.rows);
        // The first row is selected when nothing was.
        EXPECT_EQ(model.selectedIndex(), c.rows.isEmpty() ? -1 : 0);
        EXPECT_EQ(model.selectedDirectory() != nullptr, !c.rows.isEmpty());
    }
    // An existing selection stays, even past the end; it then names no folder.
    model.setFilter(QStringLiteral("do"));
    model.setSelectedIndex(5);
    model.setFilter(QStringLiteral("doc"));
    EXPECT_EQ(model.selectedIndex(), 5);
    EXPECT_EQ(model.selectedDirectory(), nullptr);
}

TEST(GotoFolderModel, TypedPathsMoveTheModelAndLeaveTheRestAsFilter)
{
    Tree t;
    const QString home = ZKDefaultDirectory::home()->path();
    const QString rootHome = ZKGotoFolderUIModel::homeOfUser(QStringLiteral("root"));
    ASSERT_FALSE(rootHome.isEmpty());
    const struct {
        QString typed;
        QString directory;   // the model's folder afterwards
        QString filter;
    } cases[] = {
        {"", t.d.path(), ""},
        {"Doc", t.d.path(), "Doc"},
        {"Documents/", t.d.abs("Documents"), ""},
        {"Documents/Le", t.d.abs("Documents"), "Le"},
        {"~/Doc", home, "Doc"},
        {"~", t.d.path(), "~"},
        {"~root", t.d.path(), "~root"},
        {"~root/", rootHome, ""},
        {"~no-such-user-4711/x", t.d.path(), "x"},
        {"/", "/", ""},
        {t.d.abs("Documents/Letters") + "/", t.d.abs("Documents/Letters"), ""},
        {"missing/Le", t.d.path(), "Le"},          // a part that names nothing is skipped
        {"doc.txt/", t.d.abs("doc.txt"), ""},      // a path through a file: the file, no rows
        {"loop/x", t.d.path(), "x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        ZKGotoFolderUIModel model;
        model.setDirectory(D(t.d.path()));
        model.setTypedText(c.typed);
        ASSERT_TRUE(model.directory());
        EXPECT_EQ(model.directory()->path(), c.directory);
        EXPECT_EQ(model.filter(), c.filter);
    }
    ZKGotoFolderUIModel model;
    model.setDirectory(D(t.d.path()));
    model.setTypedText(QStringLiteral("doc.txt/"));
    QTest::qWait(200);
    EXPECT_TRUE(model.filteredList().isEmpty());
}

TEST(GotoFolderModel, ListsComeFromTheCacheAndLateAnswersAreDropped)
{
    Tree t;
    ZKGotoFolderUIModel model;
    model.setDirectory(D(t.d.path()));
    ASSERT_TRUE(listed(model));
    model.setDirectory(D(t.d.abs("Documents")));
    ASSERT_TRUE(listed(model));
    EXPECT_EQ(names(*model.list()), QStringList{"Letters"});
    const int started = model.folderListCache()->listingsStarted();
    t.d.dir("New Folder");
    // Back to a folder listed before: at once, from the cache, without the new folder.
    model.setDirectory(D(t.d.path()));
    ASSERT_TRUE(model.list().has_value());
    EXPECT_FALSE(names(*model.list()).contains("New Folder"));
    EXPECT_EQ(model.folderListCache()->listingsStarted(), started);

    // Two folders asked in a row: only the second one's list arrives.
    ZKGotoFolderUIModel fresh;
    int lists = 0;
    QObject::connect(&fresh, &ZKGotoFolderUIModel::filteredListChanged, [&] { ++lists; });
    fresh.setDirectory(D(t.d.path()));
    fresh.setDirectory(D(t.d.abs("Documents")));
    ASSERT_TRUE(listed(fresh));
    QTest::qWait(100);
    EXPECT_EQ(names(*fresh.list()), QStringList{"Letters"});
    EXPECT_FALSE(fresh.folderListCache()->isCached(D(t.d.path())));

    // A folder that vanished is not listed: no rows.
    const QString gone = t.d.dir("gone");
    ZKGotoFolderUIModel vanished;
    QDir(gone).removeRecursively();
    vanished.setDirectory(ZKFileDesc::descNoResolve(gone));
    QTest::qWait(100);
    EXPECT_FALSE(vanished.list().has_value());
    EXPECT_TRUE(vanished.filteredList().isEmpty());

    // Path components: the folder first, the computer last.
    ZKGotoFolderUIModel path;
    path.setDirectory(D(t.d.abs("Documents/Letters")));
    const ZKFileDescList components = path.pathComponents();
    ASSERT_GE(components.size(), 4);
    EXPECT_EQ(components[0]->path(), t.d.abs("Documents/Letters"));
    EXPECT_EQ(components[1]->path(), t.d.abs("Documents"));
    EXPECT_TRUE(components.last()->isComputer());
    EXPECT_EQ(components[components.size() - 2]->path(), QStringLiteral("/"));
}

// A big folder shows its first rows before the whole list is read; only the whole list is cached,
// and the filter typed meanwhile applies to both.
TEST(GotoFolderModel, ABigFolderShowsItsFirstRowsThenTheWholeList)
{
    TestDir d;
    const qsizetype count = ZKFolderListCache::kFirstRows + 44;
    for (qsizetype i = 0; i < count; ++i)
        d.dir(QStringLiteral("sub%1").arg(i));
    d.file(QStringLiteral("file.txt"), "x");
    QList<qsizetype> told;
    QStringList firstNames;
    ZKFolderListCache cache([&](const ZKGotoFolderList &list, const ZKFileDescPtr &) {
        if (told.isEmpty())
            for (const ZKGotoFolderPtr &row : list)
                firstNames << row->name;
        told << list.size();
    });
    cache.requestList(D(d.path()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return told.size() == 2; }, 10000));
    EXPECT_EQ(told, (QList<qsizetype>{ZKFolderListCache::kFirstRows, count}));
    EXPECT_FALSE(firstNames.contains(QStringLiteral("file.txt")));
    EXPECT_TRUE(cache.isCached(D(d.path())));
    told.clear();
    cache.requestList(D(d.path()));
    EXPECT_EQ(told, QList<qsizetype>{count});

    // The model: the filter typed before the whole list came holds for it.
    ZKGotoFolderUIModel model;
    model.setDirectory(D(d.path()));
    model.setFilter(QStringLiteral("sub29"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.list() && model.list()->size() == count; }, 10000));
    // sub29 and sub290…sub299.
    EXPECT_EQ(model.filteredList().size(), 11);
    EXPECT_EQ(model.filteredList().first()->name, QStringLiteral("sub29"));
}

TEST(GotoFolderModel, UnreadableFoldersAndNamesThatAreNotUtf8ShowNothingOrListSafely)
{
    TestDir d;
    d.dir("locked/inner");
    d.setMode("locked", 0700);
    // A name that is not UTF-8.
    const QByteArray raw = QFile::encodeName(d.path()) + "/caf\xe9-dir";
    ASSERT_EQ(::mkdir(raw.constData(), 0755), 0);
    ZKGotoFolderUIModel model;
    model.setDirectory(D(d.path()));
    ASSERT_TRUE(listed(model));
    EXPECT_EQ(model.list()->size(), 2);
    model.setTypedText(QStringLiteral("caf"));
    EXPECT_EQ(model.filteredList().size(), 1);

    runAsUnprivileged([&] {
        ZKGotoFolderUIModel locked;
        locked.setDirectory(D(d.abs("locked")));
        QTest::qWait(300);
        EXPECT_TRUE(locked.filteredList().isEmpty());
        locked.setTypedText(QStringLiteral("inn"));
        EXPECT_TRUE(locked.filteredList().isEmpty());
        EXPECT_EQ(locked.filter(), QStringLiteral("inn"));
    });
}

TEST(GotoFolderPanel, KeysCompletionAndShortcutArea)
{
    Tree t;
    QWidget window;
    window.resize(600, 500);
    window.show();
    ZKGotoFolderPanelController *panel = ZKGotoFolderPanelController::gotoFolder(D(t.d.path()), &window);
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->runningAsSheet());
    EXPECT_TRUE(panel->isCollapsed());
    ZKGotoFolderUIModel *model = panel->contentModel();
    ASSERT_TRUE(listed(*model));
    ZKGotoFolderSearchField *field = panel->textField();

    // Typing selects the best match and draws the rest of its name in grey.
    field->setFocus();
    const QImage before = field->grab().toImage();
    QTest::keyClicks(field, QStringLiteral("docu"));
    EXPECT_EQ(names(model->filteredList()), QStringList{"Documents"});
    EXPECT_EQ(field->completedString(), QStringLiteral("documents"));
    EXPECT_EQ(field->drawnCompletion(), QStringLiteral("ments"));
    QImage withCompletion = field->grab().toImage();
    field->setCompletedString({});
    const QImage withoutCompletion = field->grab().toImage();
    int greyRight = 0, differLeft = 0;
    const int origin = field->completionOrigin().x();
    for (int y = 0; y < withCompletion.height(); ++y)
        for (int x = 0; x < withCompletion.width(); ++x)
            if (withCompletion.pixel(x, y) != withoutCompletion.pixel(x, y))
                (x >= origin ? greyRight : differLeft)++;
    EXPECT_GT(greyRight, 10);
    EXPECT_EQ(differLeft, 0);
    Q_UNUSED(before);

    // Tab goes into the selected folder and empties the field.
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_EQ(model->directory()->path(), t.d.abs("Documents"));
    EXPECT_TRUE(field->text().isEmpty());
    // Backspace with an empty field: up.
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(model->directory()->path(), t.d.path());
    ASSERT_TRUE(listed(*model));
    // With text, Left and Backspace edit it.
    QTest::keyClicks(field, QStringLiteral("Pse"));
    QTest::keyClick(field, Qt::Key_Left);
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), QStringLiteral("Pe"));
    EXPECT_EQ(model->directory()->path(), t.d.path());
    field->clear();
    model->setFilter({});

    // Up with nothing selected selects the last row; Down on the last row wraps to row 0.
    const int count = int(model->filteredList().size());
    model->setSelectedIndex(-1);
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(model->selectedIndex(), count - 1);
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(model->selectedIndex(), 0);
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(model->selectedIndex(), count - 1);
    EXPECT_EQ(panel->tableView()->currentIndex().row(), count - 1);

    // Shift+Left: the computer; Ctrl+Shift+H: home; at the computer, Backspace stays there.
    QTest::keyClick(field, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_TRUE(model->directory()->isComputer());
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_TRUE(model->directory()->isComputer());
    QTest::keyClick(field, Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(model->directory()->path(), ZKDefaultDirectory::home()->path());
    // In an empty list both arrows clear the selection.
    ZKGotoFolderUIModel *m = model;
    m->setTypedText(QStringLiteral("no such name at all"));
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(m->selectedIndex(), -1);

    // The shortcut area expands and collapses at once by its own height.
    const int collapsed = panel->height();
    model->setShortCutsVisible(true);
    EXPECT_FALSE(panel->isCollapsed());
    EXPECT_TRUE(panel->shortCutsView()->isVisible());
    EXPECT_GT(panel->height(), collapsed);
    model->setShortCutsVisible(false);
    EXPECT_TRUE(panel->isCollapsed());
    EXPECT_EQ(panel->height(), collapsed);

    // Cancel closes without showing anything.
    QPointer<ZKGotoFolderPanelController> gone(panel);
    panel->cancelButtonAction();
    EXPECT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }, 2000));
}
