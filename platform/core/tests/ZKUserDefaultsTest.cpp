/*
 * Exercises a settings object that lays stored user values over registered factory values and
 * keeps the stored ones in a property-list file. Most tests build an instance on a path in their
 * own TestDir, store or remove values, and compare what the typed getters answer. Several then
 * look at the file through a second instance or ZKPropertyList, which is only meaningful once the
 * delayed write has landed, synchronize() has returned true or the first instance is destroyed.
 * Files that cannot be used must end up under another name with their bytes unchanged.
 */
#include "ZKPropertyList.h"
#include "ZKUserDefaults.h"
#include "LogCapture.h"
#include "TestDir.h"
#include "Unprivileged.h"

#include <QDateTime>
#include <QDir>
#include <QTimeZone>
#include <QTest>
#include <limits>
#include <gtest/gtest.h>
#include <sys/wait.h>

TEST(ZKUserDefaults, StoredValueThenFactoryDefaultThenEmpty)
{
    TestDir d;
    ZKUserDefaults defaults(d.abs(QStringLiteral("prefs.plist")));
    // The flag is registered as true because a flag without any value reads as false: a getter
    // that skipped the factory layer would be noticed.
    defaults.registerDefaults({{QStringLiteral("kSpringLoadedFolders"), true}, {QStringLiteral("kSpringLoadedTimerInterval"), 1.3}});
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("kSpringLoadedFolders")));
    EXPECT_DOUBLE_EQ(defaults.doubleForKey(QStringLiteral("kSpringLoadedTimerInterval")), 1.3);
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("kArrowKeysLoopAround")));   // no factory default: NO
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("missing")), QString());

    // A stored false has to win over the registered true, so false must count as a value and not
    // as an absence.
    defaults.setBool(QStringLiteral("kSpringLoadedFolders"), false);
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("kSpringLoadedFolders")));
    // Removal takes away the stored false only; the registered true shows through again.
    defaults.removeObjectForKey(QStringLiteral("kSpringLoadedFolders"));
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("kSpringLoadedFolders")));

    // typed reads never hand back a value of another type
    defaults.setObject(QStringLiteral("list"), QStringLiteral("not a list"));
    // The key has no factory value, so the fallback for the mismatched text is the empty
    // container.
    EXPECT_TRUE(defaults.arrayForKey(QStringLiteral("list")).isEmpty());
    EXPECT_TRUE(defaults.dictionaryForKey(QStringLiteral("list")).isEmpty());
}

TEST(ZKUserDefaults, WritesCoalescedAtomicallyAndReadsBack)
{
    TestDir d;
    const QString path = d.abs(QStringLiteral("cfg/prefs.plist"));
    {
        ZKUserDefaults defaults(path);
        // Fifty changes are made without returning to the event loop, so the wait below looks for
        // the last one, 49.
        for (int i = 0; i < 50; ++i)
            defaults.setInteger(QStringLiteral("counter"), i);
        defaults.setObject(QStringLiteral("tabs"), QVariantList{QStringLiteral("a"), QStringLiteral("b")});
        // the coalesced write lands by itself
        EXPECT_TRUE(QTest::qWaitFor([&] { return bool(QFile::exists(path) && ZKPropertyList::readFile(path).toMap().value(QStringLiteral("counter")) == 49); }, 5000));
        // This change follows the delayed write, so the instance's destruction at the end of the
        // block has to save it. Reading 50 rather than 49 afterwards tells the two writes apart.
        defaults.setInteger(QStringLiteral("counter"), 50);
    }   // the final write at the end
    // A new instance has only the file to go by, so values left in the first one's memory cannot
    // satisfy the checks.
    ZKUserDefaults again(path);
    EXPECT_EQ(again.integerForKey(QStringLiteral("counter")), 50);
    EXPECT_EQ(again.stringArrayForKey(QStringLiteral("tabs")), (QStringList{"a", "b"}));
    EXPECT_TRUE(again.movedAsidePath().isEmpty());
}

