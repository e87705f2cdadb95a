// Menu plug-ins in the real program: bundles of the test plug-in put in the user's plug-in folder
// before the start fill the Window menu's Plug-ins submenu, in title order, and an item chosen with
// the mouse reaches its plug-in with the browser's selection; the commands that wait for a plug-in
// hand it the selected items once it is loaded, and stay disabled without it.

#include "MenuCrawler.h"
#include "SandboxSession.h"
#include "ZKContextualMenuItemMgr.h"
#include "ZKPropertyList.h"

#include <QColor>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>

using namespace e2e;

namespace {

class MenuPlugins : public SandboxSession {
protected:
    // A copy of the test plug-in in the user's plug-in folder, with its identifier and title.
    QString install(const QString &name, const QString &identifier, const QString &title)
    {
        const QString built = QStringLiteral(PROBEMENU_BUNDLE);
        const QString bundle = s.dir(QStringLiteral(".local/share/Ombrix/PlugIns/") + name + QStringLiteral(".plugin/Contents/Linux"));
        EXPECT_TRUE(QFile::copy(built + QStringLiteral("/Contents/Linux/Probemenu"), bundle + QStringLiteral("/Probemenu")));
        QVariantMap info = ZKPropertyList::readFile(built + QStringLiteral("/Contents/Info.plist")).toMap();
        info.insert(QStringLiteral("CFBundleIdentifier"), identifier);
        info.insert(QStringLiteral("ProbemenuTitle"), title);
        EXPECT_TRUE(ZKPropertyList::writeFile(bundle + QStringLiteral("/../Info.plist"), info, ZKPropertyList::Format::Xml));
        return QDir::cleanPath(bundle + QStringLiteral("/../.."));
    }
    QStringList calls(const QString &bundle)
    {
        QFile f(bundle + QStringLiteral("/Contents/calls.txt"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList();
    }
    // Opens the Window menu with a click on its title; the open menu.
    QJsonObject openWindowMenu(MenuCrawler &c)
    {
        for (const QJsonValue &m : c.state().value(QStringLiteral("menuBar")).toArray())
            if (m.toObject().value(QStringLiteral("title")).toString() == QLatin1String("Window")) {
                c.click(MenuCrawler::centre(m.toObject().value(QStringLiteral("rect"))));
                return c.waitForActiveMenu();
            }
        return {};
    }
    // Waits for the Window menu's Plug-ins item to come enabled with its submenu (the plug-ins are
    // made a moment after start; until then the placeholder shows disabled) and opens that submenu
    // with a click; the open submenu, or nothing when the item never came.
    QJsonObject openPluginsMenu(MenuCrawler &c)
    {
        QJsonObject item;
        if (!waitFor([&] {
                c.closeMenus(true);
                item = menuItemTitled(openWindowMenu(c), QStringLiteral("Plug-ins"));
                return item.value(QStringLiteral("enabled")).toBool() && item.value(QStringLiteral("submenu")).toBool();
            }))
            return {};
        const QJsonObject window = c.waitForActiveMenu();
        c.click(MenuCrawler::centre(item.value(QStringLiteral("rect"))));
        return c.waitForActiveMenu(window);
    }
};

QStringList titles(const QJsonObject &menu)
{
    QStringList out;
    for (const QJsonValue &i : menu.value(QStringLiteral("items")).toArray())
        if (!i.toObject().value(QStringLiteral("separator")).toBool())
            out << i.toObject().value(QStringLiteral("title")).toString();
    return out;
}

} // namespace

TEST_F(MenuPlugins, ThePluginsSubmenuListsTheUsersBundlesAndAnItemReachesItsPlugin)
{
    const QString zip = install(QStringLiteral("Zip"), QStringLiteral("org.ombrix.tests.zip"), QStringLiteral("Zip Probe"));
    install(QStringLiteral("Burn"), QStringLiteral("org.ombrix.tests.burn"), QStringLiteral("Burn Probe"));
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(selectOnly(alpha));
    MenuCrawler c(s, QStringLiteral("Window"));
    const QJsonObject plugins = openPluginsMenu(c);
    ASSERT_FALSE(plugins.isEmpty()) << s.report();
    // Beside the checksum plug-in that ships with Ombrix.
    EXPECT_EQ(titles(plugins), (QStringList{"Burn Probe", "Calculate Checksum", "Zip Probe"}));
    c.click(MenuCrawler::centre(menuItemTitled(plugins, QStringLiteral("Zip Probe")).value(QStringLiteral("rect"))));
    EXPECT_TRUE(waitFor([&] { return calls(zip).contains(QStringLiteral("triggered ") + alpha); })) << calls(zip).join('\n').toStdString();
    EXPECT_TRUE(s.alive());
}

TEST_F(MenuPlugins, RenameOfSeveralItemsReachesTheBatchRenamePluginOnlyWhileItIsThere)
{
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(s.setSelection({alpha, beta}));
    ASSERT_TRUE(waitFor([&] { return s.selection().size() == 2; })) << s.report();
    MenuCrawler c(s, QStringLiteral("File"));
    EXPECT_FALSE(c.perform(QStringLiteral("renameAction:"), 0)) << "no batch-rename plug-in: refused";
    // The Plug-ins submenu holds only the plug-in that ships with Ombrix.
    const QJsonObject shipped = openPluginsMenu(c);
    ASSERT_FALSE(shipped.isEmpty()) << s.report();
    EXPECT_EQ(titles(shipped), QStringList{"Calculate Checksum"});
    c.closeMenus(true);
    s.stop();

    const QString rename = install(QStringLiteral("Rename"), QStringLiteral("com.velnor.Ombrix.Massretitle"), QStringLiteral("Batch Rename"));
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(s.setSelection({alpha, beta}));
    ASSERT_TRUE(waitFor([&] { return s.selection().size() == 2; })) << s.report();
    // Refused until the plug-in is loaded a moment after start, then carried out once.
    ASSERT_TRUE(waitFor([&] { return c.perform(QStringLiteral("renameAction:"), 0); })) << s.report();
    const QStringList handed = calls(rename).filter(QStringLiteral("processItems"));
    ASSERT_EQ(handed.size(), 1) << calls(rename).join('\n').toStdString();
    EXPECT_TRUE(handed.first().contains(alpha) && handed.first().contains(beta)) << handed.first().toStdString();
    EXPECT_TRUE(handed.first().endsWith(QStringLiteral(" [null]")));
    EXPECT_TRUE(s.exists(QStringLiteral("sandbox/alpha")) && s.exists(QStringLiteral("sandbox/beta"))) << "the plug-in renames, not the command";
    EXPECT_TRUE(s.alive());
}

namespace {

// The pixels of the rectangle in a screenshot whose colour is near `colour` (the checksum sheet's
// green or red text).
int pixelsNear(const QString &shot, const QRect &rect, const QColor &colour)
{
    const QImage image(shot);
    int n = 0;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) < 30 && qAbs(c.green() - colour.green()) < 30 && qAbs(c.blue() - colour.blue()) < 30)
                ++n;
        }
    return n;
}

} // namespace

