// What a search query and the predicate language match, one item at a time, against files the
// tests make (names as raw bytes, dates set with utimensat, tags as extended attributes).

#include "TestDir.h"
#include "ZKFileMetadata.h"
#include "ZKSearchQuery.h"
#include "ZKSpotlightPredicate.h"

#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Evaluates `q` on the entry `name` of the folder `dir` (as the walker would hand it over).
bool matchesEntry(const ZKSearchQueryPtr &q, const QByteArray &dir, const QByteArray &name)
{
    // O_DIRECTORY makes the open fail if `dir` is anything but a folder.
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // An EXPECT, since the ASSERT forms return without a value and cannot be used in a function
    // that returns bool.
    EXPECT_GE(fd, 0) << dir.constData();
    const QByteArray prefix = dir + '/';
    // The name goes in as bytes with its length and never passes through a QString, so names that
    // are not UTF-8 arrive unchanged. `prefix` is a named local so that it outlives the item.
    ZKSearchQuery::Item item(fd, prefix, name.constData(), size_t(name.size()), 0);
    // This has to run before the descriptor is closed, because the item was given the descriptor's
    // number and may read through it while matching.
    const bool m = q->matches(item);
    ::close(fd);
    return m;
}

// Milliseconds times 1000000 are nanoseconds: 1700000000000 ms becomes 1700000000000000000, well
// inside the qint64 range of about 9.2e18. Anything finer than a millisecond is lost.
qint64 ns(const QDateTime &t) { return t.toMSecsSinceEpoch() * 1000000; }

} // namespace

TEST(ZKSearchQuery, NamesMatchByEachOperatorFoldedOrAsBytes)
{
    using Q = ZKSearchQuery;
    // Two separate bits, so a case can ask for both, for one, or with 0 for neither.
    const int cd = Q::CaseInsensitive | Q::DiacriticInsensitive;
    // The pattern is text and gets decoded from UTF-8, while the name is a QByteArray so that it
    // can hold bytes such as 0xff.
    struct Case { Q::Operator op; const char *pattern; int options; QByteArray name; bool match; };
    // Equal and Like cover the whole name: "notes" misses "notes2", and "a?c" misses "abbc"
    // because ? stands for one character. WordBased wants the pattern at the start of a word, so
    // in "my report" it finds "rep" but not "port".
    const Case cases[] = {
        {Q::Contains, "port", cd, "Report.TXT", true},
        {Q::Contains, "PORT", cd, "report.txt", true},
        {Q::Contains, "PORT", 0, "report.txt", false},              // no options: bytes
        {Q::Contains, "cafe", cd, "Café menu", true},               // accents folded
        {Q::Contains, "café", cd, "CAFE", true},
        {Q::Contains, "café", 0, "cafe", false},
        {Q::BeginsWith, "rep", cd, "Report", true},
        {Q::BeginsWith, "port", cd, "Report", false},
        {Q::EndsWith, ".txt", cd, "a.TXT", true},
        {Q::EndsWith, ".txt", cd, "a.txt.gz", false},
        {Q::Equal, "notes", cd, "NOTES", true},
        {Q::Equal, "notes", cd, "notes2", false},
        {Q::NotEqual, "notes", cd, "notes2", true},
        {Q::Like, "*.c", cd, "Main.C", true},
        {Q::Like, "a?c", cd, "abc", true},
        {Q::Like, "a?c", cd, "abbc", false},
        {Q::Matches, "^img_[0-9]{4}\\.jpe?g$", Q::CaseInsensitive, "IMG_0042.JPG", true},
        {Q::Matches, "^img_[0-9]{4}$", 0, "IMG_0042", false},
        {Q::Contains, "\xC3\xA9t\xC3\xA9", cd, "\xC3\x89T\xC3\x89", true},  // été in ÉTÉ
        // A name that is no UTF-8 is found by its bytes.
        {Q::Contains, "bad", cd, QByteArray("bad\xff\xfe name"), true},
        {Q::Like, "*name", cd, QByteArray("bad\xff\xfe name"), true},
        {Q::Matches, "name$", 0, QByteArray("bad\xff\xfe name"), true},
        {Q::Contains, "rep", cd | Q::WordBased, "my report", true},
        {Q::Contains, "port", cd | Q::WordBased, "my report", false},
    };
    // The folder is shared and fills up as the loop runs. This does not disturb later cases, as
    // matchesEntry looks at the one name it is given.
    TestDir t;
    for (const Case &c : cases) {
        const QByteArray path = QFile::encodeName(t.path()) + '/' + c.name;
        // Opened with the raw bytes so that no conversion can alter 0xff or 0xfe. Without O_EXCL,
        // a name used by two cases, such as report.txt, simply opens the existing file.
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
        const auto q = Q::name(c.op, QString::fromUtf8(c.pattern), c.options);
        // A failure prints the name in hex, since it may not be valid text.
        EXPECT_EQ(matchesEntry(q, QFile::encodeName(t.path()), c.name), c.match)
            << c.pattern << " against " << c.name.toHex().constData();
    }
}

