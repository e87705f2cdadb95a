/*
 * Checks the desktop entry parser from text to command line. Most tests feed bytes straight to
 * parse through the two helpers, and none of those needs a file on disk; the last test builds a
 * directory tree and sets the XDG variables to check lookup by id. A rejected entry is a null
 * pointer plus one log line, so LogCapture stands beside the parser in the rejection test.
 */
#include "ZKDesktopEntry.h"

#include "LogCapture.h"
#include "TestDir.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// The path is only a label here, but it must show up in the log line of a rejected entry and as
// the value of %k.
ZKDesktopEntryPtr entry(const QByteArray &body, const QString &path = QStringLiteral("/apps/t.desktop"))
{
    return ZKDesktopEntry::parse(body, path, QStringLiteral("t.desktop"));
}

// A valid application around the given Exec, so that a rejection can be blamed on Exec or the
// extra lines. The comma and semicolon in the name show that a plain string is not split like a
// list. Name and Icon also feed %c and %i.
QByteArray app(const QByteArray &exec, const QByteArray &extra = {})
{
    return "[Desktop Entry]\nType=Application\nName=Text, Editor; Pro\nIcon=ed\nExec=" + exec + "\n" + extra;
}

} // namespace

TEST(ZKDesktopEntryTest, ReadsLocalizedValuesEscapesAndLists)
{
    // The C++ literal doubles each backslash: the file holds a\sb\nc\\d, which decodes to "a b", a
    // line break and "c\d". The escaped semicolon in MimeType belongs to its item, so the list has
    // two items, not three.
    const auto e = entry("# comment\n"
                         "[Desktop Entry]\n"
                         "Type=Application\n"
                         "Name=Text, Editor; Pro\n"
                         "Name[de]=Texteditor\n"
                         "Name[de_AT]=Texteditor AT\n"
                         "Name[sr@latin]=Urednik\n"
                         "Comment=a\\sb\\nc\\\\d\n"
                         "Exec=sh -c \"echo %f\"\n"
                         "MimeType=text/plain;text/x-c\\;odd;\n"
                         "Categories = Utility;TextEditor;\n"
                         "Terminal=true\n"
                         "NoDisplay=false\n"
                         "\n"
                         "[Desktop Action new]\n"
                         "Name=New\n"
                         "Exec=ed --new\n");
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->isApplication());
    EXPECT_EQ(e->value(QStringLiteral("Name")), QStringLiteral("Text, Editor; Pro"));
    EXPECT_EQ(e->localizedValue(QStringLiteral("Name"), QStringLiteral("de_AT"), QStringLiteral("Desktop Entry")), QStringLiteral("Texteditor AT"));
    // No de_CH value exists, so the lookup drops the country and finds de. Likewise sr_RS@latin
    // falls back to sr@latin, keeping the modifier, and fr_FR ends at the unlocalized name.
    EXPECT_EQ(e->localizedValue(QStringLiteral("Name"), QStringLiteral("de_CH"), QStringLiteral("Desktop Entry")), QStringLiteral("Texteditor"));
    EXPECT_EQ(e->localizedValue(QStringLiteral("Name"), QStringLiteral("sr_RS@latin"), QStringLiteral("Desktop Entry")), QStringLiteral("Urednik"));
    EXPECT_EQ(e->localizedValue(QStringLiteral("Name"), QStringLiteral("fr_FR"), QStringLiteral("Desktop Entry")), QStringLiteral("Text, Editor; Pro"));
    EXPECT_EQ(e->comment(), QStringLiteral("a b\nc\\d"));
    EXPECT_EQ(e->exec(), QStringLiteral("sh -c \"echo %f\""));
    EXPECT_EQ(e->mimeTypes(), (QStringList{QStringLiteral("text/plain"), QStringLiteral("text/x-c;odd")}));
    EXPECT_EQ(e->categories(), (QStringList{QStringLiteral("Utility"), QStringLiteral("TextEditor")}));
    EXPECT_TRUE(e->terminal());
    EXPECT_FALSE(e->noDisplay());
    // The same key in another group has its own value and does not replace the main Exec.
    EXPECT_EQ(e->value(QStringLiteral("Exec"), QStringLiteral("Desktop Action new")), QStringLiteral("ed --new"));
    EXPECT_EQ(e->groups(), (QStringList{QStringLiteral("Desktop Entry"), QStringLiteral("Desktop Action new")}));
}