TEST(ZKUserDefaults, CorruptFileIsKeptAsideAndFactoryDefaultsApply)
{
    TestDir d;
    const QString path = d.file(QStringLiteral("prefs.plist"), "this is not a property list");
    ZKUserDefaults defaults(path);
    defaults.registerDefaults({{QStringLiteral("QOLabelsDisplayMode"), 0}});
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("QOLabelsDisplayMode")), 0);
    // The checks below open this path, so the test stops here if nothing was moved.
    ASSERT_FALSE(defaults.movedAsidePath().isEmpty());
    QFile aside(defaults.movedAsidePath());
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), QByteArray("this is not a property list"));

    // With the bad file out of the way its path is free again, and a normal save must work there.
    defaults.setInteger(QStringLiteral("QOLabelsDisplayMode"), 2);
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(ZKPropertyList::readFile(path).toMap().value(QStringLiteral("QOLabelsDisplayMode")).toInt(), 2);

    // A property list that is not a dictionary is unusable too.
    const QString arrayPath = d.abs(QStringLiteral("array.plist"));
    // This file parses without error, but its root is an array. It shows that the shape of the
    // root is checked as well as the syntax.
    ASSERT_TRUE(ZKPropertyList::writeFile(arrayPath, QVariantList{1, 2}));
    ZKUserDefaults fromArray(arrayPath);
    EXPECT_FALSE(fromArray.movedAsidePath().isEmpty());
}

TEST(ZKUserDefaults, AFileNestedAMillionLevelsDeepIsKeptAsideWithoutACrash)
{
    TestDir d;
    // Every array that is opened is also closed, so the markup is well formed and depth is the
    // only thing wrong with it. The text is about 15 MB: a million times 7 plus 8 characters.
    const QByteArray deep = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>k</key>"
        + QByteArray("<array>").repeated(1000000) + QByteArray("</array>").repeated(1000000) + "</dict></plist>";
    const QString path = d.file(QStringLiteral("prefs.plist"), deep);
    // In a child process: reading such a file used to overflow the stack.
    const int status = statusOfChildProcess([&] {
        ZKUserDefaults defaults(path);
        // The exit status carries the verdict to the parent: 0 when a moved-aside path is
        // reported, 1 when it is empty.
        return defaults.movedAsidePath().isEmpty() ? 1 : 0;
    });
    // A stack overflow ends the child by a signal. This has to be checked first, because
    // WEXITSTATUS means something only after a normal exit.
    ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "not moved aside";
    EXPECT_FALSE(d.exists(QStringLiteral("prefs.plist")));
    // The new name was known to the child's instance only, and its memory is gone, so the parent
    // finds the file by its name pattern.
    const QStringList aside = QDir(d.path()).entryList({QStringLiteral("prefs.plist.corrupt-*")});
    // One match is required before aside[0] is read, and a second would mean the file was set
    // aside twice.
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(d.read(aside[0]), deep);
}

TEST(ZKUserDefaults, ObserversHearTheNewEffectiveValue)
{
    TestDir d;
    ZKUserDefaults defaults(d.abs(QStringLiteral("prefs.plist")));
    defaults.registerDefaults({{QStringLiteral("QOUseSystemColors"), true}});
    // Declared before the observer that writes to it by reference, so it is destroyed after that
    // observer.
    QVariantList heard;
    auto obs = defaults.observeKey(QStringLiteral("QOUseSystemColors"), [&](const QVariant &v) { heard << v; });
    QStringList changed;
    auto all = ZKNotificationCenter::defaultCenter().addObserver(kZKUserDefaultsDidChangeNotification, &defaults,
        [&](const ZKNotification &n) { changed += n.changedKeys(); });

    defaults.setBool(QStringLiteral("QOUseSystemColors"), false);
    defaults.setBool(QStringLiteral("QOUseSystemColors"), false);   // no change: no report
    // Dropping the stored false uncovers the registered true, so the observer hears true and not
    // an empty value.
    defaults.removeObjectForKey(QStringLiteral("QOUseSystemColors"));
    // A key without an observer of its own: it must show up in the general notification and leave
    // the list of heard values alone.
    defaults.setInteger(QStringLiteral("other"), 1);
    EXPECT_EQ(heard, (QVariantList{false, true}));
    // Four calls give three entries, since the repeated setBool adds none.
    EXPECT_EQ(changed, (QStringList{"QOUseSystemColors", "QOUseSystemColors", "other"}));
}

