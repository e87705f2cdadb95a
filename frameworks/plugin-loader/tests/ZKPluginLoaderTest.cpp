/*
 * Exercises the loader and the plug-in host against bundles written to temporary folders. bundle()
 * lays out one bundle on disk, typed() supplies the Info.plist keys a listed plug-in needs, and
 * identifiers() reduces the loaded specs to names that can be compared in order. The first two
 * tests follow bundles from the folder to the specs and on into a host of the test's own. The last
 * one works on the shared host, because the static launch functions read their plug-ins from
 * there, so it empties that host at its start and end.
 */
#include "ZKPluginLoader.h"
#include "ZKDefaultDirectory.h"
#include "ZKPluginHost.h"
#include "ZKPropertyList.h"
#include "LogCapture.h"
#include "TestDir.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Writes one bundle below the test folder and returns its absolute path. Contents/Linux is made
// first, which also gives Info.plist the folder it is written to.
QString bundle(TestDir &t, const QString &rel, QVariantMap info, bool withLibrary = false)
{
    const QString path = t.dir(rel + "/Contents/Linux");
    // Set even when no library is copied, so a bundle without one fails for the missing file and
    // not for a missing key.
    info.insert(kZKBundleExecutableKey, QStringLiteral("libmenu.so"));
    EXPECT_TRUE(ZKPropertyList::writeFile(t.abs(rel + "/Contents/Info.plist"), info, ZKPropertyList::Format::Xml));
    if (withLibrary) {
        // QFile::copy does not overwrite, so each bundle with a library needs a path of its own.
        EXPECT_TRUE(QFile::copy(OMBRIX_FIXTURE_MENU_PLUGINS, path + "/libmenu.so"));
    }
    return t.abs(rel);
}

// The bundle name is the last dotted part of the identifier: "x.flags" gives "flags", which the
// display name check further down relies on.
QVariantMap typed(const QString &id, const QString &type = kZKTaskPluginType, const QString &cls = QStringLiteral("TaskClass"))
{
    return {{kZKBundleIdentifierKey, id}, {kZKBundleNameKey, id.section('.', -1)},
            {kZKPluginBundleInfoKey_type, type}, {kZKPrincipalClassKey, cls}};
}

QStringList identifiers(const QList<ZKPluginSpecPtr> &specs)
{
    QStringList out;
    for (const auto &s : specs)
        out << s->bundleIdentifier();
    return out;
}

} // namespace