// The checksum plug-in ships with Ombrix: Window > Plug-ins > Calculate Checksum > SHA-256...
// opens its sheet over the selection; a pasted checksum turns its row green and a SHA256SUMS with
// another digest for the second file turns that row red.
TEST_F(MenuPlugins, ChecksumSheetFromThePluginsMenuComparesWithAPastedChecksumAndAFile)
{
    const QString one = s.file(QStringLiteral("sandbox/one.iso"), "first image\n");
    const QString two = s.file(QStringLiteral("sandbox/two.iso"), "second image\n");
    const QString oneDigest = QString::fromLatin1(QCryptographicHash::hash("first image\n", QCryptographicHash::Sha256).toHex());
    const QString sums = s.file(QStringLiteral("SHA256SUMS"), oneDigest.toLatin1() + "  sandbox/one.iso\n" + QByteArray(64, 'e') + "  sandbox/two.iso\n");
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(s.setSelection({one, two}));
    ASSERT_TRUE(waitFor([&] { return s.selection().size() == 2; })) << s.report();

    MenuCrawler c(s, QStringLiteral("Window"));
    const QJsonObject plugins = openPluginsMenu(c);
    ASSERT_FALSE(plugins.isEmpty()) << s.report();
    const QJsonObject calculate = menuItemTitled(plugins, QStringLiteral("Calculate Checksum"));
    ASSERT_TRUE(calculate.value(QStringLiteral("submenu")).toBool()) << s.report();
    c.click(MenuCrawler::centre(calculate.value(QStringLiteral("rect"))));
    const QJsonObject digests = c.waitForActiveMenu(plugins);
    const QJsonObject sha256 = menuItemTitled(digests, QStringLiteral("SHA-256..."));
    ASSERT_TRUE(sha256.value(QStringLiteral("enabled")).toBool()) << s.report();
    c.click(MenuCrawler::centre(sha256.value(QStringLiteral("rect"))));

    QJsonObject sheet;
    ASSERT_TRUE(waitFor([&] {
        for (const QJsonValue &w : state().value(QStringLiteral("windows")).toArray())
            if (w.toObject().value(QStringLiteral("class")).toString() == QLatin1String("ZKChecksumWindowController"))
                sheet = w.toObject();
        return !sheet.isEmpty() && sheet.value(QStringLiteral("active")).toBool();
    })) << s.report();
    EXPECT_TRUE(sheet.value(QStringLiteral("modal")).toBool());
    const QRect rect = MenuCrawler::rect(sheet.value(QStringLiteral("rect")));
    const QColor green = QColor::fromRgbF(0.3f, 0.8f, 0.3f), red = QColor::fromRgbF(0.85f, 0.1f, 0.1f);
    EXPECT_EQ(pixelsNear(s.screenshot(QStringLiteral("checksums")), rect, green), 0);

    // The comparison field has the focus: the published checksum goes straight in.
    ASSERT_TRUE(s.type(oneDigest.toUpper()));
    EXPECT_TRUE(waitFor([&] { return pixelsNear(s.screenshot(QStringLiteral("pasted")), rect, green) > 20; })) << s.report();

    // Compare with File… (Alt+F): the file dialog takes the list's path.
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+a BackSpace alt+f")));
    ASSERT_TRUE(waitFor([&] {
        for (const QJsonValue &w : state().value(QStringLiteral("windows")).toArray())
            if (w.toObject().value(QStringLiteral("class")).toString() == QLatin1String("QFileDialog") && w.toObject().value(QStringLiteral("active")).toBool())
                return true;
        return false;
    })) << s.report();
    ASSERT_TRUE(s.type(sums));
    ASSERT_TRUE(s.key(QStringLiteral("Return")));
    EXPECT_TRUE(waitFor([&] {
        const QString shot = s.screenshot(QStringLiteral("compared"));
        return pixelsNear(shot, rect, green) > 20 && pixelsNear(shot, rect, red) > 20;
    })) << s.report();
    EXPECT_TRUE(s.alive());
}