TEST(ZKSearchQuery, ABadOrRunawayRegularExpressionIsRefusedOrGivenUp)
{
    QString error;
    // The checked maker reports a bad pattern as a null query plus a reason. The plain maker below
    // has no place for a reason and returns a query of type Nothing instead.
    EXPECT_FALSE(ZKSearchQuery::nameChecked(ZKSearchQuery::Matches, QStringLiteral("(unclosed"), 0, &error));
    EXPECT_FALSE(error.isEmpty());
    // Refused from the plain maker too: it finds nothing rather than everything.
    EXPECT_EQ(ZKSearchQuery::name(ZKSearchQuery::Matches, QStringLiteral("[z-a]"))->type(), ZKSearchQuery::Nothing);

    // Catastrophic backtracking over a long name ends (as no match) instead of hanging.
    TestDir t;
    // 200 bytes is long enough to make backtracking explode, yet below the usual limit of 255
    // bytes for a file name.
    const QByteArray name(200, 'a');
    t.file(QString::fromLatin1(name));
    // Both branches of (a|a) match the same letter, so the number of paths doubles with every "a".
    // The name holds no "b", so each path fails and a matcher without a limit would try them all.
    const auto q = ZKSearchQuery::name(ZKSearchQuery::Matches, QStringLiteral("^(a|a)*(a|a)*(a|a)*b$"), 0);
    EXPECT_FALSE(matchesEntry(q, QFile::encodeName(t.path()), name));
}

TEST(ZKSearchQuery, ContentIsSearchedInTextFilesOnly)
{
    using Q = ZKSearchQuery;
    TestDir t;
    t.file("plain.txt", "first line\nthe Needle is here\n");
    t.file("noext", "no extension but text with needle\n");
    // The length is given because a constructor that takes only the pointer would stop at the
    // first NUL. 16 counts six letters, three NULs, six letters and the literal's closing NUL.
    t.file("binary.dat", QByteArray("needle\0\0\0binary", 16));
    // Like binary.dat it has NULs right after the word, so the extension is what sets the two
    // apart. 6 + 3 + 16 bytes make 25.
    t.file("binary.txt", QByteArray("needle\0\0\0text by its name", 25));
    t.file("empty.txt");
    // A match across the boundary between two chunks is found.
    QByteArray big(ZKSearchQuery::kContentChunk - 3, 'x');
    // The word starts three bytes before the end of the first chunk, leaving "nee" in one chunk
    // and "dle" in the next. Searching chunk by chunk without an overlap would miss it.
    big += "needle";
    big += QByteArray(1000, 'y');
    t.file("straddle.log", big);
    t.file("caseless.txt", "A NEEDLE IN CAPITALS");
    t.file("accents.txt", "ÉLÉPHANT");
    const QByteArray dir = QFile::encodeName(t.path());
    // Opening a FIFO for reading blocks until a writer appears, and none ever does here. An
    // attempt to read it would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((dir + "/fifo.txt").constData(), 0644), 0);

    struct Case { const char *needle; int options; const char *name; bool match; };
    // The accents.txt case sets only CaseInsensitive, so É must fold to é by case alone, beyond
    // ASCII.
    const Case cases[] = {
        {"Needle", 0, "plain.txt", true},
        {"needle", 0, "plain.txt", false},
        {"needle", Q::CaseInsensitive, "plain.txt", true},
        {"needle", 0, "noext", true},
        {"needle", 0, "binary.dat", false},         // a NUL in the head: not text
        {"needle", 0, "binary.txt", true},          // text by its name
        {"needle", 0, "empty.txt", false},
        {"needle", 0, "straddle.log", true},
        {"needle", 0, "caseless.txt", false},
        {"needle", Q::CaseInsensitive, "caseless.txt", true},
        {"éléphant", Q::CaseInsensitive, "accents.txt", true},
        {"needle", 0, "fifo.txt", false},           // never opened for reading: no hang
    };
    for (const Case &c : cases)
        EXPECT_EQ(matchesEntry(Q::content(QString::fromUtf8(c.needle), c.options), dir, c.name), c.match)
            << c.needle << " in " << c.name;
}

