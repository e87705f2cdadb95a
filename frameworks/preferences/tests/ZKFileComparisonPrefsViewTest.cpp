// The File Comparison sub-pane over stand-in tools on PATH: what it offers and selects for each
// stored tool, that opening it writes nothing (a tool on a disk that is not mounted is kept), and
// what choosing stores.

#include "ZKFileComparisonPrefsView.h"
#include "PerTestReset.h"
#include "TestDir.h"
#include "ZKFileComparisonPrefsModel.h"
#include "ZKUserDefaults.h"

#include <QComboBox>
#include <QLabel>
#include <QStandardItemModel>
#include <gtest/gtest.h>

namespace {
// The cases depend on what is stored when the pane opens, and the chooser set below captures
// locals of its test by reference, so both have to be cleared.
const PerTestReset comparisonPaneState([] {
    ZKUserDefaults::standardUserDefaults().removeObjectForKey(kZKPrefsDiffToolPath);
    ZKFileComparisonPrefsView::setChooser({});
});

// Sets up four files with different roles: two programs on PATH, one program outside it, and a
// text file that cannot be run. The full paths are kept because the pane stores and offers paths,
// not names.
struct Tools {
    TestDir t;
    QString meld, kdiff3, own, plain;
    Tools()
    {
        meld = tool("bin/meld");
        kdiff3 = tool("bin/kdiff3");
        own = tool("elsewhere/mydiff");
        plain = t.file("elsewhere/notes.txt", "text");
        // Replaces PATH instead of extending it, so tools installed on the machine cannot appear
        // in the offered lists. The setting outlasts this object, which is why the test without
        // any tool sets its own.
        qputenv("PATH", t.abs("bin").toUtf8());
    }
    QString tool(const QString &rel)
    {
        const QString path = t.file(rel, "#!/bin/sh\n");
        // The execute bit is what separates these files from `plain`, which skips this step.
        t.setMode(rel, 0755);
        return path;
    }
};

QStringList offered(const QComboBox *popUp)
{
    QStringList out;
    for (int i = 0; i < popUp->count(); ++i)
        if (!popUp->itemData(i).toString().isEmpty())
            out << popUp->itemData(i).toString();
    return out;
}

bool enabled(const QComboBox *popUp, int row)
{
    // Relies on the pop-up having a QStandardItemModel, which is what QComboBox uses by default;
    // with another model the cast would give null.
    return qobject_cast<QStandardItemModel *>(popUp->model())->item(row)->isEnabled();
}
} // namespace

TEST(ZKFileComparisonPrefsView, OffersTheStoredToolThenThoseOnPathAndWritesNothing)
{
    Tools tools;
    // A path that does not exist, as with a disk that is not mounted. It has to stay selected and
    // stored, or opening the pane would lose the user's choice.
    const QString unmounted = QStringLiteral("/media/gone-disk/bin/bestdiff");
    const struct {
        const char *name;
        QVariant stored;
        QStringList offered;
        QString selected;
        // Differs from `selected` only in the unmounted case: the pop-up keeps the missing tool,
        // greyed, while the path field names meld, the first tool on PATH.
        QString shown;       // the tool Compare uses
        bool selectedGrey;
    } cases[] = {
        {"nothing stored: the first on PATH", QVariant(), {tools.meld, tools.kdiff3}, tools.meld, tools.meld, false},
        {"a tool of one's own", tools.own, {tools.own, tools.meld, tools.kdiff3}, tools.own, tools.own, false},
        {"one of PATH's, once", tools.kdiff3, {tools.kdiff3, tools.meld}, tools.kdiff3, tools.kdiff3, false},
        {"on a disk not mounted: kept, greyed", unmounted, {unmounted, tools.meld, tools.kdiff3}, unmounted, tools.meld, true},
        {"not text", 42, {tools.meld, tools.kdiff3}, tools.meld, tools.meld, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ZKUserDefaults::standardUserDefaults().setObject(kZKPrefsDiffToolPath, c.stored);
        ZKFileComparisonPrefsView view;
        EXPECT_EQ(offered(view.toolPopUp()), c.offered);
        EXPECT_EQ(view.toolPopUp()->currentData().toString(), c.selected);
        EXPECT_EQ(enabled(view.toolPopUp(), view.toolPopUp()->currentIndex()), !c.selectedGrey);
        EXPECT_EQ(view.toolPathField()->text(), c.shown);
        // Compared with the value as stored, so even the 42 that is not usable has to survive the
        // opening.
        EXPECT_EQ(ZKUserDefaults::standardUserDefaults().objectForKey(kZKPrefsDiffToolPath), c.stored);
    }
}

TEST(ZKFileComparisonPrefsView, NoToolAnywhere)
{
    TestDir t;
    // This folder is never created, so the search on PATH finds nothing.
    qputenv("PATH", t.abs("empty").toUtf8());
    ZKFileComparisonPrefsView view;
    // No row may be current, since the choosing entry would otherwise look like a selected tool.
    EXPECT_EQ(view.toolPopUp()->currentIndex(), -1);
    EXPECT_EQ(view.toolPathField()->text(), QStringLiteral("No tool selected"));
    EXPECT_FALSE(ZKUserDefaults::standardUserDefaults().hasStoredValue(kZKPrefsDiffToolPath));
}

TEST(ZKFileComparisonPrefsView, ChoosingStoresExecutablesOnly)
{
    Tools tools;
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    ZKFileComparisonPrefsView view;
    QComboBox *popUp = view.toolPopUp();
    const int kdiff3 = popUp->findData(tools.kdiff3);
    popUp->setCurrentIndex(kdiff3);
    Q_EMIT popUp->activated(kdiff3);
    // Gives the cases below their starting point: the first two expect this tool to be kept.
    EXPECT_EQ(defaults.stringForKey(kZKPrefsDiffToolPath), tools.kdiff3);

    // The order matters: the two refusals come first and leave kdiff3 in place, and the program
    // that replaces it is last.
    const struct {
        const char *name;
        QString chosen;
        QString stored;
    } cases[] = {
        {"a file that is no program keeps the old tool", tools.plain, tools.kdiff3},
        {"cancelled", QString(), tools.kdiff3},
        {"a program", tools.own, tools.own},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ZKFileComparisonPrefsView::setChooser([&](QWidget *, const QString &start) {
            // The chooser starts from the stored tool, which is kdiff3 in all three cases because
            // a new one is stored only after the chooser returns.
            EXPECT_EQ(start, defaults.stringForKey(kZKPrefsDiffToolPath));
            return c.chosen;
        });
        const int choose = popUp->count() - 1;
        popUp->setCurrentIndex(choose);
        Q_EMIT popUp->activated(choose);
        EXPECT_EQ(defaults.stringForKey(kZKPrefsDiffToolPath), c.stored);
        // After a refusal the pop-up has to return from the choosing entry to the tool that is
        // still stored.
        EXPECT_EQ(popUp->currentData().toString(), c.stored);
    }
}
