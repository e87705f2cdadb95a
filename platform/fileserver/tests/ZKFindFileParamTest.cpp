// The find form's values, one criterion at a time, over a tree the test makes: what each value of
// each of the form's arguments finds.

#include "TestDir.h"
#include "ZKFileMetadata.h"
#include "ZKFindFileParam.h"
#include "ZKTreeWalker.h"

#include <QFile>
#include <QSet>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The names below `root` the query finds.
QStringList walk(const ZKSearchQueryPtr &q, const QString &root, const QList<QByteArray> &skipped = {})
{
    // The walker may call back from several threads. The lock covers just the shared list, so
    // matching itself can run in parallel.
    std::mutex m;
    QStringList out;
    ZKTreeWalker::Options o;
    o.skipped = skipped;
    ZKTreeWalker::walk({QFile::encodeName(root)}, o, [&](ZKSearchQuery::Item &item, int) {
        if (!q->matches(item))
            return;
        std::lock_guard lock(m);
        out << QFile::decodeName(item.name().toByteArray());
    });
    // Matches arrive in no fixed order. Sorting by character code puts the dot first, then
    // capitals, then small letters, and the expected lists below are written in that order.
    out.sort();
    return out;
}

} // namespace

TEST(ZKFindFileParam, EachFormValueFindsWhatItSays)
{
    TestDir t;
    // The sizes of 100 bytes, 3000 bytes and 2 MB lie on different sides of the 1 KB and 1 MB
    // limits used below.
    t.file("Report.txt", QByteArray(100, 'r'));
    t.file("report-old.md", QByteArray(3000, 'o'));
    t.file("photo.PNG", QByteArray(2 * 1024 * 1024, 'p'));
    t.file(".hidden-report");
    t.file("run.desktop", "[Desktop Entry]\n");
    t.file("archive.zip", "PK");
    t.dir("Reports");
    t.link("report-link", "Report.txt");
    t.setMode("report-old.md", 0600);
    // 400 days is more than a year even in a leap year. The three days given to photo.PNG fall
    // within a week but not since yesterday.
    t.setTime("report-old.md", QDateTime::currentDateTime().addDays(-400));
    t.setTime("photo.PNG", QDateTime::currentDateTime().addDays(-3));
    int error = 0;
    // Fails where the file system has no user extended attributes. The result is kept so that just
    // the label cases depend on it.
    const bool xattrs = QOTags::setTags(QFile::encodeName(t.abs("photo.PNG")), {QStringLiteral("Red")}, &error);

    // The defaults ask for nothing. Label, owner, group and access use negative values for that
    // because 0 has a meaning of its own: no label, root, or no permission bits.
    struct Form {
        QString name;
        int nameMatch = 0;
        QString extension;
        int kind = 0;
        quint32 type = 0;
        int sizeSpecifier = 0;
        double size = 0;
        int sizeUnit = 0;
        int label = -1, owner = -100, group = -100, access = -1, created = 0, modified = 0, visibility = 0;
        bool negate = false;
    };
    struct Case { Form form; QStringList found; const char *what; bool needsXattrs = false; };
    // Starts each case from the defaults and changes only the fields it is about, so a case stays
    // valid when a field is added to Form.
    auto form = [](auto set) { Form f; set(f); return f; };
    const QStringList everything{".hidden-report", "Report.txt", "Reports", "archive.zip", "photo.PNG",
                                 "report-link", "report-old.md", "run.desktop"};
    // Several cases add a second criterion to leave one telling file out. "No label" with the name
    // "o" would also match photo.PNG, which is Red; "within a week" with "p" would also match
    // report-old.md, which is 400 days old. Access 0600 must match exactly, since a file with mode
    // 0644 has those bits too.
    const Case cases[] = {
        {Form{}, everything, "nothing asked: everything"},
        {form([](Form &f) { f.name = "report"; }), {".hidden-report", "Report.txt", "Reports", "report-link", "report-old.md"}, "name contains (case ignored)"},
        {form([](Form &f) { f.name = "rep"; f.nameMatch = 1; }), {"Report.txt", "Reports", "report-link", "report-old.md"}, "begins with"},
        {form([](Form &f) { f.name = ".md"; f.nameMatch = 2; }), {"report-old.md"}, "ends with"},
        {form([](Form &f) { f.name = "reports"; f.nameMatch = 3; }), {"Reports"}, "is"},
        {form([](Form &f) { f.name = "*.t?t"; f.nameMatch = 4; }), {"Report.txt"}, "wildcard"},
        {form([](Form &f) { f.name = "^report-(old|link)"; f.nameMatch = 5; }), {"report-link", "report-old.md"}, "regular expression"},
        {form([](Form &f) { f.extension = "png"; }), {"photo.PNG"}, "extension"},
        {form([](Form &f) { f.kind = 1; }), {"Reports"}, "kind: folder"},
        {form([](Form &f) { f.kind = 3; }), {"run.desktop"}, "kind: application"},
        {form([](Form &f) { f.kind = 4; }), {"photo.PNG"}, "kind: image"},
        {form([](Form &f) { f.kind = 9; }), {"archive.zip"}, "kind: archive"},
        {form([](Form &f) { f.kind = 10; }), {"report-link"}, "kind: link"},
        {form([](Form &f) { f.type = 0x54455854; }), {}, "a type code: no file has one"},
        {form([](Form &f) { f.sizeSpecifier = 2; f.size = 1; f.sizeUnit = 2; }), {"photo.PNG"}, "more than 1 MB"},
        {form([](Form &f) { f.sizeSpecifier = 1; f.size = 1; f.sizeUnit = 1; f.kind = 2; }),
         {".hidden-report", "Report.txt", "archive.zip", "report-link", "run.desktop"}, "less than 1 KB"},
        {form([](Form &f) { f.label = 6; }), {"photo.PNG"}, "label Red", true},
        {form([](Form &f) { f.label = 0; f.name = "o"; }), {".hidden-report", "Report.txt", "Reports", "report-link", "report-old.md", "run.desktop"}, "no label", true},
        {form([](Form &f) { f.owner = int(::getuid()); f.name = "photo"; }), {"photo.PNG"}, "owner"},
        {form([](Form &f) { f.owner = int(::getuid()) + 1; }), {}, "another owner"},
        {form([](Form &f) { f.group = int(::getgid()); f.name = "photo"; }), {"photo.PNG"}, "group"},
        {form([](Form &f) { f.access = 0600; }), {"report-old.md"}, "access bits"},
        {form([](Form &f) { f.modified = 6; }), {"report-old.md"}, "modified over a year ago"},
        {form([](Form &f) { f.modified = 3; f.name = "p"; }),
         {".hidden-report", "Report.txt", "Reports", "archive.zip", "photo.PNG", "report-link", "run.desktop"}, "modified within a week"},
        {form([](Form &f) { f.modified = 2; f.extension = "PNG"; }), {}, "modified since yesterday"},
        {form([](Form &f) { f.visibility = 2; }), {".hidden-report"}, "invisible only"},
        {form([](Form &f) { f.visibility = 1; f.name = "report"; }), {"Report.txt", "Reports", "report-link", "report-old.md"}, "visible only"},
        {form([](Form &f) { f.name = "report"; f.negate = true; }), {"archive.zip", "photo.PNG", "run.desktop"}, "negated"},
    };
    const ZKFileDescList here{ZKFileDesc::descNoResolve(t.path())};
    for (const Case &c : cases) {
        if (c.needsXattrs && !xattrs) {
            // Reported as a failure and not passed over in silence, while the remaining cases
            // still run.
            ADD_FAILURE() << c.what << ": no user extended attributes here (errno " << error << ")";
            continue;
        }
        const Form &f = c.form;
        // The arguments go by position, many of them plain integers, so a swapped pair would still
        // compile. The true just before negate lets the search go inside system folders.
        const auto p = ZKFindFileParam::findParam(f.name, f.nameMatch, f.extension, f.kind, f.type, 0, f.sizeSpecifier,
                                                  f.size, f.sizeUnit, f.label, f.owner, f.group, f.access, f.created,
                                                  f.modified, f.visibility, false, true, f.negate, here);
        QString error;
        // The date criteria are measured from the time given here, so the query is made anew for
        // each case, right before its walk.
        const auto q = p->query(QDateTime::currentDateTime(), &error);
        ASSERT_TRUE(q) << c.what << ": " << qPrintable(error);
        EXPECT_EQ(walk(q, t.path()), c.found) << c.what;
    }
}