TEST(ZKSearchQuery, AttributesDatesSizesKindsAndTags)
{
    using Q = ZKSearchQuery;
    TestDir t;
    t.file("old.txt", "x");
    t.file("new.png", QByteArray(5000, 'p'));
    t.dir("folder");
    t.file(".hidden.txt", "h");
    t.file("tagged.txt", "t");
    t.file("listed");
    // Names "listed", which has no leading dot and so can count as invisible only through this
    // file.
    t.file(".hidden", "listed\n");
    // Differs from 0644 in a single bit, read for others, so the access cases show that the mode
    // is compared exactly.
    t.setMode("old.txt", 0640);
    const QByteArray dir = QFile::encodeName(t.path());
    // Taken once, so that the file's time and the limits in the cases are measured from the same
    // instant.
    const QDateTime now = QDateTime::currentDateTime();
    // 400 days is past the 365-day limit by a wide margin, so the time the test takes to run
    // cannot change the answer.
    t.setTime("old.txt", now.addDays(-400));
    int error = 0;
    // Tags need user extended attributes, which some file systems lack. The skip ends the whole
    // test, so the size, date and kind cases do not run there either.
    if (!QOTags::setTags(dir + "/tagged.txt", {QStringLiteral("Project X"), QStringLiteral("Red")}, &error))
        GTEST_SKIP() << "this file system keeps no user extended attributes (errno " << error << ")";

    // Holds a finished query, because the makers take different arguments.
    struct Case { ZKSearchQueryPtr q; const char *name; bool match; const char *what; };
    // new.png has 5000 bytes, above 4096 but below 1 << 20 (1048576), so in the OR case only the
    // image kind can match. Its content is nothing but the letter p, so its type has to come from
    // its name. The folder must fail even "less than 4096", which it would pass if its size were
    // taken as 0.
    const Case cases[] = {
        {Q::date(Q::Modified, Q::Less, ns(now.addDays(-365))), "old.txt", true, "modified over a year ago"},
        {Q::date(Q::Modified, Q::Less, ns(now.addDays(-365))), "new.png", false, "modified now"},
        {Q::date(Q::Modified, Q::GreaterOrEqual, ns(now.addDays(-1))), "new.png", true, "modified today"},
        {Q::size(Q::Greater, 4096), "new.png", true, "bigger"},
        {Q::size(Q::Greater, 4096), "old.txt", false, "smaller"},
        {Q::size(Q::Less, 4096), "folder", false, "a folder has no size of its own"},
        {Q::kind(QStringLiteral("image/*")), "new.png", true, "an image family"},
        {Q::kind(QStringLiteral("image/png")), "new.png", true, "an image type"},
        {Q::kind(QStringLiteral("image/*")), "old.txt", false, "no image"},
        {Q::kind(QStringLiteral("text/plain")), "old.txt", true, "text"},
        {Q::kind(QStringLiteral("inode/directory")), "folder", true, "a folder"},
        {Q::kind(QStringLiteral("inode/directory")), "old.txt", false, "no folder"},
        {Q::invisible(true), ".hidden.txt", true, "a dot name"},
        {Q::invisible(true), "listed", true, "named in .hidden"},
        {Q::invisible(false), "old.txt", true, "visible"},
        {Q::tag(QStringLiteral("project x")), "tagged.txt", true, "a tag, case ignored"},
        {Q::tag(QStringLiteral("Red")), "tagged.txt", true, "a label by its name"},
        {Q::tag(QStringLiteral("Project")), "tagged.txt", false, "a part of a tag"},
        {Q::access(0640), "old.txt", true, "the exact bits"},
        {Q::access(0644), "old.txt", false, "other bits"},
        {Q::owner(::getuid()), "old.txt", true, "the owner"},
        {Q::allOf({Q::name(Q::EndsWith, QStringLiteral(".txt")), Q::negation(Q::invisible(true))}), "old.txt", true, "AND, NOT"},
        {Q::allOf({Q::name(Q::EndsWith, QStringLiteral(".txt")), Q::negation(Q::invisible(true))}), ".hidden.txt", false, "NOT fails"},
        {Q::anyOf({Q::kind(QStringLiteral("image/*")), Q::size(Q::Greater, 1 << 20)}), "new.png", true, "OR"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(matchesEntry(c.q, dir, c.name), c.match) << c.what;
}

TEST(ZKSpotlightPredicate, TheLanguageParsesIntoTheQueryItSays)
{
    TestDir t;
    t.file("Report 2024.txt", "quarterly total\n");
    t.file("photo.png", QByteArray(3000, 'p'));
    const QByteArray dir = QFile::encodeName(t.path());
    const QDateTime now = QDateTime::currentDateTime();
    // Three days back lies between the two limits used below: too old for today(-1), recent enough
    // for today(-7).
    t.setTime("photo.png", now.addDays(-3));

    // A null name marks a format that must not parse, and `match` is then not looked at.
    struct Case { const char *format; const char *name; bool match; };
    // photo.png has 3000 bytes, so both size conditions on 2000 hold and the kind decides: the AND
    // case matches, and the one with NOT fails. "report" without [cd] misses "Report" because
    // letters are then compared as they stand.
    const Case cases[] = {
        {"kMDItemFSName CONTAINS[cd] \"report\"", "Report 2024.txt", true},
        {"kMDItemFSName CONTAINS \"report\"", "Report 2024.txt", false},
        {"kMDItemFSName == \"*.PNG\"cd", nullptr, false},   // (malformed: options after a value)
        {"kMDItemFSName LIKE[c] \"*.PNG\"", "photo.png", true},
        {"kMDItemFSName MATCHES \"^Report [0-9]+\"", "Report 2024.txt", true},
        {"kMDItemTextContent CONTAINS[c] \"TOTAL\"", "Report 2024.txt", true},
        {"kMDItemFSSize > 2000 AND kMDItemContentTypeTree == \"public.image\"", "photo.png", true},
        {"kMDItemFSSize > 2000 && NOT kMDItemContentType == 'public.image'", "photo.png", false},
        {"kMDItemFSContentChangeDate >= $time.today(-1)", "photo.png", false},
        {"kMDItemFSContentChangeDate >= $time.today(-7)", "photo.png", true},
        {"kMDItemFSContentChangeDate < $time.now", "photo.png", true},
        {"(kMDItemFSName ENDSWITH \".png\") || (kMDItemFSName ENDSWITH \".txt\")", "Report 2024.txt", true},
        {"2000 < kMDItemFSSize", "photo.png", true},   // the key on the right
        {"kMDItemFSInvisible == 0", "photo.png", true},
        {"TRUEPREDICATE", "photo.png", true},
        {"NOT TRUEPREDICATE", "photo.png", false},
    };
    for (const Case &c : cases) {
        QString error;
        // `now` is passed in rather than read by the parser's caller each time, so $time
        // expressions use the instant from which the photo's date was set.
        const auto q = ZKSpotlightPredicate::parse(QString::fromUtf8(c.format), now, &error);
        // The continue is needed as well as the check: there is no query to evaluate and no name
        // to build an item from.
        if (!c.name) {
            EXPECT_FALSE(q) << c.format;
            continue;
        }
        // Ends the test on a null query, which matchesEntry would otherwise dereference.
        ASSERT_TRUE(q) << c.format << ": " << qPrintable(error);
        EXPECT_EQ(matchesEntry(q, dir, c.name), c.match) << c.format;
    }
}

TEST(ZKSpotlightPredicate, MalformedTextsAndUnknownKeysAreErrorsNeverEverything)
{
    // Besides broken syntax, the list has texts that are well formed but meaningless: two literals
    // with no key, a word compared with a size, and a type and a time function that do not exist.
    // The empty text is here because reading it as "no condition" would match every file.
    const char *const bad[] = {
        "kMDItemNoSuchKey == 1",
        "kMDItemFSName CONTAINS",
        "kMDItemFSName CONTAINS \"open",
        "(kMDItemFSSize > 1",
        "kMDItemFSSize > 1 AND",
        "kMDItemFSName CONTAINS[x] \"a\"",
        "\"a\" == \"b\"",
        "kMDItemFSSize > \"big\"",
        "kMDItemContentType == \"public.no-such-type\"",
        "kMDItemFSContentChangeDate > $time.someday",
        "",
    };
    for (const char *f : bad) {
        // A fresh string for each text, or an earlier reason would hide a missing one.
        QString error;
        EXPECT_FALSE(ZKSpotlightPredicate::parse(QString::fromUtf8(f), QDateTime::currentDateTime(), &error)) << f;
        EXPECT_FALSE(error.isEmpty()) << f;
        // The maker must give null too, so a caller never holds a predicate whose text did not
        // parse.
        EXPECT_FALSE(ZKSpotlightPredicate::spotlightPredicateWithPredicate(QString::fromUtf8(f), {})) << f;
    }
    // Nesting as deep as a hostile file may make is refused, not a stack overflow.
    const QString deep = QString(100000, QLatin1Char('(')) + QStringLiteral("TRUEPREDICATE") + QString(100000, QLatin1Char(')'));
    // The brackets balance around a valid predicate, so the depth of 100000 is the only ground for
    // refusing it.
    EXPECT_FALSE(ZKSpotlightPredicate::parse(deep, QDateTime::currentDateTime()));
}

TEST(ZKSpotlightPredicate, StringPredicatesHoldEveryWordAndFormatBack)
{
    TestDir t;
    // "alpha" is in both names, but "beta" is only in the text of this file. It alone can satisfy
    // both words, and only when content is searched.
    t.file("alpha notes.txt", "beta inside\n");
    t.file("alpha.txt", "nothing\n");
    const QByteArray dir = QFile::encodeName(t.path());
    const ZKFileDescList here{ZKFileDesc::descNoResolve(t.path())};
    // The last argument says whether text content counts. With true, a word may be found in the
    // name or in the text, so "Alpha" and "beta" can each be met in a different place.
    const auto content = ZKSpotlightPredicate::spotlightPredicateWithString(QStringLiteral("Alpha beta"), here, true);
    const auto names = ZKSpotlightPredicate::spotlightPredicateWithString(QStringLiteral("Alpha beta"), here, false);
    // One instant for all the queries, so that they differ only in their predicate.
    const QDateTime now = QDateTime::currentDateTime();
    EXPECT_TRUE(matchesEntry(content->query(now), dir, "alpha notes.txt"));   // beta in the text
    EXPECT_FALSE(matchesEntry(content->query(now), dir, "alpha.txt"));
    EXPECT_FALSE(matchesEntry(names->query(now), dir, "alpha notes.txt"));    // beta not in the name
    // The format parses back to a predicate that finds the same.
    const auto again = ZKSpotlightPredicate::spotlightPredicateWithPredicate(content->format(), here);
    // A format that does not parse back gives null, so the test stops here and prints it.
    ASSERT_TRUE(again) << qPrintable(content->format());
    EXPECT_TRUE(matchesEntry(again->query(now), dir, "alpha notes.txt"));
    EXPECT_FALSE(matchesEntry(again->query(now), dir, "alpha.txt"));
    // No words: no predicate. No locations: home.
    EXPECT_FALSE(ZKSpotlightPredicate::spotlightPredicateWithString(QStringLiteral("   "), here, true));
    const auto home = ZKSpotlightPredicate::spotlightPredicateWithString(QStringLiteral("x"), {}, false);
    // Guards first(), which must not be called on an empty list.
    ASSERT_EQ(home->searchLocations().size(), 1);
    EXPECT_EQ(home->searchLocations().first()->path(), QDir::homePath());
}
