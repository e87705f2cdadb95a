// Compressing over real files: the archive names per format, archives made beside the items and
// revealed, the save dialog when archives do not go beside the items, and mailing an archive
// through a private folder to the mail program the desktop's mimeapps.list names.

#include "QOCompressHelper.h"
#include "QOFileOperationRuns.h"
#include "QOOperationRunner.h"
#include "RecordingRevealer.h"
#include "TestDir.h"
#include "ZKLaunchServices.h"
#include "ZKRevealer.h"
#include "ZKSimpleAlert.h"
#include "ZKUserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

ZKFileDescPtr D(const QString &path) { return ZKFileDesc::descNoResolve(path); }

// What an archive's first bytes say it is.
QString kindOf(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened gives a value rather than a failure, so a test can poll this
    // function until the archive appears.
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("missing");
    const QByteArray head = f.read(512);
    if (head.startsWith("PK\x03\x04"))
        return QStringLiteral("zip");
    // Only the outer layer is looked at, so a compressed tar counts as "gzip"; the .tgz cases rely
    // on that.
    if (head.startsWith("\x1f\x8b"))
        return QStringLiteral("gzip");
    // The tar magic takes 5 bytes from offset 257, so at least 262 bytes must have been read.
    if (head.size() >= 262 && head.mid(257, 5) == "ustar")
        return QStringLiteral("tar");
    return QStringLiteral("other");
}

struct CompressTest : ::testing::Test {
    TestDir t;
    std::shared_ptr<RecordingRevealer> revealer = std::make_shared<RecordingRevealer>();
    QList<ZKSimpleAlert::Alert> alerts;

    void SetUp() override
    {
        QOFileOperationRuns::setRunner(std::make_shared<QOThreadRunner>());
        ZKRevealer::setSharedInstance(revealer);
        // The presenter captures this fixture, so TearDown() must replace it before the fixture is
        // destroyed.
        ZKSimpleAlert::setPresenter([this](const ZKSimpleAlert::Alert &a) { alerts << a; });
        ZKUserDefaults::standardUserDefaults().setBool(kQORevealCompressedItems, true);
    }
    void TearDown() override
    {
        // A test that stops at a failed ASSERT can leave its save dialog open, and the next test's
        // search through the top-level widgets would find it.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<QFileDialog *>(w))
                w->close();
        // The keys are removed rather than set to a value, so that later tests see the defaults
        // again.
        ZKUserDefaults::standardUserDefaults().removeObjectForKey(kCompressInSameDirectory);
        ZKUserDefaults::standardUserDefaults().removeObjectForKey(kQORevealCompressedItems);
        ZKUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("ZKDefaultCompressionFormat"));
        ZKSimpleAlert::setPresenter({});
        ZKRevealer::setSharedInstance(nullptr);
        QOFileOperationRuns::setRunner(nullptr);
        // Objects given to deleteLater() wait for an event loop, which may not run between tests;
        // this deletes them now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

} // namespace

TEST(CompressNames, OneItemKeepsItsNameSeveralMakeAnArchive)
{
    TestDir t;
    const QString report = t.file("report.final.txt"), notes = t.file("notes"), photos = t.dir("photos.2024");
    // A single item loses its last suffix before the format's extension is added:
    // "report.final.txt" becomes "report.final" and then "report.final.zip". The folder
    // "photos.2024" is cut in the same way, and "notes" has nothing to lose. Several items get the
    // fixed name "Archive", whatever they are called.
    struct Case {
        QStringList items;
        int format;
        const char *name;
    } cases[] = {
        {{report}, 1, "report.final.zip"},
        {{report}, 5, "report.final.tar"},
        {{report}, 6, "report.final.tgz"},
        {{notes}, 3, "notes.7z"},
        {{photos}, 1, "photos.zip"},
        {{report, notes}, 1, "Archive.zip"},
        {{report, notes}, 9, "Archive.txz"},
        {{report}, 0, "report.final"},    // no such format: no extension
        {{report}, 20, "report.final"},
    };
    for (const Case &c : cases) {
        ZKFileDescList descs;
        for (const QString &p : c.items)
            descs << D(p);
        EXPECT_EQ(QOCompressHelper::proposedArchiveName(descs, c.format), QString::fromLatin1(c.name))
            << c.items.join(',').toStdString() << " format " << c.format;
    }
}

