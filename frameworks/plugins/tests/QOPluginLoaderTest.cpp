// The module framework's loader over real bundles in temporary plug-in folders, with the fixture
// classes of modules/FixtureClasses.cpp: which bundles it lists and of what kind, which give a
// module (or a view) and which are refused and said so, when a library is loaded, and a module
// dragged out of the modules shelf.

#include "LogCapture.h"
#include "QOModulePasteboard.h"
#include "QOModulePlugin.h"
#include "QOModulePluginWrapper.h"
#include "QOPluginLoader.h"
#include "QOViewPluginWrapper.h"
#include "StandInModules.h"
#include "TestDir.h"
#include "ZKPluginSpec.h"

#include <QMimeData>
#include <QWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Lays out plug-in bundles on disk, lets a loader read them when it is constructed, and checks
// what can be found and made from them. Bundles are looked up by identifier or through separate
// lists for modules, menus and views, and their code is reached only through the wrappers or the
// class accessors. Tests therefore install the bundles first and build a new loader when the
// folder has changed. Captured log lines show which bundles are refused with a message and which
// are passed over in silence. The later tests cover sorting and precedence, the data carried in a
// drag, and the naming and keeping of images.
class PluginLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = std::make_unique<TemporarySettingsStore>(dir.abs(QStringLiteral("Settings")));
        ASSERT_TRUE(store->started());
    }
    void TearDown() override { store.reset(); }
    QOPluginSettingsPtr record(const QString &bundleIdentifier)
    {
        QOPluginSettingsPtr r = QOPluginSettings::create();
        r->setBundleIdentifier(bundleIdentifier);
        return r;
    }
    static QStringList identifiers(const QList<QOPluginSpecPtr> &specs)
    {
        QStringList out;
        for (const QOPluginSpecPtr &s : specs)
            out << s->bundleIdentifier();
        return out;
    }

    // Declared before the store, so it is destroyed after it and the store's folder outlasts the
    // store even if TearDown closed nothing.
    TestDir dir;
    std::unique_ptr<TemporarySettingsStore> store;
};

// Works on its own copy of the dictionary and replaces a value that is already there, so a case
// can override one key of a standard one, such as a type of 5 where text is expected.
QVariantMap with(QVariantMap info, const QString &key, const QVariant &value)
{
    info.insert(key, value);
    return info;
}

} // namespace

