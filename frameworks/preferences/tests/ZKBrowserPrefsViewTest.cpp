// The Browser pane: the smart-sort table (edits, drags that regroup a real listing, refused drops,
// stored orders that are no orders) and the starting-folder pop-up; the File Operation sub-pane.

#include "ZKBrowserPrefsView.h"
#include "PerTestReset.h"
#include "QOFileOperationPrefsView.h"
#include "Recorder.h"
#include "TestDir.h"
#include "ZKSmartSortTableModel.h"
#include "ZKUserDefaults.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMimeData>
#include <QStandardPaths>
#include <QTableView>
#include <gtest/gtest.h>
#include <memory>

namespace {
// StartingFolderChosen relies on this reset: its first two cases expect nothing stored under
// kZKPrefsDefaultTabPath, while StartingFolderPopUp ends with 42 there. A key that a new test in
// this group writes belongs in the list too.
const PerTestReset browserPaneState([] {
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    for (const QString &key : {kZKSmartSortOrderArray, kZKPrefsDefaultTabPath, kZKFileOpErrorAutoResponseType})
        defaults.removeObjectForKey(key);
    // The chooser set in StartingFolderChosen captures locals of that test by reference, so it has
    // to be replaced before another test can reach it.
    ZKBrowserPrefsView::setChooser({});
});

// Builds one entry of a smart-sort order in the shape typesOf() reads back. The type is not
// checked against a range, which lets the tests make unknown kinds such as 7 and -1.
QVariantMap rec(qint64 type, bool enabled)
{
    return {{QStringLiteral("type"), type}, {QStringLiteral("enabled"), enabled}};
}

QVariantList stored()
{
    // With the key absent this has to come back as an empty list: the refused cases below compare
    // typesOf(stored()) with an empty string.
    return ZKUserDefaults::standardUserDefaults().arrayForKey(kZKSmartSortOrderArray);
}

// The types of the stored order, with "-" after a kind that is not grouped.
QString typesOf(const QVariantList &order)
{
    // An order of Files not grouped, then Applications grouped, reads "3-0". The form stays
    // unambiguous because the known kinds, 0 to 3, are one digit each.
    QString out;
    for (const QVariant &v : order) {
        const QVariantMap m = v.toMap();
        out += QString::number(m.value(QStringLiteral("type")).toLongLong());
        // An entry without a switch also gets the "-" here, since an invalid variant converts to
        // false. So when the case "a missing switch groups" expects "2013", it proves that
        // shownOrder() filled the switch in as true.
        if (!m.value(QStringLiteral("enabled")).toBool())
            out += u'-';
    }
    return out;
}

// Drags a row of the table and drops it before `row` (between rows).
bool dragRow(ZKSmartSortTableModel *model, int from, int row)
{
    // mimeData() hands over a new object that the caller has to delete, hence the unique_ptr. A
    // null result counts as a refused drop.
    std::unique_ptr<QMimeData> data(model->mimeData({model->index(from, 0)}));
    // The empty parent index means a drop between rows. `row` counts the gaps of the list as it is
    // before the dragged row is taken out, so with four rows it runs from 0 to 4.
    return data && model->dropMimeData(data.get(), Qt::CopyAction, row, 0, {});
}

// Lists the folder with a real file server, using the smart-sort order in the defaults at the time
// of the call. Calling it before and after a drag therefore shows the effect of what the drag
// stored.
ZKFileServerItemList listed(const QString &path)
{
    // Declared before the server, so it is destroyed after it; the server holds a pointer to it as
    // its delegate.
    Recorder r;
    ZKFileServer server(&r);
    auto settings = std::make_shared<ZKFileServerSettings>();
    settings->setSortDescriptors({{ZKAttributeName, true}});
    settings->setSmartSort(true);
    settings->setSmartSortOrderArray(stored());
    server.setServerSettings(settings);
    const auto request = ZKFileServerRequest::requestWithDirectory(ZKFileDesc::descNoResolve(path));
    // This first call starts the listing. Its return value is ignored because the items are only
    // complete once the recorder has seen "did"; the second call with the same request then
    // fetches them.
    server.listForRequest(request);
    EXPECT_TRUE(r.waitFor(QStringLiteral("did")));
    const auto items = server.listForRequest(request);
    // Detaches the recorder before both objects go out of scope, so no late callback is aimed at
    // it.
    server.clearDelegate();
    return items;
}
} // namespace