// With archives beside the items, each format makes a real archive there (named after the whole
// name of one item) and shows it selected.
TEST_F(CompressTest, BesideTheItemsARealArchiveIsMadeAndRevealed)
{
    ZKUserDefaults::standardUserDefaults().setBool(kCompressInSameDirectory, true);
    const QString a = t.file("src/a.txt", "alpha"), b = t.file("src/b.txt", "beta");
    // Unlike the name proposed in the save dialog, the name made here keeps the item's suffix:
    // a.txt gives "a.txt.tar", not "a.tar".
    struct Case {
        int format;
        QStringList items;
        const char *archive;
        const char *kind;
    } cases[] = {
        {1, {a, b}, "src/Archive.zip", "zip"},
        {5, {a}, "src/a.txt.tar", "tar"},
        {6, {b}, "src/b.txt.tgz", "gzip"},
    };
    for (const Case &c : cases) {
        // The wait below ends as soon as something is selected, so a selection left from the
        // previous case would end it before this archive exists.
        revealer->selected.clear();
        ZKFileDescList descs;
        for (const QString &p : c.items)
            descs << D(p);
        QOCompressHelper::compressDescs(descs, c.format, nullptr);
        const QString archive = t.abs(QString::fromLatin1(c.archive));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !revealer->selected.isEmpty(); }, 20000)) << c.archive;
        EXPECT_EQ(revealer->selectedPaths(), QStringList{archive});
        EXPECT_EQ(kindOf(archive), QString::fromLatin1(c.kind)) << c.archive;
    }
    EXPECT_TRUE(QFile::exists(a));   // the items stay
    EXPECT_TRUE(alerts.isEmpty());

    // Without the reveal setting the archive is made and nothing is shown.
    ZKUserDefaults::standardUserDefaults().setBool(kQORevealCompressedItems, false);
    revealer->selected.clear();
    QOCompressHelper::compressDescs({D(a)}, 1, nullptr);
    // With no reveal to wait for, the archive itself is polled until its first bytes are those of
    // a zip.
    ASSERT_TRUE(QTest::qWaitFor([&] { return kindOf(t.abs("src/a.txt.zip")) == QLatin1String("zip"); }, 20000));
    // The extra time lets a reveal that comes after the archive was written show up before the
    // check.
    QTest::qWait(100);
    EXPECT_TRUE(revealer->selected.isEmpty());
}

// Otherwise a save dialog proposes the name beside the items; the archive goes where it was put,
// and a cancelled dialog makes nothing.
TEST_F(CompressTest, ElsewhereASaveDialogAsksWhere)
{
    ZKUserDefaults::standardUserDefaults().setBool(kCompressInSameDirectory, false);
    const QString a = t.file("src/a.txt", "alpha");
    const QString elsewhere = t.dir("elsewhere");
    // Polls for up to 5 seconds and returns null if no dialog appears. This needs compressDescs()
    // to return while the dialog is open; a call that ran the dialog modally would block the test.
    // Hidden dialogs are passed over, so the one rejected in the first round is not picked up
    // again in the second.
    const auto openDialog = [] {
        QFileDialog *dialog = nullptr;
        (void)QTest::qWaitFor([&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
                    dialog = d;
            return dialog != nullptr;
        }, 5000);
        return dialog;
    };

    QOCompressHelper::compressDescs({D(a)}, 6, nullptr);
    QFileDialog *dialog = openDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    // The dialog starts from the shortened name: a.txt with format 6 is proposed as "a.tgz" in the
    // item's own folder.
    EXPECT_EQ(dialog->selectedFiles(), QStringList{t.abs("src/a.tgz")});
    dialog->reject();
    // Nothing signals that no archive is being made, so the test allows some time for an unwanted
    // one to appear.
    QTest::qWait(200);
    EXPECT_FALSE(QFile::exists(t.abs("src/a.tgz")));

    QOCompressHelper::compressDescs({D(a)}, 6, nullptr);
    dialog = openDialog();
    ASSERT_TRUE(dialog);
    dialog->selectFile(elsewhere + QStringLiteral("/kept.tgz"));
    // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the file
    // dialog's own version still runs.
    static_cast<QDialog *>(dialog)->accept();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !revealer->selected.isEmpty(); }, 20000));
    EXPECT_EQ(revealer->selectedPaths(), QStringList{elsewhere + QStringLiteral("/kept.tgz")});
    EXPECT_EQ(kindOf(elsewhere + QStringLiteral("/kept.tgz")), QStringLiteral("gzip"));
    // The archive must exist only where the user put it, not at the proposed place as well.
    EXPECT_FALSE(QFile::exists(t.abs("src/a.tgz")));
}