// Every bundle of the folder, and what the loader makes of it.
TEST_F(PluginLoaderTest, EachBundleIsListedByItsKindAndOnlyUsableOnesGiveAModule)
{
    const QString folder = dir.dir(QStringLiteral("plugins"));
    // None means in none of the three lists. It covers bundles that cannot be found at all as well
    // as the one that is found by identifier but has a type with no list.
    enum Kind { None, Module, Menu, View };
    struct Case {
        const char *name;
        QVariantMap info;
        const char *library;   // "Fixture" classes, "garbage", or none
        Kind listedAs;
        bool usable;           // a module (a view, a menu class) can be had of it
        const char *logged;    // a line naming the bundle, or nothing
    };
    const QString id = QStringLiteral("org.test.");
    // Being listed and being usable are separate results. A bundle is listed from its dictionary
    // alone, so NotALibrary and UnknownClass are modules in the list and fail only when a module
    // is asked for. For the versions, 1.0.1 is above the program's and skips the bundle, 1.0.0 is
    // not, and 10.13 has two parts, so it counts as 0.0.0 and is accepted although 10 is larger
    // than 1.
    const QList<Case> cases = {
        {"Good", pluginInfo(id + "Good", "QOFixtureModule"), "FixtureClasses", Module, true, nullptr},
        {"NoType", pluginInfo(id + "NoType", "QOFixtureModule", QString()), "FixtureClasses", None, false,
         "QOPluginType key not set in plugin plist"},
        {"MistypedType", with(pluginInfo(id + "MistypedType", "QOFixtureModule", QString()), QOPluginTypeKey, 5),
         "FixtureClasses", None, false, "QOPluginType key not set in plugin plist"},
        // The plug-in host's bundles share the folder: not listed, and not a word about them.
        {"Task", with(pluginInfo(id + "Task", "ZKTaskPlugin", QString()), kZKPluginBundleInfoKey_type, kZKTaskPluginType),
         "", None, false, nullptr},
        {"SlashExecutable", with(pluginInfo(id + "SlashExecutable", "QOFixtureModule"), kZKBundleExecutableKey,
                                 QStringLiteral("../../Good.plugin/Contents/Linux/Fixture")),
         "", Module, false, "plugin principleClass is bad"},
        {"DotExecutable", with(pluginInfo(id + "DotExecutable", "QOFixtureModule"), kZKBundleExecutableKey, QStringLiteral(".Fixture")),
         "FixtureClasses", Module, false, "plugin principleClass is bad"},
        {"NoLibrary", pluginInfo(id + "NoLibrary", "QOFixtureModule"), "", Module, false, "plugin principleClass is bad"},
        {"NotALibrary", pluginInfo(id + "NotALibrary", "QOFixtureModule"), "garbage", Module, false, "library does not load"},
        {"UnknownClass", pluginInfo(id + "UnknownClass", "QONoSuchClass"), "FixtureClasses", Module, false, "no class QONoSuchClass"},
        {"NotAModule", pluginInfo(id + "NotAModule", "QOFixtureNotAModule"), "FixtureClasses", Module, false,
         "plugin principleClass is bad"},
        {"FactoryThrows", pluginInfo(id + "FactoryThrows", "QOFixtureThrows"), "FixtureClasses", Module, false, "threw"},
        {"NullModule", pluginInfo(id + "NullModule", "QOFixtureNullModule"), "FixtureClasses", Module, false, nullptr},
        {"ThrowingModule", pluginInfo(id + "ThrowingModule", "QOFixtureThrowingModule"), "FixtureClasses", Module, false, nullptr},
        {"Menu", pluginInfo(id + "Menu", "QOFixtureMenu", QOPluginTypeMenu), "FixtureClasses", Menu, true, nullptr},
        {"BadMenu", pluginInfo(id + "BadMenu", "QOFixtureModule", QOPluginTypeMenu), "FixtureClasses", Menu, false,
         "plugin principleClass is bad"},
        {"View", pluginInfo(id + "View", "QOFixtureView", QOPluginTypeView), "FixtureClasses", View, true, nullptr},
        // A view bundle's class is taken as it is, but no view comes of a class of another kind.
        {"OddView", pluginInfo(id + "OddView", "QOFixtureNotAModule", QOPluginTypeView), "FixtureClasses", View, false, nullptr},
        {"OtherType", pluginInfo(id + "OtherType", "QOFixtureModule", QStringLiteral("QOPluginTypeOther")), "FixtureClasses", None,
         false, nullptr},
        // Interface versions: three numbers above this program's skip the bundle, anything else is 0.0.0.
        {"Future", with(pluginInfo(id + "Future", "QOFixtureModule"), kZKMinimumSystemVersionKey, QStringLiteral("1.0.1")),
         "FixtureClasses", None, false, nullptr},
        {"TwoParts", with(pluginInfo(id + "TwoParts", "QOFixtureModule"), kZKMinimumSystemVersionKey, QStringLiteral("10.13")),
         "FixtureClasses", Module, true, nullptr},
        {"Current", with(pluginInfo(id + "Current", "QOFixtureModule"), kZKMinimumSystemVersionKey, QStringLiteral("1.0.0")),
         "FixtureClasses", Module, true, nullptr},
        // Never listed, whatever they hold.
        {"Transferpane", pluginInfo(kQOTransferpaneBundleIdentifier, "QOFixtureModule"), "FixtureClasses", None, false, nullptr},
        {"Syslogview", pluginInfo(kQOSyslogviewBundleIdentifier, "QOFixtureModule"), "FixtureClasses", None, false, nullptr},
    };
    // All bundles have to be in place before the loader is constructed, because it reads the
    // folder then. The name serves as the folder name and, in most cases, as the end of the
    // identifier.
    for (const Case &c : cases)
        ASSERT_TRUE(installBundle(folder, QString::fromLatin1(c.name) + QStringLiteral(".plugin"), c.info, QString::fromLatin1(c.library)))
            << c.name;
    // A hidden bundle, a broken dictionary, and entries that are no bundles.
    ASSERT_TRUE(installBundle(folder, QStringLiteral(".Hidden.plugin"), pluginInfo(id + "Hidden", "QOFixtureModule"), "FixtureClasses"));
    // The dictionary is cut off in the middle of a key, so it is a readable file that does not
    // parse.
    dir.file(QStringLiteral("plugins/Broken.plugin/Contents/Info.plist"), "<plist><dict><key>CFBundle");
    dir.file(QStringLiteral("plugins/README"), "x");
    dir.dir(QStringLiteral("plugins/Empty.plugin"));
    // Manifests that are no files: a folder, and a FIFO nobody writes to (reading it would wait forever).
    dir.dir(QStringLiteral("plugins/FolderManifest.plugin/Contents/Info.plist"));
    dir.dir(QStringLiteral("plugins/Fifo.plugin/Contents"));
    // Opening a FIFO for reading blocks until somebody opens it for writing, so the loader has to
    // look at the kind of file before it opens a manifest. If that check were lost, this test
    // would hang in the constructor below instead of failing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.abs(QStringLiteral("plugins/Fifo.plugin/Contents/Info.plist"))).constData(), 0600), 0);

    // Set up before the loader, since the messages about broken and untyped bundles are written
    // while the constructor reads the folder.
    LogCapture log;
    const QOPluginLoader loader({folder});
    EXPECT_TRUE(log.contains(folder + QStringLiteral("/Broken.plugin"))) << "a broken bundle is said";
    // A plain file, a bundle folder with no manifest and a hidden bundle are ordinary things to
    // meet in a folder, so none of them may be mentioned.
    for (const QString &quiet : {QStringLiteral("README"), QStringLiteral("Empty.plugin"), QStringLiteral(".Hidden")})
        EXPECT_FALSE(log.contains(quiet)) << qPrintable(quiet);
    EXPECT_EQ(loader.pluginWithIdentifier(id + "Hidden"), nullptr);

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Taken from the dictionary and not built from the case's name, because Transferpane and
        // Syslogview carry fixed identifiers of their own.
        const QString bundleIdentifier = c.info.value(kZKBundleIdentifierKey).toString();
        const QOPluginSpecPtr spec = loader.pluginWithIdentifier(bundleIdentifier);
        // OtherType has a type, though not one of the three known ones. It can be looked up by
        // identifier but is in no list, unlike the remaining None cases, for which the lookup
        // gives null.
        const bool listedAsOther = c.listedAs == None && QByteArray(c.name) == "OtherType";
        EXPECT_EQ(spec != nullptr, c.listedAs != None || listedAsOther);
        // Each list is checked for each bundle, so one that turned up in a second list would fail
        // here too. With no spec the expected value is false.
        EXPECT_EQ(loader.modulePlugins().contains(spec), spec && c.listedAs == Module);
        EXPECT_EQ(loader.menuPlugins().contains(spec), spec && c.listedAs == Menu);
        EXPECT_EQ(loader.viewPlugins().contains(spec), spec && c.listedAs == View);
        // Drops the lines of the folder reading and of the previous case, so what is found below
        // was written while this bundle was being used.
        log.clear();
        // Stays false for a bundle of no listed kind. The other kinds are tried in the way the
        // program reaches them: a wrapper for modules and views, the class itself for menus.
        bool usable = false;
        if (c.listedAs == Module)
            usable = QOModulePluginWrapper::wrapper(record(bundleIdentifier), nullptr, false, loader) != nullptr;
        else if (c.listedAs == View)
            usable = QOViewPluginWrapper::wrapper(bundleIdentifier, loader) != nullptr;
        else if (c.listedAs == Menu)
            usable = spec->menuPluginClass() != nullptr;
        EXPECT_EQ(usable, c.usable);
        const QString bundlePath = folder + QLatin1Char('/') + QString::fromLatin1(c.name) + QStringLiteral(".plugin");
        // NoType and MistypedType were reported while the folder was read, before the log was
        // cleared. They pass here because the loader does not find them, and their message is
        // checked with a second loader after the loop.
        if (c.logged) {
            // Said once, when first made or found, naming the bundle.
            const bool said = log.contains(QString::fromLatin1(c.logged)) || !loader.pluginWithIdentifier(bundleIdentifier);
            EXPECT_TRUE(said) << qPrintable(log.lines().join(QLatin1Char('\n')));
            EXPECT_TRUE(log.contains(bundlePath) || !spec) << qPrintable(log.lines().join(QLatin1Char('\n')));
        } else if (c.listedAs != None) {
            // Bundles with no expected message must not be named in the log at all. This includes
            // NullModule, ThrowingModule and OddView, which give nothing usable but do so quietly.
            EXPECT_FALSE(log.contains(bundlePath)) << qPrintable(log.lines().join(QLatin1Char('\n')));
        }
    }
    // The two bundles of no type at all were named while the folder was read.
    log.clear();
    // Reading the same folder again repeats the messages of the first reading, now in an empty
    // log.
    const QOPluginLoader reread({folder});
    // The whole line is compared, path included, so each of the two bundles must have been named
    // by itself.
    for (const char *name : {"NoType", "MistypedType"})
        EXPECT_TRUE(log.contains(QStringLiteral("QOPluginType key not set in plugin plist: \"%1/%2.plugin\"").arg(folder, QLatin1String(name))));
    // Task has no type of this framework either, but it carries the other plug-in host's type key,
    // and that is what keeps it out of the log.
    EXPECT_FALSE(log.contains(QStringLiteral("Task.plugin")));

    // A view: its view, under the bundle's name.
    auto view = QOViewPluginWrapper::wrapper(id + "View", loader);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->displayName(), QStringLiteral("View"));
    ASSERT_NE(view->viewController(), nullptr);
    // An identifier that no bundle has gives null and not an empty wrapper.
    EXPECT_EQ(QOViewPluginWrapper::wrapper(QStringLiteral("org.test.NotLoaded"), loader), nullptr);
}