TEST(ZKFindFileParam, NameOnlyAndSystemFoldersAndBadExpressions)
{
    TestDir t;
    t.file("usr/report-a");
    t.file("home/report-b");
    const ZKFileDescList here{ZKFileDesc::descNoResolve(t.path())};
    // Name only: the text anywhere in the name, hidden items and system folders included.
    const auto byName = ZKFindFileParam::findByNameParam(QStringLiteral("REPORT"), here);
    EXPECT_TRUE(byName->isNameOnly());
    // The capitals in the search text show that case is ignored. The folders usr and home do not
    // match by name but are still walked into.
    EXPECT_EQ(walk(byName->query(QDateTime::currentDateTime()), t.path(), byName->skippedFolders()),
              (QStringList{"report-a", "report-b"}));
    // An empty text or an empty list of places gives no parameter object at all, so a caller has
    // to check for null.
    EXPECT_FALSE(ZKFindFileParam::findByNameParam(QString(), here));
    EXPECT_FALSE(ZKFindFileParam::findByNameParam(QStringLiteral("x"), {}));
    // Without "search inside system folders" they are left out of the walk.
    const auto outside = ZKFindFileParam::findParam(QStringLiteral("report"), 0, {}, 0, 0, 0, 0, 0, 0, -1, -100, -100, -1,
                                                    0, 0, 0, false, false, false, here);
    // The skipped folders are absolute paths, so the usr folder inside the test's own tree is not
    // one of them.
    EXPECT_TRUE(outside->skippedFolders().contains("/usr"));
    EXPECT_FALSE(byName->skippedFolders().contains("/usr"));
    // The form's own "Name only" value from the pop-up is the plain "contains".
    const auto formNameOnly = ZKFindFileParam::findParam(QStringLiteral("x"), 666, {}, 0, 0, 0, 0, 0, 0, -1, -100, -100, -1,
                                                         0, 0, 0, false, true, false, here);
    // The 666 passed in is turned into 0 when the parameter is made, so later code sees the plain
    // "contains" value.
    EXPECT_EQ(formNameOnly->nameMatchSpecifier(), 0);
    // A regular expression that does not compile is an error, not an empty or a full list.
    const auto bad = ZKFindFileParam::findParam(QStringLiteral("(x"), 5, {}, 0, 0, 0, 0, 0, 0, -1, -100, -100, -1, 0, 0, 0,
                                                false, true, false, here);
    QString error;
    // The opening bracket is never closed, so the expression cannot compile. The query is null and
    // the reason is in the error text.
    EXPECT_FALSE(bad->query(QDateTime::currentDateTime(), &error));
    EXPECT_FALSE(error.isEmpty());
    // No location: nothing.
    const auto nowhere = ZKFindFileParam::findParam(QStringLiteral("x"), 0, {}, 0, 0, 0, 0, 0, 0, -1, -100, -100, -1, 0, 0, 0,
                                                    false, true, false, {});
    // Unlike the bad expression, this gives a query object, one whose type matches nothing. The
    // error argument may be left out.
    EXPECT_EQ(nowhere->query(QDateTime::currentDateTime())->type(), ZKSearchQuery::Nothing);
}
