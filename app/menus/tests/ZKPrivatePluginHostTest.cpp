// The private host's menu of a source-list row for a file, a folder and a volume, and its rename
// sheet over a real file.

#include "TestDir.h"
#include "ZKCocoaPluginHost.h"
#include "ZKPrivatePluginHost.h"
#include "ZKPromptForStringPanelController.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {
QStringList titles(const QMenu *menu)
{
    QStringList out;
    for (const QAction *a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}
} // namespace

TEST(ZKPrivatePluginHost, TheRowMenuHoldsTheCommandsThatFitTheItem)
{
    TestDir dir;
    ZKCocoaPluginHost host;
    const auto priv = ZKPrivatePluginHost::privateHost(&host);
    EXPECT_EQ(priv->host(), &host);
    struct Case {
        QString path;
        QStringList titles;
    };
    const QList<Case> cases = {
        {dir.file(QStringLiteral("a.txt"), "a"), {"Show Original", "Show in New Window", "-", "Get Info", "Rename...", "Path"}},
        {dir.dir(QStringLiteral("folder")),
         {"Open in Tab", "Show Original", "Show in New Window", "-", "Get Info", "Rename...", "Path", "Contents"}},
        // A volume that cannot be ejected: no Eject, no Rename; lsof right after the rest.
        {QStringLiteral("/proc"), {"Open in Tab", "Show Original", "Show in New Window", "-", "Get Info", "Path", "Contents", "lsof"}},
        // The root volume is never ejected.
        {QStringLiteral("/"), {"Open in Tab", "Show Original", "Show in New Window", "-", "Get Info", "Path", "Contents", "lsof"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const ZKFileDescPtr item = ZKFileDesc::descNoResolve(c.path);
        ASSERT_EQ(item->isVolume(), c.titles.contains(QStringLiteral("lsof")));
        std::unique_ptr<QMenu> menu(priv->sourceListContextualMenu(item));
        EXPECT_EQ(titles(menu.get()), c.titles);
        // Path: the item, then each folder above it up to the root.
        QAction *path = menu->actions().at(c.titles.indexOf(QStringLiteral("Path")));
        ASSERT_NE(path->menu(), nullptr);
        int depth = 0;
        for (ZKFileDescPtr d = item; d; d = d->parentDesc())
            ++depth;
        EXPECT_EQ(path->menu()->actions().size(), depth);
        EXPECT_EQ(path->menu()->actions().first()->data().value<ZKFileDescPtr>()->path(), item->path());
    }
    std::unique_ptr<QMenu> none(priv->sourceListContextualMenu(nullptr));
    EXPECT_TRUE(none->actions().isEmpty());
}

// Rename asks for the name in a sheet; the unchanged name starts nothing, a new one renames.
TEST(ZKPrivatePluginHost, RenameAsksForTheNameAndRenamesOnlyToANewOne)
{
    TestDir dir;
    const QString a = dir.file(QStringLiteral("a.txt"), "a");
    ZKCocoaPluginHost host;
    const auto priv = ZKPrivatePluginHost::privateHost(&host);
    std::unique_ptr<QMenu> menu(priv->sourceListContextualMenu(ZKFileDesc::descNoResolve(a)));
    QAction *rename = nullptr;
    for (QAction *item : menu->actions())
        if (item->text() == QLatin1String("Rename..."))
            rename = item;
    ASSERT_NE(rename, nullptr);
    for (const QString &name : {QStringLiteral("a.txt"), QStringLiteral("b.txt")}) {
        rename->trigger();
        ZKPromptForStringPanelController *panel = ZKPromptForStringPanelController::openPanel();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->lineEdit()->text(), QStringLiteral("a.txt"));
        panel->lineEdit()->setText(name);
        panel->okButton()->click();
        ASSERT_TRUE(QTest::qWaitFor([] { return !ZKPromptForStringPanelController::openPanel(); }, 5000));
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return dir.exists(QStringLiteral("b.txt")); }, 20000));
    EXPECT_FALSE(dir.exists(QStringLiteral("a.txt")));
}