TEST_F(PluginLoaderTest, ALibraryIsLoadedWhenItsFirstModuleIsMadeNotWhenFound)
{
    const QString folder = dir.dir(QStringLiteral("plugins"));
    ASSERT_TRUE(installBundle(folder, QStringLiteral("Lazy.plugin"), pluginInfo(QStringLiteral("org.test.Lazy"), QStringLiteral("QOFixtureLazyModule")),
                              QStringLiteral("FixtureClasses")));
    // The path of this bundle's own copy of the library, so a copy mapped from some other bundle
    // is not taken for it.
    const QString library = folder + QStringLiteral("/Lazy.plugin/Contents/Linux/Fixture");
    const QOPluginLoader loader({folder});
    const QOPluginSpecPtr spec = loader.pluginWithIdentifier(QStringLiteral("org.test.Lazy"));
    ASSERT_NE(spec, nullptr);
    // Answered from the files on disk. Asking for the class here instead would load the library
    // and make the check two lines below fail.
    EXPECT_TRUE(loader.hasModule(QStringLiteral("org.test.Lazy")));
    EXPECT_TRUE(spec->isModulePlugin());
    // Has to stand before the wrapper is made, which is the step that maps the library.
    EXPECT_FALSE(isMapped(library)) << "found, not loaded";
    auto module = QOModulePluginWrapper::wrapper(record(QStringLiteral("org.test.Lazy")), nullptr, false, loader);
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(isMapped(library));
    // Asked only now, after the mapping checks, since a request for the class may itself load the
    // library.
    EXPECT_NE(spec->modulePluginClass(), nullptr);

    // The library removed: read again, the bundle gives no module, though the old code stays mapped.
    ASSERT_TRUE(QFile::remove(library));
    // A new loader is needed because the first one already holds a spec with its class. On Linux a
    // deleted file stays mapped, so the class is still in memory, and only a look at the disk can
    // tell that the bundle has lost its code.
    const QOPluginLoader reread({folder});
    EXPECT_FALSE(reread.hasModule(QStringLiteral("org.test.Lazy")));
    EXPECT_EQ(QOModulePluginWrapper::wrapper(record(QStringLiteral("org.test.Lazy")), nullptr, false, reread), nullptr);
}