TEST(ZKPluginLoader, AFolderGivesASpecForEveryTypedBundleItMayUse)
{
    TestDir t;
    t.file("builtin/Plain", "x");
    t.dir("builtin/Folder/Sub");
    // The map is taken by value, so each call returns a changed copy and the map passed in stays
    // as it was.
    auto with = [](QVariantMap m, const QString &k, const QVariant &v) { m.insert(k, v); return m; };
    bundle(t, "builtin/NoType.plugin", {{kZKBundleIdentifierKey, "x.notype"}});
    // A module framework bundle shares the folder: the other loader's, not listed and not logged here.
    bundle(t, "builtin/Module.plugin", {{kZKBundleIdentifierKey, "x.module"}, {QOPluginTypeKey, "QOPluginTypeModule"}});
    bundle(t, "builtin/Experimental.plugin", with(typed("x.experimental"), kZKPluginBundleInfoKey_experimental, true));
    // Future asks for 1.0.1 and must be left out, while Current asks for 1.0.0 and must be listed;
    // together they pin down where the version check divides.
    bundle(t, "builtin/Future.plugin", with(typed("x.future"), kZKMinimumSystemVersionKey, "1.0.1"));
    // Expected in the list although 10.13 is a higher number than the 1.0.1 that keeps Future out:
    // the two-part form must not exclude a bundle.
    bundle(t, "builtin/TwoPart.plugin", with(typed("x.twopart"), kZKMinimumSystemVersionKey, "10.13"));
    bundle(t, "builtin/Current.plugin", with(typed("x.current"), kZKMinimumSystemVersionKey, "1.0.0"));
    bundle(t, "builtin/Task.plugin", typed("x.task"));   // no library: never loaded for a task plug-in
    bundle(t, "builtin/Menu.plugin", typed("x.menu", kZKMenuPluginType, "GoodMenuPlugin"), true);
    bundle(t, "builtin/BadMenu.plugin", typed("x.badmenu", kZKMenuPluginType, "NotAMenuPlugin"), true);
    bundle(t, "builtin/NoLibMenu.plugin", typed("x.nolibmenu", kZKMenuPluginType, "GoodMenuPlugin"));
    // A valid property list whose root is an array and not a dictionary; the loader has to pass
    // over it and go on with the rest.
    const QString mistyped = t.dir("builtin/Mistyped.plugin/Contents");
    ASSERT_TRUE(ZKPropertyList::writeFile(mistyped + "/Info.plist", QVariantList{1}, ZKPropertyList::Format::Xml));

    // Starts before the load, since the log checks below look for messages the load itself writes.
    LogCapture log;
    const auto specs = ZKPluginLoader::loadPluginsFromPath(t.abs("builtin"), true);
    // The order counts in this comparison. Both broken menu bundles stay in the list; they differ
    // from the good one only in having no principal class.
    EXPECT_EQ(identifiers(specs), (QStringList{"x.badmenu", "x.current", "x.menu", "x.nolibmenu", "x.task", "x.twopart"}));
    EXPECT_TRUE(log.contains("kZKPluginBundleInfoKey_type not set in plugins plist: " + t.abs("builtin/NoType.plugin")));
    EXPECT_FALSE(log.contains(t.abs("builtin/Module.plugin"))) << qPrintable(log.lines().join('\n'));
    for (const auto &s : specs) {
        const QString id = s->bundleIdentifier();
        // A menu plug-in whose class cannot be made loses its class name as well. A task plug-in
        // keeps the name "TaskClass" but has no object, as its library is not loaded.
        const QString expected = id == "x.menu" ? "GoodMenuPlugin"
                                 : (id == "x.badmenu" || id == "x.nolibmenu") ? QString()
                                                                              : "TaskClass";
        EXPECT_EQ(s->principalClass(), expected) << id.toStdString();
        EXPECT_EQ(s->principalObject() != nullptr, id == "x.menu") << id.toStdString();
    }
    EXPECT_TRUE(log.contains("plugin principle class is bad: " + t.abs("builtin/BadMenu.plugin")));
    // without the filter an experimental bundle is listed
    EXPECT_TRUE(identifiers(ZKPluginLoader::loadPluginsFromPath(t.abs("builtin"), false)).contains("x.experimental"));

    // nothing but plain files and folders: no specs and not a word
    TestDir plain;
    plain.file("a/b", "x");
    plain.file("c", "x");
    // Drops the messages of the loads above, so the empty log checked below speaks for the plain
    // folders alone.
    log.clear();
    EXPECT_TRUE(ZKPluginLoader::loadPluginsFromPath(plain.path(), true).isEmpty());
    // A folder that does not exist counts as an empty one, without a message.
    EXPECT_TRUE(ZKPluginLoader::loadPluginsFromPath(plain.abs("missing"), true).isEmpty());
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(ZKPluginLoader, TheUsersBundlesFollowTheBuiltInOnesAndLookupsFindTheFirst)
{
    TestDir t;
    const QString user = ZKDefaultDirectory::userApplicationSupportPluginsPath();
    EXPECT_EQ(user, qEnvironmentVariable("XDG_DATA_HOME") + "/Ombrix/PlugIns");
    QDir().mkpath(user);
    // bundle() writes only below a TestDir, so the bundles are built there and then moved to the
    // user's folder. QFile::rename refuses an existing target, so that folder must not hold them
    // already.
    bundle(t, "user/Dup.plugin", typed("x.dup"));
    QVariantMap flags = typed("x.flags", kZKMenuPluginType, "GoodMenuPlugin");
    flags.insert(kZKPluginBundleInfoKey_displayInContextualMenu, false);
    bundle(t, "user/Flags.plugin", flags, true);
    ASSERT_TRUE(QFile::rename(t.abs("user/Dup.plugin"), user + "/Dup.plugin"));
    ASSERT_TRUE(QFile::rename(t.abs("user/Flags.plugin"), user + "/Flags.plugin"));

    ZKPluginHost host;
    ZKPluginLoader::sharedInstance();   // the shared host; this test's own host next
    ZKPluginLoader::sharedInstance().loadPlugins(host);
    // Which plug-ins are built in depends on where the test program runs, so the expected list is
    // read from that folder and not spelled out.
    const QList<ZKPluginSpecPtr> builtIn = ZKPluginLoader::loadPluginsFromPath(ZKPluginLoader::builtInPluginsPath(), true);
    EXPECT_EQ(identifiers(host.plugins()), identifiers(builtIn) + QStringList({"x.dup", "x.flags"}));

    // the same identifier again: the first one found wins
    QList<ZKPluginSpecPtr> specs = host.plugins();
    bundle(t, "more/Dup.plugin", typed("x.dup", kZKModulePluginType));
    // The newcomer has the same identifier but the module type, so the type tells which of the two
    // a lookup returned. value(0) gives a null spec instead of failing when nothing was loaded.
    specs.prepend(ZKPluginLoader::loadPluginsFromPath(t.abs("more"), true).value(0));
    host.setPlugins(specs);
    EXPECT_EQ(host.pluginWithIdentifier("x.dup")->type(), kZKModulePluginType);
    // Counts the prepended bundle alone, so this holds only while no built-in plug-in has the
    // module type.
    EXPECT_EQ(host.modulePlugins().size(), 1);
    QStringList builtInMenus;
    for (const ZKPluginSpecPtr &spec : builtIn)
        if (spec->type() == kZKMenuPluginType)
            builtInMenus << spec->bundleIdentifier();
    EXPECT_EQ(identifiers(host.menuPlugins()), builtInMenus + QStringList{"x.flags"});
    EXPECT_TRUE(host.pluginsOfType("NO_SUCH_TYPE").isEmpty());

    LogCapture log;
    EXPECT_EQ(host.pluginWithIdentifier("x.none"), nullptr);
    EXPECT_TRUE(log.contains("plugin not found: x.none"));

    const auto f = host.pluginWithIdentifier("x.flags");
    // Only the contextual menu key was written to the bundle, as false; the two keys left out must
    // read as true.
    EXPECT_TRUE(f->displayInPluginsMenu());
    EXPECT_FALSE(f->displayInContextualMenu());
    EXPECT_TRUE(f->displayInModulesMenu());
    EXPECT_EQ(f->displayName(), QStringLiteral("flags"));
    EXPECT_EQ(f->bundleFolder(), user + "/Flags.plugin");
}

TEST(ZKPluginHost, ToolParametersNameTheToolPluginAndFillWhatTheCallerLeftOut)
{
    ZKPluginHost &host = ZKPluginHost::sharedInstance();
    // The host is shared by the whole program and may hold plug-ins from earlier, which would hide
    // the case without a tool plug-in.
    host.setPlugins({});
    EXPECT_FALSE(ZKPluginHost::launchToolParams("/bin/ls", {}, {}, {}));   // no tool plug-in
    EXPECT_FALSE(ZKPluginHost::launchMultiToolParams({}, {}));

    TestDir t;
    bundle(t, "tasks/VelnorTaskPlugin.plugin", typed(ZKPluginHost::kToolPluginIdentifier));
    host.setPlugins(ZKPluginLoader::loadPluginsFromPath(t.abs("tasks"), true));
    const QUrl bundleURL = QUrl::fromLocalFile(t.abs("tasks/VelnorTaskPlugin.plugin"));

    const auto bare = ZKPluginHost::launchToolParams("/bin/ls", {}, {}, {});
    ASSERT_TRUE(bare);
    // The whole map is compared, so an additional key fails the test just as a missing one does.
    // The omitted directory becomes the root folder, and the arguments and the right become empty
    // values, not absent ones.
    EXPECT_EQ(*bare, (QVariantMap{{kZKPluginKey_bundleURL, bundleURL},
                                  {kZKPluginKey_toolPath, "/bin/ls"},
                                  {kZKPluginKey_toolDirectory, QUrl::fromLocalFile("/")},
                                  {kZKPluginKey_toolArguments, QStringList{}},
                                  {kZKPluginKey_authorizationRight, ""}}));
    const auto full = ZKPluginHost::launchToolParams("/bin/ls", QUrl::fromLocalFile("/tmp"), {"-l"}, "right");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->value(kZKPluginKey_toolDirectory).toUrl(), QUrl::fromLocalFile("/tmp"));
    EXPECT_EQ(full->value(kZKPluginKey_toolArguments).toStringList(), QStringList{"-l"});
    EXPECT_EQ(full->value(kZKPluginKey_authorizationRight).toString(), QStringLiteral("right"));
    EXPECT_FALSE(ZKPluginHost::launchToolParams({}, {}, {}, {}));   // the tool is required

    // An empty parameter list is accepted here, unlike the empty tool path above.
    const auto multi = ZKPluginHost::launchMultiToolParams({}, {});
    ASSERT_TRUE(multi);
    EXPECT_EQ(*multi, (QVariantMap{{kZKPluginKey_bundleURL, bundleURL},
                                   {kZKPluginKey_paramArray, QVariantList{}},
                                   {kZKPluginKey_authorizationRight, ""}}));
    host.setPlugins({});
}