// Ties the table to its purpose: a drop in the model writes the order to the defaults, and a new
// listing that reads those defaults puts its groups in the new order. The folder holds one file
// and one folder, so a single pair of names tells which kind comes first.
TEST(ZKBrowserPrefsView, DraggingFilesFirstRegroupsARealListing)
{
    TestDir t;
    t.file("d/a.txt");
    t.dir("d/b folder");
    // The factory order: applications, packages, folders, files, each grouped.
    ZKUserDefaults::standardUserDefaults().setObject(kZKSmartSortOrderArray,
                                                     QVariantList{rec(0, true), rec(1, true), rec(2, true), rec(3, true)});
    ZKBrowserPrefsView view;
    ZKSmartSortTableModel *model = view.smartSortModel();
    ASSERT_EQ(view.smartSortTable()->model(), model);
    // By name alone "a.txt" would come before "b folder". The folder leads here only because kind
    // 2 stands before kind 3, so the names were chosen to make grouping visible.
    EXPECT_EQ(names(listed(t.abs("d"))), (QStringList{"b folder", "a.txt"}));

    // "Files" (last row) dropped above "Applications": files now come first.
    ASSERT_TRUE(dragRow(model, 3, 0));
    // Row 3 taken out of 0123 leaves 012, and putting it in gap 0 gives 3012.
    EXPECT_EQ(typesOf(stored()), QStringLiteral("3012"));
    // Asks the model rather than the defaults: the table has to show the new order as well as
    // store it.
    EXPECT_EQ(model->data(model->index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("Files"));
    EXPECT_EQ(names(listed(t.abs("d"))), (QStringList{"a.txt", "b folder"}));
}

// Runs single edits through the model and checks both the answer and what reached the defaults. An
// accepted edit stores all four kinds even if one entry changed, because the key was absent
// before: unchecking Folders gives "012-3", not just "2-".
TEST(ZKBrowserPrefsView, SmartSortEditsAndDrops)
{
    ZKBrowserPrefsView view;
    ZKSmartSortTableModel *model = view.smartSortModel();
    // The drags start from 0123. Row 0 to gap 3 leaves 123 and lands before 3, giving 1203; row 1
    // to gap 4 leaves 023 and lands at the end, giving 0231. Row 2 to gap 2 is accepted too and
    // writes the unchanged order.
    const struct {
        const char *name;
        std::function<bool()> act;
        bool accepted;
        // What the defaults hold after the act. Empty means that the key is still absent, not that
        // an empty order is shown.
        QString order;
    } cases[] = {
        {"unchecking Folders changes only its entry",
         [&] { return model->setData(model->index(2, ZKSmartSortTableModel::EnabledColumn), Qt::Unchecked, Qt::CheckStateRole); },
         true, QStringLiteral("012-3")},
        {"the title column is not editable",
         [&] { return model->setData(model->index(1, ZKSmartSortTableModel::TypeColumn), Qt::Unchecked, Qt::CheckStateRole); },
         false, QString()},
        {"a row dragged down lands before the drop row", [&] { return dragRow(model, 0, 3); }, true, QStringLiteral("1203")},
        {"dropped at the end", [&] { return dragRow(model, 1, 4); }, true, QStringLiteral("0231")},
        {"dropped where it is", [&] { return dragRow(model, 2, 2); }, true, QStringLiteral("0123")},
        {"a kind not grouped keeps its switch when dragged",
         [&] {
             // Stored inside the act because the loop clears the key just before calling it; set
             // any earlier, the ungrouped Files entry would be lost.
             ZKUserDefaults::standardUserDefaults().setObject(kZKSmartSortOrderArray,
                                                              QVariantList{rec(0, true), rec(1, true), rec(2, true), rec(3, false)});
             return dragRow(model, 3, 0);
         },
         true, QStringLiteral("3-012")},
        {"a drop on a row is refused",
         [&] {
             // Qt reports a drop onto an item as row and column -1 with that item as the parent.
             // The data is a valid row, so the refusal can only come from the position.
             std::unique_ptr<QMimeData> data(model->mimeData({model->index(3, 0)}));
             return model->dropMimeData(data.get(), Qt::CopyAction, -1, -1, model->index(0, 0));
         },
         false, QString()},
        {"a drop without the private data changes nothing",
         [&] {
             // Plain text that matches a row's title must not be taken for that row; only the
             // private type identifies a drag.
             QMimeData data;
             data.setText(QStringLiteral("Files"));
             return model->dropMimeData(&data, Qt::CopyAction, 0, 0, {});
         },
         false, QString()},
        {"private data that is no record changes nothing",
         [&] {
             QMimeData data;
             // The private type is present, so a check of the format alone would let this through.
             // The refusal has to come from decoding the bytes.
             data.setData(kZKSmartSortPrivateType, QByteArray("bplist00 broken"));
             return model->dropMimeData(&data, Qt::CopyAction, 0, 0, {});
         },
         false, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // View and model are built once for all cases, so this is what keeps a case from building
        // on the one before. The model has to go by the absent key again, as 0123 with each kind
        // grouped; otherwise the "012-3" of the first case would show up in the later orders.
        ZKUserDefaults::standardUserDefaults().removeObjectForKey(kZKSmartSortOrderArray);
        EXPECT_EQ(c.act(), c.accepted);
        EXPECT_EQ(typesOf(stored()), c.order);   // nothing stored when refused
    }
}

// Checks how a stored value is turned into rows: known kinds keep their stored place and switch,
// the first entry of a repeated kind wins, and missing kinds follow in the order 0 to 3, grouped.
// For example 7, -1 and 2 switched off leave "2-", and adding 0, 1 and 3 gives "2-013".
TEST(ZKBrowserPrefsView, StoredOrdersThatAreNoOrdersShowTheFourKindsOnce)
{
    const struct {
        const char *name;
        // Held as a plain variant so that the cases can also store text, or a list with things in
        // it that are not records.
        QVariant stored;
        QString shown;
    } cases[] = {
        {"absent", QVariant(), QStringLiteral("0123")},
        {"in another order", QVariantList{rec(2, true), rec(0, false), rec(3, true), rec(1, true)}, QStringLiteral("20-31")},
        {"missing kinds come last, grouped", QVariantList{rec(3, false), rec(1, true)}, QStringLiteral("3-102")},
        {"a repeated kind counts once", QVariantList{rec(1, false), rec(1, true), rec(0, true)}, QStringLiteral("1-023")},
        {"unknown kinds are left out", QVariantList{rec(7, true), rec(-1, true), rec(2, false)}, QStringLiteral("2-013")},
        {"a kind as text is unknown",
         QVariantList{QVariantMap{{QStringLiteral("type"), QStringLiteral("3")}}, rec(3, false)}, QStringLiteral("3-012")},
        {"entries that are no records", QVariantList{QStringLiteral("Files"), 3, rec(1, true)}, QStringLiteral("1023")},
        {"no list at all", QStringLiteral("0123"), QStringLiteral("0123")},
        {"a missing switch groups", QVariantList{QVariantMap{{QStringLiteral("type"), qint64(2)}}}, QStringLiteral("2013")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The order is checked on the static function, which needs no view and takes the value
        // straight from the table.
        EXPECT_EQ(typesOf(ZKSmartSortTableModel::shownOrder(c.stored)), c.shown);
        ZKUserDefaults::standardUserDefaults().setObject(kZKSmartSortOrderArray, c.stored);
        ZKBrowserPrefsView view;
        // Four rows whatever is stored: one per kind, with none repeated and none dropped. The
        // fixed row numbers in the drag tests depend on this.
        EXPECT_EQ(view.smartSortModel()->rowCount(), 4);
    }
}

// Opens a new pane for each stored value and compares three answers: the selected path, its title
// and the static defaultPath(). A value that is not an existing folder falls back to Home.
TEST(ZKBrowserPrefsView, StartingFolderPopUp)
{
    TestDir t;
    t.dir("projects/ombrix");
    t.file("a file");
    const QString home = QDir::homePath();
    const QString inHome = home + QStringLiteral("/projects");
    // The case with a tilde needs a real folder under home, as a path that does not exist would
    // show Home instead. mkpath() also succeeds if the folder is already there.
    QDir().mkpath(inHome);
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    const struct {
        const char *name;
        QVariant stored;
        QString selectedPath;
        QString selectedTitle;   // empty: not checked
    } cases[] = {
        {"absent: Home", QVariant(), home, QStringLiteral("Home")},
        {"the home folder", home, home, QStringLiteral("Home")},
        {"a folder in home, with a tilde", inHome, inHome, QStringLiteral("~/projects")},
        {"a folder elsewhere", t.abs("projects/ombrix"), t.abs("projects/ombrix"), t.abs("projects/ombrix")},
        {"the computer", QStringLiteral("/"), QStringLiteral("/"), QString()},
        {"a file: Home", t.abs("a file"), home, QStringLiteral("Home")},
        {"gone: Home", t.abs("gone"), home, QStringLiteral("Home")},
        {"not text: Home", 42, home, QStringLiteral("Home")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before the view is built, since the case is about what the pane shows on
        // opening.
        defaults.setObject(kZKPrefsDefaultTabPath, c.stored);
        ZKBrowserPrefsView view;
        QComboBox *popUp = view.startingDirectoryPopUp();
        EXPECT_EQ(popUp->currentData().toString(), c.selectedPath);
        if (!c.selectedTitle.isEmpty())
            EXPECT_EQ(popUp->currentText(), c.selectedTitle);
        // The fallback has to agree in both places. If defaultPath() returned the stored path of a
        // file while the pop-up showed Home, the pane would name a folder that is not the one
        // used.
        EXPECT_EQ(ZKBrowserPrefsView::defaultPath(), c.selectedPath);
        // Opening writes nothing.
        EXPECT_EQ(defaults.objectForKey(kZKPrefsDefaultTabPath), c.stored);
    }
}

// Goes through the pop-up's last entry, which asks the chooser for a path. Only an existing folder
// is stored; an empty answer or a file leaves the key as it was.
TEST(ZKBrowserPrefsView, StartingFolderChosen)
{
    TestDir t;
    t.dir("chosen");
    t.file("a file");
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    ZKBrowserPrefsView view;
    QComboBox *popUp = view.startingDirectoryPopUp();
    const int choose = popUp->count() - 1;
    // The tag sits one role above the path, which currentData() reads from Qt::UserRole. The
    // assertion stops the test if the last row is not the choosing entry, since the cases would
    // then test something else.
    ASSERT_EQ(popUp->itemData(choose, Qt::UserRole + 1).toInt(), ZKBrowserPrefsView::kChooseTag);
    // The order of the cases matters: the first two expect nothing stored, so the one that stores
    // a folder has to be last.
    const struct {
        const char *name;
        QString chosen;
        QVariant stored;
    } cases[] = {
        {"cancelled", QString(), QVariant()},
        {"a file", t.abs("a file"), QVariant()},
        {"a folder", t.abs("chosen"), t.abs("chosen")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ZKBrowserPrefsView::setChooser([&](QWidget *, const QString &start) {
            // Home in all three cases, because nothing is stored yet whenever the chooser is
            // called.
            EXPECT_EQ(start, QDir::homePath());
            return c.chosen;
        });
        // The row is counted anew in each pass instead of reusing `choose`, so the test does not
        // depend on the list keeping its length.
        popUp->setCurrentIndex(popUp->count() - 1);
        // setCurrentIndex() does not emit activated(), which Qt sends only for a choice by the
        // user, so the test sends it itself.
        Q_EMIT popUp->activated(popUp->count() - 1);
        EXPECT_EQ(defaults.objectForKey(kZKPrefsDefaultTabPath), c.stored);
        // After a cancel or a refused file the pop-up must be back on Home and not left on the
        // choosing entry, whose row was made current above.
        EXPECT_EQ(popUp->currentData().toString(), c.stored.isValid() ? c.stored.toString() : QDir::homePath());
    }
    // An item of the list stores its folder.
    popUp->setCurrentIndex(0);
    Q_EMIT popUp->activated(0);
    // Choosing Home stores its path in full; it does not remove the key.
    EXPECT_EQ(defaults.stringForKey(kZKPrefsDefaultTabPath), QDir::homePath());
}

// A stored 1 checks Skip and 2 checks Stop. Other numbers, an absent value and the text "2" leave
// both unchecked, so neither answer is claimed for a value that is not one of the two.
TEST(QOFileOperationPrefsView, ShowsAndStoresTheAnswerToItemErrors)
{
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    const struct {
        QVariant stored;
        bool skip, stop;
    } cases[] = {
        {QVariant(), false, false}, {qint64(1), true, false}, {qint64(2), false, true},
        {qint64(0), false, false},  {qint64(3), false, false}, {QStringLiteral("2"), false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        defaults.setObject(kZKFileOpErrorAutoResponseType, c.stored);
        QOFileOperationPrefsView view;
        EXPECT_EQ(view.skipButton()->isChecked(), c.skip);
        EXPECT_EQ(view.stopButton()->isChecked(), c.stop);
    }
    // The loop ends with the text "2" stored. Clearing it makes the clicks start from a pane with
    // no answer chosen.
    defaults.removeObjectForKey(kZKFileOpErrorAutoResponseType);
    QOFileOperationPrefsView view;
    view.stopButton()->click();
    EXPECT_EQ(defaults.objectForKey(kZKFileOpErrorAutoResponseType), QVariant(qint64(2)));
    view.skipButton()->click();
    EXPECT_EQ(defaults.objectForKey(kZKFileOpErrorAutoResponseType), QVariant(qint64(1)));
    // isHidden() looks at the widget's own flag. The pane is never shown here, so isVisible()
    // would stay false for a popover inside it. The two calls to showInfo() then prove that it
    // toggles.
    EXPECT_TRUE(view.infoPopover()->isHidden());
    view.showInfo();
    EXPECT_FALSE(view.infoPopover()->isHidden());
    view.showInfo();
    EXPECT_TRUE(view.infoPopover()->isHidden());
}