TEST_F(PluginLoaderTest, TheUsersBundleOfAnIdentifierWinsAndEachKindIsSortedByName)
{
    const QString builtIn = dir.dir(QStringLiteral("builtin")), user = dir.dir(QStringLiteral("user"));
    // Leaves just the identifier and the display name to vary, which are the two things that
    // precedence and sorting depend on.
    auto module = [](const char *identifier, const char *name) {
        return pluginInfo(QString::fromLatin1(identifier), QStringLiteral("QOFixtureModule"), QOPluginTypeModule, QString::fromLatin1(name));
    };
    // This bundle and Z.plugin share an identifier but differ in folder, in the case of the name
    // and in the info flag, so the checks can tell which of them was chosen.
    ASSERT_TRUE(installBundle(builtIn, QStringLiteral("A.plugin"), with(module("org.test.Shared", "beta"), QOPluginInfoModuleKey, false), "FixtureClasses"));
    ASSERT_TRUE(installBundle(builtIn, QStringLiteral("B.plugin"), module("org.test.Alpha", "Alpha"), "FixtureClasses"));
    ASSERT_TRUE(installBundle(builtIn, QStringLiteral("C.plugin"), module("org.test.Gamma", "gamma"), "FixtureClasses"));
    ASSERT_TRUE(installBundle(user, QStringLiteral("Z.plugin"), with(module("org.test.Shared", "Beta"), QOPluginInfoModuleKey, true), "FixtureClasses"));

    // The user's folder comes second, and the later folder wins. Swapping the two would let the
    // built-in bundle hide the user's.
    const QOPluginLoader loader({builtIn, user});
    const QOPluginSpecPtr shared = loader.pluginWithIdentifier(QStringLiteral("org.test.Shared"));
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->bundleFolder(), user + QStringLiteral("/Z.plugin"));
    EXPECT_EQ(shared->description(), shared->bundleFolder());
    EXPECT_TRUE(shared->infoModulePlugin());
    // Counts identifiers and not bundles: four were installed, but two of them share one, which
    // leaves Shared, Alpha and Gamma. The module list below has all four.
    EXPECT_EQ(loader.allPlugins().size(), 3);
    QStringList names;
    for (const QOPluginSpecPtr &spec : loader.modulePlugins())
        names << spec->displayName();
    // Both bundles of the shared identifier stay in the list; case does not sort.
    EXPECT_EQ(names.size(), 4);
    EXPECT_EQ(names.first(), QStringLiteral("Alpha"));
    EXPECT_EQ(names.last(), QStringLiteral("gamma"));
    // The names beta and Beta are equal when case is ignored, so their order is left open: the
    // middle two are put in lower case and compared as a pair.
    EXPECT_EQ(QStringList(names.mid(1, 2)).join(QLatin1Char(',')).toLower(), QStringLiteral("beta,beta"));
}