TEST(ZKDesktopEntryTest, BrokenEntriesAreSkippedWithOneLogLine)
{
    // Holds a zero byte, so the table passes the length explicitly; taken as a C string it would
    // end at "Name=". The minus one leaves out the terminator.
    static const char junk[] = "[Desktop Entry]\nType=Application\nName=\0\x01\x02\nExec=ed\n";
    const QByteArray longLine = "Comment=" + QByteArray(1024 * 1024, 'x') + "\n";
    // Each body has one defect, so a failure points at one rule.
    const struct {
        const char *what;
        QByteArray body;
    } cases[] = {
        {"unterminated quote", app("ed \"%f")},
        {"unknown code", app("ed %z")},
        {"two file codes", app("ed %f %u")},
        {"%F inside a word", app("ed --files=%F")},
        {"%U inside a quoted word", app("ed \"x %U\"")},
        {"bad escape in quotes", app("ed \"\\a\"")},
        {"no Exec", "[Desktop Entry]\nType=Application\nName=x\n"},
        {"no Type", "[Desktop Entry]\nName=x\nExec=ed\n"},
        {"no Name", "[Desktop Entry]\nType=Application\nExec=ed\n"},
        {"binary junk", QByteArray(junk, sizeof junk - 1)},
        {"invalid UTF-8", "[Desktop Entry]\nType=Application\nName=\xff\xfe\nExec=ed\n"},
        {"a 1 MB line", app("ed", longLine)},
        {"key before a group", "Type=Application\n[Desktop Entry]\nName=x\nExec=ed\n"},
        {"another first group", "[Other]\nA=b\n[Desktop Entry]\nType=Application\nName=x\nExec=ed\n"},
        {"a line without =", app("ed", "junk line\n")},
        {"Link without URL", "[Desktop Entry]\nType=Link\nName=x\n"},
    };
    for (const auto &c : cases) {
        // A fresh capture for each case, so that the count of one line applies to this body alone.
        LogCapture log;
        EXPECT_FALSE(entry(c.body)) << c.what;
        EXPECT_EQ(log.lines().size(), 1) << c.what;
        EXPECT_TRUE(log.contains(QStringLiteral("/apps/t.desktop"))) << c.what;
    }
    // Deprecated codes are dropped, not fatal; a hidden entry needs no valid Exec (it only shadows).
    EXPECT_TRUE(entry(app("ed %d %m %f")));
    EXPECT_TRUE(entry("[Desktop Entry]\nType=Application\nName=x\nHidden=true\n"));
}

TEST(ZKDesktopEntryTest, ExecBecomesArgvByteForByte)
{
    // One name with the characters that break careless quoting: spaces, both quotes, a line break,
    // a shell substitution, brackets and a semicolon. The 0xff byte is not valid UTF-8, so the
    // path would not survive a trip through QString; targets and results are therefore byte
    // arrays.
    const QByteArray odd = QByteArray("/d/a b \"q\" 'x'\n$(rm)\xff[;]");
    const QByteArray oddURI = "file:///d/a%20b%20%22q%22%20'x'%0A$(rm)%FF%5B%3B%5D";
    using Argvs = QList<QList<QByteArray>>;
    // The outer list of the expected value is one entry per process to start. Two targets with %f
    // give two commands, with %F a single command holding both. An Exec without a file code
    // ignores its targets, and an empty target list still gives one command.
    const struct {
        const char *exec;
        QList<QByteArray> targets;
        Argvs expected;
    } cases[] = {
        {"ed %F", {"/d/1", odd}, {{"ed", "/d/1", odd}}},
        {"ed %f", {"/d/1", odd}, {{"ed", "/d/1"}, {"ed", odd}}},
        {"ed --file=%f", {"/d/1"}, {{"ed", "--file=/d/1"}}},
        {"ed %U", {"/d/1", odd, "https://e.org/x?y"}, {{"ed", "file:///d/1", oddURI, "https://e.org/x?y"}}},
        {"ed %u", {"/d/1", "sftp://h/p"}, {{"ed", "file:///d/1"}, {"ed", "sftp://h/p"}}},
        // %f and %F take local files only.
        {"ed %F", {"/d/1", "https://e.org/"}, {{"ed", "/d/1"}}},
        {"ed %f", {"file:///d/a%20b"}, {{"ed", "/d/a b"}}},
        {"ed %i %c %k 100%%", {}, {{"ed", "--icon", "ed", "Text, Editor; Pro", "/apps/t.desktop", "100%"}}},
        {"ed %d %D %n %N %v %m x", {}, {{"ed", "x"}}},
        {"ed", {"/d/1"}, {{"ed"}}},
        {"ed %F", {}, {{"ed"}}},
        {"\"/opt/my ed/bin\" \"a \\\"b\\\" \\$c \\\\d \\`e\\`\"", {}, {{"/opt/my ed/bin", "a \"b\" $c \\d `e`"}}},
        {"ed \"\"", {}, {{"ed", ""}}},
        // Inside double quotes the argument is a shell line for the program: names are quoted.
        {"sh -c \"echo %f\"", {odd}, {{"sh", "-c", "echo '/d/a b \"q\" '\\''x'\\''\n$(rm)\xff[;]'"}}},
    };
    for (const auto &c : cases) {
        // The file keeps the format's string escapes: a backslash in Exec is written twice.
        QByteArray exec = c.exec;
        // Two layers are undone in turn. For \$c the file holds \\$c; decoding the string gives
        // \$c again, and the rule for double quotes then gives $c.
        exec.replace("\\", "\\\\");
        const auto e = entry(app(exec));
        // Stops the whole test, because the entry is dereferenced next.
        ASSERT_TRUE(e) << c.exec;
        EXPECT_EQ(e->commandLines(c.targets), c.expected) << c.exec;
    }
}