TEST(ZKUserDefaults, StandardFileLivesInTheConfigFolder)
{
    // The expected path is built from XDG_CONFIG_HOME, so the variable has to be set in the
    // environment the tests run in.
    EXPECT_EQ(ZKUserDefaults::standardFilePath(),
              qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Ombrix/com.velnor.Ombrix.plist"));
}

TEST(ZKUserDefaults, AStoredValueOfTheWrongTypeReadsAsTheFactoryValue)
{
    TestDir d;
    ZKUserDefaults defaults(d.abs(QStringLiteral("prefs.plist")));
    // Each factory value differs from the empty value of its type, so falling back to it cannot be
    // mistaken for reading nothing.
    defaults.registerDefaults({{QStringLiteral("flag"), true}, {QStringLiteral("count"), 25},
                               {QStringLiteral("fraction"), 0.13}, {QStringLiteral("name"), QStringLiteral("txt")},
                               {QStringLiteral("list"), QVariantList{1, 2}}});
    // Conversion goes one way: the text "7" reads as the number 7, but the number 5 does not read
    // as text and gives the factory "txt". Text that does not parse, such as "wide" for a
    // fraction, gives the factory 0.13.
    const struct {
        const char *key;
        QVariant stored;
        QVariant read;   // what the typed getter for the key's registered type answers
    } cases[] = {
        {"flag", QStringLiteral("junk"), true},
        {"flag", QVariantList{}, true},
        {"flag", QStringLiteral("NO"), false},      // text that reads as a flag is the user's
        {"flag", 0, false},
        {"count", QStringLiteral("junk"), 25},
        {"count", QVariantMap{}, 25},
        {"count", QStringLiteral("7"), 7},
        {"count", 9.0, 9},
        {"fraction", QStringLiteral("wide"), 0.13},
        {"fraction", QStringLiteral("0.5"), 0.5},
        {"fraction", 2, 2.0},
        {"name", 5, QStringLiteral("txt")},
        {"name", QStringLiteral("md"), QStringLiteral("md")},
        {"list", QStringLiteral("not a list"), QVariantList{1, 2}},
    };
    // The cases share one instance, and each overwrites what the previous one stored under its
    // key.
    for (const auto &c : cases) {
        const QString key = QString::fromLatin1(c.key);
        defaults.setObject(key, c.stored);
        QVariant got;
        // The type of the expected value picks the getter. The integer result is cast to int so
        // that both sides of the comparison hold the same type.
        switch (c.read.metaType().id()) {
        case QMetaType::Bool: got = defaults.boolForKey(key); break;
        case QMetaType::Int: got = int(defaults.integerForKey(key)); break;
        case QMetaType::Double: got = defaults.doubleForKey(key); break;
        case QMetaType::QString: got = defaults.stringForKey(key); break;
        default: got = defaults.arrayForKey(key); break;
        }
        EXPECT_EQ(got, c.read) << c.key << " stored as " << c.stored.toString().toStdString();
        // The stored value itself is kept as the user wrote it.
        EXPECT_EQ(defaults.objectForKey(key), c.stored) << c.key;
    }
    // Without a factory value a junk value reads as the empty value of the type.
    defaults.setObject(QStringLiteral("unregistered"), QStringLiteral("junk"));
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("unregistered")), 0);
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("unregistered")));
}