TEST_F(PluginLoaderTest, ADraggedModuleCarriesItsIdentifierAndInfoFlagOnlyInADrag)
{
    const QString folder = dir.dir(QStringLiteral("plugins"));
    ASSERT_TRUE(installBundle(folder, QStringLiteral("Info.plugin"),
                              with(pluginInfo(QStringLiteral("org.test.Info"), QStringLiteral("QOFixtureModule")), QOPluginInfoModuleKey, true),
                              QStringLiteral("FixtureClasses")));
    const QOPluginLoader loader({folder});
    const QOPluginSpecPtr spec = loader.pluginWithIdentifier(QStringLiteral("org.test.Info"));
    ASSERT_NE(spec, nullptr);
    QMimeData drag;
    spec->writeToDragData(&drag);
    // What comes back is a new spec built from the drag data alone, with no loader involved.
    const QOPluginSpecPtr read = QOPluginSpec::fromDragData(&drag);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->bundleIdentifier(), QStringLiteral("org.test.Info"));
    EXPECT_TRUE(read->infoModulePlugin());
    // From here on the checks show what does not travel: the name, the folder and the class are
    // missing, so a receiver has to look the module up by its identifier.
    EXPECT_TRUE(read->displayName().isEmpty());
    EXPECT_TRUE(read->bundleFolder().isEmpty());
    EXPECT_EQ(read->principalClass(), nullptr);
    // Each form is read by its own reader only.
    QOPluginSettingsPtr pane = record(QStringLiteral("org.test.Info"));
    // A pane's record and a module from the shelf can both be dragged, and both name the same
    // bundle here. Each reader must still return null for the other's data, or a drop could be
    // taken for the wrong kind.
    QMimeData paneDrag;
    ASSERT_TRUE(pane->writeToDragData(&paneDrag));
    EXPECT_EQ(QOPluginSpec::fromDragData(&paneDrag), nullptr);
    EXPECT_EQ(QOPluginSettings::fromDragData(&drag), nullptr);
    // A flag of the wrong kind, a dictionary too large.
    QMimeData wrong;
    // The identifier is valid and only the flag is text instead of a boolean. The whole dictionary
    // is refused, where reading the flag as false would have accepted it.
    QOModulePasteboard::writeToDragData(&wrong, {{QStringLiteral("bundleIdentifier"), QStringLiteral("org.test.Info")},
                                                 {QStringLiteral("infoModulePlugin"), QStringLiteral("YES")}});
    EXPECT_EQ(QOPluginSpec::fromDragData(&wrong), nullptr);
    QMimeData large;
    // Starts with the valid data from above and adds kMaximumBytes zero bytes, so the total
    // exceeds the limit by the length of the valid part. The size alone is then reason enough to
    // refuse it.
    large.setData(kQOModulePasteboardType, drag.data(kQOModulePasteboardType) + QByteArray(QOModulePasteboard::kMaximumBytes, '\0'));
    EXPECT_EQ(QOPluginSpec::fromDragData(&large), nullptr);
}