TEST(ZKDesktopEntryTest, IdsShadowingAndVisibility)
{
    TestDir d;
    const QString home = d.dir(QStringLiteral("home"));
    const QString sys = d.dir(QStringLiteral("sys"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home));
    // The relative second directory must be ignored, which leaves just home and sys in the list
    // below.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(d.path() + QStringLiteral("/sys:relative/ignored")));
    d.file(QStringLiteral("sys/applications/kde/konsole.desktop"), app("konsole", "OnlyShowIn=KDE;\n"));
    d.file(QStringLiteral("sys/applications/ed.desktop"), app("sys-ed"));
    // Same id as the entry in sys. The one in home must win, since the user's data directory is
    // searched first.
    d.file(QStringLiteral("home/applications/ed.desktop"), app("home-ed", "NotShowIn=XFCE;\nTryExec=/nonexistent/ed\n"));

    EXPECT_EQ(ZKDesktopEntry::applicationDirectories(), (QStringList{home + QStringLiteral("/applications"), sys + QStringLiteral("/applications")}));
    // The id is the path below the applications directory with slashes turned into dashes; a file
    // outside those directories has none.
    EXPECT_EQ(ZKDesktopEntry::desktopIdForPath(sys + QStringLiteral("/applications/kde/konsole.desktop")), QStringLiteral("kde-konsole.desktop"));
    EXPECT_EQ(ZKDesktopEntry::desktopIdForPath(d.path() + QStringLiteral("/elsewhere/x.desktop")), QString());

    const auto konsole = ZKDesktopEntry::entryWithId(QStringLiteral("kde-konsole.desktop"));
    ASSERT_TRUE(konsole);
    EXPECT_EQ(konsole->path(), sys + QStringLiteral("/applications/kde/konsole.desktop"));
    const auto ed = ZKDesktopEntry::entryWithId(QStringLiteral("ed.desktop"));
    ASSERT_TRUE(ed);
    EXPECT_EQ(ed->exec(), QStringLiteral("home-ed"));
    // A missing TryExec program makes the entry unusable, yet lookup by id still returns it.
    EXPECT_FALSE(ed->tryExecFound());
    EXPECT_FALSE(ed->isUsableApplication());

    // konsole has OnlyShowIn=KDE, so it needs KDE among the current names; ed has NotShowIn=XFCE,
    // so it shows everywhere but there. With no desktop set, konsole is hidden and ed shown.
    // GNOME:KDE is a list in which one match is enough.
    const struct {
        const char *desktop;
        bool konsoleShown, edShown;
    } desktops[] = {{"", false, true}, {"KDE", true, true}, {"XFCE", false, false}, {"GNOME:KDE", true, true}};
    for (const auto &c : desktops) {
        // The entries were loaded before this change, so visibility has to be worked out at each
        // call and not stored at parsing.
        qputenv("XDG_CURRENT_DESKTOP", c.desktop);
        EXPECT_EQ(konsole->shownInCurrentDesktop(), c.konsoleShown) << c.desktop;
        EXPECT_EQ(ed->shownInCurrentDesktop(), c.edShown) << c.desktop;
    }
}