// The mail program the test's mimeapps.list names gets the archive in a folder only this user can
// enter; the folder goes when Ombrix quits, and folders an earlier run left go at the next start.
TEST_F(CompressTest, MailGoesThroughAPrivateFolderToTheDefaultMailProgram)
{
    const QString runtime = t.dir("run");
    t.setMode("run", 0700);
    // Saved so that the end of the test can put it back; the variable belongs to the whole
    // process.
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    const QString record = t.abs("mailer-record.txt");
    // The script appends its first argument and a newline to the record. The newline is written
    // last, which lets the wait below tell a complete record from a partial one.
    const QString script = t.file("mailer.sh", QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n").arg(record).toUtf8());
    t.setMode("mailer.sh", 0755);
    const QString apps = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications");
    QDir().mkpath(apps);
    {
        // The inner block closes the file, and so flushes it, before launch services look at the
        // entry.
        QFile entry(apps + QStringLiteral("/test-mailer.desktop"));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        // arg() fills in only %1; %u stays in the text as the desktop entry code for a single URL.
        entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Test Mailer\nExec=%1 %u\n"
                                   "MimeType=x-scheme-handler/mailto;\n").arg(script).toUtf8());
    }
    const QString mimeapps = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/mimeapps.list");
    // Taking the mailer away also deletes its desktop entry, since the MimeType line there could
    // still offer it for mailto. invalidate() comes after both files have their final content, so
    // the next lookup reads the new state.
    const auto setMailer = [&](bool present) {
        QFile list(mimeapps);
        ASSERT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
        list.write(present ? "[Default Applications]\nx-scheme-handler/mailto=test-mailer.desktop\n" : "[Default Applications]\n");
        list.close();
        if (!present)
            QFile::remove(apps + QStringLiteral("/test-mailer.desktop"));
        ZKLaunchServices::invalidate();
    };
    setMailer(true);

    // A folder an earlier run left behind.
    const QString base = QOCompressHelper::mailFolderBase();
    EXPECT_TRUE(base.startsWith(runtime + QLatin1Char('/')));
    // Made by hand with the right prefix, not through the helper, so it looks like a mail folder
    // that this run did not create.
    const QString leftover = base + QLatin1Char('/') + QOCompressHelper::mailFolderPrefix() + QStringLiteral("old123");
    QDir().mkpath(leftover);

    ZKUserDefaults::standardUserDefaults().setInteger(QStringLiteral("ZKDefaultCompressionFormat"), 1);
    // The space in the name shows whether the path survives being encoded inside a URL that is
    // itself a query value.
    const QString a = t.file("docs/letter one.txt", "dear");
    QOCompressHelper::compressAndEmailDescs({D(a)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.exists("mailer-record.txt") && t.read("mailer-record.txt").endsWith('\n'); }, 20000));
    const QUrl mailto(QString::fromUtf8(t.read("mailer-record.txt")).trimmed());
    EXPECT_EQ(mailto.scheme(), QStringLiteral("mailto"));
    // The attachment is a file URL nested in the mailto query, so the value is decoded first and
    // then parsed as a URL of its own.
    const QUrl attached(QUrlQuery(mailto).queryItemValue(QStringLiteral("attach"), QUrl::FullyDecoded));
    ASSERT_TRUE(attached.isLocalFile()) << mailto.toString().toStdString();
    const QString archive = attached.toLocalFile();
    const QString folder = QFileInfo(archive).absolutePath();
    EXPECT_EQ(QFileInfo(archive).fileName(), QStringLiteral("letter one.zip"));
    EXPECT_EQ(kindOf(archive), QStringLiteral("zip"));
    // The archive sits exactly one level below the base, as base/prefix.../letter one.zip.
    EXPECT_EQ(QFileInfo(folder).absolutePath(), base);
    EXPECT_TRUE(QFileInfo(folder).fileName().startsWith(QOCompressHelper::mailFolderPrefix()));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so the mode must
    // be exactly 0700.
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // The next start removes what an earlier run left, never a folder of this run.
    QOCompressHelper::removeLeftovers();
    // Both folders lie in the same base and share the prefix, so the two checks together show that
    // the name alone does not decide what is removed.
    EXPECT_FALSE(QFileInfo::exists(leftover));
    EXPECT_TRUE(QFileInfo::exists(archive));
    // Quitting removes this run's folders.
    QOCompressHelper::removeMailFolders();
    EXPECT_FALSE(QFileInfo::exists(folder));
    // This also prepares the next step, which waits for the list of alerts to become non-empty.
    EXPECT_TRUE(alerts.isEmpty());

    // No mail program: an alert says so and the folder goes at once.
    setMailer(false);
    QOCompressHelper::compressAndEmailDescs({D(a)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.isEmpty(); }, 20000));
    EXPECT_EQ(alerts.first().message, QStringLiteral("The archive cannot be mailed."));
    // The path of the second mail folder is not known here, so the base is searched for the
    // prefix. The folders from before are already gone, so any match would belong to the failed
    // mail.
    EXPECT_TRUE(QDir(base).entryList({QOCompressHelper::mailFolderPrefix() + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());

    // qgetenv() gives an empty array for an unset variable too. Writing that back would leave the
    // variable set but empty, so it is unset instead.
    if (oldRuntime.isEmpty())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", oldRuntime);
}