TEST_F(PluginLoaderTest, ThePaneRecordAsksTheSharedLoaderWhetherItsModuleMaySitInInfoHosts)
{
    // Called for its effect: the shared loader exists before the records below ask it about their
    // bundles.
    QOPluginLoader::sharedLoader();
    const QString folder = QOPluginLoader::builtInPluginsPath();
    QOPluginSettingsPtr shellpane = record(QStringLiteral("com.velnor.Ombrix.Shellpane"));
    EXPECT_FALSE(shellpane->infoModulePlugin());
    // An identifier unknown to the loader gives the same answer as a module without the flag, so a
    // pane whose plug-in is gone is not let into an info host.
    EXPECT_FALSE(record(QStringLiteral("org.test.NotLoaded"))->infoModulePlugin());
    EXPECT_TRUE(folder.endsWith(QStringLiteral("/lib/ombrix/plugins"))) << qPrintable(folder);
}

TEST(PluginSpecImage, TheImageNameIsTheLastComponentLessSixCharactersAndAFoundImageIsKept)
{
    // The last component Peekpane has 8 characters, and 8 less 6 leaves "Pe". Bulkmeterpane has
    // 13, which leaves the 7 of "Bulkmet". The cut goes by length and not by a known ending.
    EXPECT_EQ(QOPluginSpec::imageNameForBundleIdentifier(QStringLiteral("com.velnor.Ombrix.Peekpane")), QStringLiteral("Pe"));
    EXPECT_EQ(QOPluginSpec::imageNameForBundleIdentifier(QStringLiteral("com.velnor.Ombrix.Bulkmeterpane")), QStringLiteral("Bulkmet"));
    // Shortx has exactly six characters, so nothing is left and the name is empty. This is the
    // edge at which a bundle has no image name.
    EXPECT_TRUE(QOPluginSpec::imageNameForBundleIdentifier(QStringLiteral("org.test.Shortx")).isEmpty());
    EXPECT_TRUE(QOPluginSpec::imageNameForBundleIdentifier(QStringLiteral("org.test.Sixsix")).isEmpty());

    TestDir dir;
    // Picturedmodule has 14 characters, and dropping 6 leaves Pictured, the base name of the image
    // file written below. The name comes from the identifier; that the bundle folder is called the
    // same plays no part in it.
    ASSERT_TRUE(installBundle(dir.path(), QStringLiteral("Pictured.plugin"),
                              pluginInfo(QStringLiteral("org.test.Picturedmodule"), QStringLiteral("QOFixtureModule"))));
    const QString svg = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'><rect width='16' height='16'/></svg>");
    dir.file(QStringLiteral("Pictured.plugin/Contents/Resources/Pictured.svg"), svg.toUtf8());
    const QOPluginLoader loader({dir.path()});
    const QOPluginSpecPtr spec = loader.pluginWithIdentifier(QStringLiteral("org.test.Picturedmodule"));
    ASSERT_NE(spec, nullptr);
    const QIcon first = spec->image();
    EXPECT_FALSE(first.isNull());
    // Copies of one QIcon share a cache key, while an icon built again from the file would get a
    // new one. Equal keys therefore show that the second call returned the kept icon.
    EXPECT_EQ(spec->image().cacheKey(), first.cacheKey()) << "kept once found";
}