// A value the XML form cannot hold (text with a NUL or a lone surrogate, a date beyond the years
// XML dates spell), whether another program put it into the file or it was set here: every later
// save still succeeds, in the binary form, and every other setting survives the next start. Once
// the value is gone the file is XML again.
TEST(ZKUserDefaults, AValueXmlCannotHoldNeverStopsTheSaves)
{
    // The NUL sits in the middle, so text cut off at it would come back as "a" and fail the
    // comparison.
    const QString nul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    // 0xD800 is the first half of a surrogate pair with no second half after it, which UTF-8 has
    // no form for.
    const QString lone = QStringLiteral("x") + QChar(0xD800);
    const struct {
        const char *what;
        QString key;
        QVariant value;
    } cases[] = {
        {"text with a NUL", QStringLiteral("odd"), nul},
        {"text with a lone surrogate", QStringLiteral("odd"), QVariantList{QStringLiteral("fine"), lone}},
        {"a key with a NUL", nul, true},
        {"a date after the year 9999", QStringLiteral("odd"), QDateTime(QDate(12000, 1, 1), QTime(0, 0), QTimeZone::utc())},
    };
    for (const auto &c : cases) {
        for (const bool fromOtherProgram : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (fromOtherProgram ? ", in the file" : ", set here"));
            TestDir d;
            const QString path = d.abs(QStringLiteral("prefs.plist"));
            // "kept" is the bystander: an ordinary setting that must not be lost because of its
            // odd neighbour.
            QVariantMap start{{QStringLiteral("kept"), 7}};
            if (fromOtherProgram)
                start.insert(c.key, c.value);
            // The start file is written in the binary form because the XML form could not hold the
            // odd value.
            ASSERT_TRUE(ZKPropertyList::writeFile(path, start, ZKPropertyList::Format::Binary));
            // Capturing starts before the instance exists, so lines logged while loading are
            // caught too.
            LogCapture log;
            {
                ZKUserDefaults defaults(path);
                ASSERT_TRUE(defaults.movedAsidePath().isEmpty());
                if (!fromOtherProgram)
                    defaults.setObject(c.key, c.value);
                EXPECT_EQ(defaults.objectForKey(c.key), c.value);
                defaults.setInteger(QStringLiteral("counter"), 1);
                EXPECT_TRUE(defaults.synchronize());
                // A second change makes the second save write again, so success is not limited to
                // the first save after the odd value.
                defaults.setInteger(QStringLiteral("counter"), 2);
                EXPECT_TRUE(defaults.synchronize());
            }
            EXPECT_TRUE(log.contains(QStringLiteral("binary"))) << log.lines().join(QLatin1Char('\n')).toStdString();
            {
                ZKUserDefaults again(path);
                EXPECT_TRUE(again.movedAsidePath().isEmpty());
                EXPECT_EQ(again.integerForKey(QStringLiteral("kept")), 7);
                EXPECT_EQ(again.integerForKey(QStringLiteral("counter")), 2);
                EXPECT_EQ(again.objectForKey(c.key), c.value);
                // Only "kept" and "counter" remain after this, and XML can hold both, so the next
                // save has to return to it.
                again.removeObjectForKey(c.key);
                EXPECT_TRUE(again.synchronize());
            }
            EXPECT_TRUE(d.read(QStringLiteral("prefs.plist")).startsWith("<?xml"));
            EXPECT_EQ(ZKPropertyList::readFile(path).toMap(),
                      (QVariantMap{{QStringLiteral("kept"), 7}, {QStringLiteral("counter"), 2}}));
        }
    }
}

// Reals beyond the integers read through the integer and flag getters: held to the integer range
// (never converted out of range); not a number reads as the factory value.
TEST(ZKUserDefaults, RealsBeyondTheIntegersAreHeldToTheirRange)
{
    TestDir d;
    ZKUserDefaults defaults(d.abs(QStringLiteral("prefs.plist")));
    defaults.registerDefaults({{QStringLiteral("count"), 25}});
    constexpr qint64 kMax = std::numeric_limits<qint64>::max(), kMin = std::numeric_limits<qint64>::min();
    // 9.3e18 lies just above the largest qint64, about 9.22e18, and is held to it, while -9.2e18
    // still fits and is converted. Fractions are cut towards zero: -2.75 gives -2 and 0.5 gives 0.
    const struct {
        QVariant stored;
        qint64 integer;
        bool flag;
    } cases[] = {
        {1e300, kMax, true},
        {-1e300, kMin, true},
        {9.3e18, kMax, true},
        {std::numeric_limits<double>::infinity(), kMax, true},
        {-std::numeric_limits<double>::infinity(), kMin, true},
        {std::numeric_limits<double>::quiet_NaN(), 25, true},
        {QStringLiteral("1e300"), kMax, true},
        {QStringLiteral("-1e300"), kMin, true},
        {QStringLiteral("nan"), 25, true},
        {-9.2e18, qint64(-9.2e18), true},
        {0.5, 0, false},
        {-2.75, -2, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        defaults.setObject(QStringLiteral("count"), c.stored);
        EXPECT_EQ(defaults.integerForKey(QStringLiteral("count")), c.integer);
        // In every case the flag is true exactly when the integer is not 0: 0.5 reads as false
        // because it becomes 0, and not-a-number reads as true through the factory 25.
        EXPECT_EQ(defaults.boolForKey(QStringLiteral("count")), c.flag);
    }
}