// A contextual menu configured with the checksum plug-in's identifier shows its item; MD5...
// there opens the sheet over the clicked selection.
TEST_F(MenuPlugins, ChecksumItemInAConfiguredContextualMenu)
{
    const QString one = s.file(QStringLiteral("sandbox/one.iso"), "first image\n");
    const QString prefs = s.path(QStringLiteral(".config/Ombrix/com.velnor.Ombrix.plist"));
    QVariantMap defaults = ZKPropertyList::readFile(prefs).toMap();
    QVariantList items = ZKContextualMenuItemMgr::factoryContextualMenuItemIDs();
    items.prepend(QVariantMap{{QStringLiteral("id"), QStringLiteral("com.velnor.Ombrix.Digestpanel")}});
    defaults.insert(ZKContextualMenuItemMgr::kContextualMenuItemsKey, items);
    ASSERT_TRUE(ZKPropertyList::writeFile(prefs, defaults, ZKPropertyList::Format::Xml));
    ASSERT_TRUE(launchOnSandbox());

    MenuCrawler c(s, QStringLiteral("Contextual"));
    QJsonObject calculate, menu;
    // The plug-ins are made a moment after start: until then the entry is left out.
    ASSERT_TRUE(waitFor([&] {
        c.closeMenus(true);
        const QPoint at = s.itemPoint(one);
        if (at.isNull() || !c.click(at, 3))
            return false;
        menu = c.waitForActiveMenu();
        calculate = menuItemTitled(menu, QStringLiteral("Calculate Checksum"));
        return calculate.value(QStringLiteral("submenu")).toBool();
    })) << s.report();
    c.click(MenuCrawler::centre(calculate.value(QStringLiteral("rect"))));
    const QJsonObject digests = c.waitForActiveMenu(menu);
    const QJsonObject md5 = menuItemTitled(digests, QStringLiteral("MD5..."));
    ASSERT_TRUE(md5.value(QStringLiteral("enabled")).toBool()) << s.report();
    c.click(MenuCrawler::centre(md5.value(QStringLiteral("rect"))));
    EXPECT_TRUE(waitFor([&] {
        for (const QJsonValue &w : state().value(QStringLiteral("windows")).toArray())
            if (w.toObject().value(QStringLiteral("class")).toString() == QLatin1String("ZKChecksumWindowController"))
                return true;
        return false;
    })) << s.report();
    EXPECT_TRUE(s.alive());
}
