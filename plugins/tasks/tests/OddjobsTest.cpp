/*
 * Runs the Oddjobs task bundle in a task process and checks its effects on disk as well as the
 * outputs it sends back. A test builds a small tree, starts the bundle with a command number and
 * that command's parameters, waits for the run to finish and only then compares outputs and files.
 * Where a command would call a system tool, a shell script put first on PATH takes its place and
 * leaves a file behind, because a script in another process has no other way to report to the
 * test. PATH belongs to the whole test process, so the tests that change it save the old value and
 * set it again afterwards.
 */
#include "IconFamilyData.h"
#include "TaskBundleRun.h"
#include "TestDir.h"
#include "Unprivileged.h"

#include <QBuffer>
#include <QColor>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QtEndian>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Makes an executable shell script, parent folders included, and returns its path so the call can
// be nested. A failed open is only an EXPECT, because ASSERT cannot be used in a function that
// returns a value.
QString writeScript(const QString &path, const QByteArray &body)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n" + body + "\n");
    // Closed before anything can run the script: Linux refuses to execute a file that is still
    // open for writing.
    f.close();
    ::chmod(QFile::encodeName(path).constData(), 0755);
    return path;
}

// The ASSERT leaves only this helper, not the calling test, which goes on without the file. The
// content is flushed when the QFile goes out of scope.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

} // namespace

// Opening items: the desktop's default application gets them, started as the user; sudo never runs.
TEST(Oddjobs, OpensItemsWithTheirApplicationAsTheUserWithoutSudo)
{
    TestDir t;
    const QString record = t.abs("opened.txt");
    const QString sudoRan = t.abs("sudo-ran");
    // The record appears whole (written aside, then renamed): a reader never sees it half written.
    const QString recorder = writeScript(t.abs("bin/recorder"), "printf '%s\\n' \"$@\" > '" + QFile::encodeName(record) + ".part'\nmv -f '"
                                                                  + QFile::encodeName(record) + ".part' '" + QFile::encodeName(record) + "'");
    // a sudo that tells when it runs, first on PATH
    writeScript(t.abs("bin/sudo"), "touch '" + QFile::encodeName(sudoRan) + "'\nexit 1");
    // Kept for the end of the test. The script folder goes in front of the old value, so the sudo
    // script is found before a real one while the other tools stay reachable.
    const QByteArray path = qgetenv("PATH");
    ::setenv("PATH", QFile::encodeName(t.abs("bin")) + ":" + path, 1);
    // The XDG lookup reads application entries below the data folder and the default per file type
    // from mimeapps.list in the configuration folder, so the recorder has to be registered in
    // both.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    writeFile(data + QStringLiteral("/applications/ombrix-recorder.desktop"),
              "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + QFile::encodeName(recorder) + " %F\nMimeType=text/plain;\n");
    writeFile(config + QStringLiteral("/mimeapps.list"), "[Default Applications]\ntext/plain=ombrix-recorder.desktop\n");
    // The space in the name is deliberate. "%F" hands over each path as one argument and the
    // recorder prints one argument per line, so a path split at the space would not give a line
    // with "note one.txt".
    const QString doc = t.file("docs/note one.txt", "text");

    struct Case {
        const char *what;
        QStringList items;
        const char *expectedLine;   // in the record; null: nothing opened
        const char *error;          // in "key_error"; null: none
    } cases[] = {
        {"a document", {doc}, "note one.txt", nullptr},
        {"a missing item", {t.abs("docs/gone.txt")}, nullptr, "could not be found"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the record of an earlier case would satisfy the wait below at once.
        QFile::remove(record);
        TaskBundleRun r;
        r.start(QStringLiteral("Oddjobs"), {{kZKPluginKey_commandID, 1}, {kZKPluginKey_fileURLs, urls(c.items)}});
        ASSERT_TRUE(r.finish());
        if (c.expectedLine) {
            // The application is a process of its own and may still be writing when the task has
            // finished, so the record is waited for.
            ASSERT_TRUE(r.waitFor([&] { return QFile::exists(record); }));
            QFile f(record);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_TRUE(f.readAll().contains(c.expectedLine));
        }
        if (c.error)
            EXPECT_TRUE(r.joined(kZKPluginKey_error).contains(QLatin1String(c.error))) << r.joined(kZKPluginKey_error).toStdString();
        else
            EXPECT_TRUE(r.values(kZKPluginKey_error).isEmpty()) << r.joined(kZKPluginKey_error).toStdString();
    }
    // The sudo script leaves this file whenever it is started, so one check after the loop covers
    // both cases.
    EXPECT_FALSE(QFile::exists(sudoRan));
    ::setenv("PATH", path.constData(), 1);
}

TEST(Oddjobs, RefusesNamesThatLeaveTheirFolderAndChangesNothing)
{
    TestDir t;
    const QString a = t.file("dir/a.txt", "a");
    // Each command takes its new name from another key: 5 from a destination URL, 4 from a list of
    // names, 3 from the URL of the folder to create.
    struct Case {
        const char *what;
        QVariantMap parameters;
    } cases[] = {
        {"rename to ..", {{kZKPluginKey_commandID, 5}, {kZKPluginKey_fileURLs, urls({a})}, {"key_destURLs", urls({t.abs("dir/..")})}}},
        {"rename to .", {{kZKPluginKey_commandID, 5}, {kZKPluginKey_fileURLs, urls({a})}, {"key_destURLs", urls({t.abs("dir/.")})}}},
        {"link named with a slash",
         {{kZKPluginKey_commandID, 4}, {kZKPluginKey_fileURLs, urls({a})}, {"key_destNames", QVariantList{QStringLiteral("../escape")}}}},
        {"link named with NUL",
         {{kZKPluginKey_commandID, 4}, {kZKPluginKey_fileURLs, urls({a})}, {"key_destNames", QVariantList{QStringLiteral("x") + QChar(0) + QStringLiteral("y")}}}},
        {"new folder ..", {{kZKPluginKey_commandID, 3}, {"key_fileURL", QUrl::fromLocalFile(t.abs("dir") + QStringLiteral("/.."))}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TaskBundleRun r;
        r.start(QStringLiteral("Oddjobs"), c.parameters);
        ASSERT_TRUE(r.finish());
        EXPECT_FALSE(r.joined(kZKPluginKey_error).isEmpty());
        // Both levels are listed because the names would end up in different places: "../escape"
        // lands beside dir, while "x", NUL, "y" cut at the NUL by a C call would become a link "x"
        // inside dir.
        EXPECT_EQ(QDir(t.abs("dir")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{QStringLiteral("a.txt")});
        EXPECT_EQ(QDir(t.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{QStringLiteral("dir")});
    }
}

TEST(Oddjobs, LinksIntoAFolderTheUserCannotWriteAskForRoot)
{
    TestDir t;
    // The file is readable by everyone, so the target folder's mode is the only thing that differs
    // between the two runs.
    const QString a = t.file("a.txt", "a");
    t.setMode("a.txt", 0644);
    t.dir("locked");
    t.setMode("locked", 0755);   // the test's own user's: others may not write
    t.dir("open");
    t.setMode("open", 0777);
    // The other user may have no access to the build folder, so launcher and bundles are used from
    // a place that user can reach.
    const QString launcher = reachableByUnprivileged(QStringLiteral(OMBRIX_LAUNCHSTUB));
    const QString bundles = reachableByUnprivileged(QStringLiteral(OMBRIX_TASK_BUNDLES_DIR));
    // Each run has a scope of its own, so the first one's delegate is cleared before the second
    // starts.
    runAsUnprivileged([&] {
        {
            TaskBundleRun r(launcher, bundles);
            r.start(QStringLiteral("Oddjobs"), {{kZKPluginKey_commandID, 4}, {kZKPluginKey_fileURLs, urls({a})}, {"key_destURLs", urls({t.abs("locked")})}});
            ASSERT_TRUE(r.finish());
            // Exactly one request to run again as root, and no result URL: the link must not be
            // reported as made when it was not.
            EXPECT_EQ(r.values(kZKPluginKey_relaunchSUID), QVariantList{true});
            EXPECT_TRUE(r.values(QStringLiteral("key_resultURLs")).isEmpty());
        }
        {
            TaskBundleRun r(launcher, bundles);
            r.start(QStringLiteral("Oddjobs"), {{kZKPluginKey_commandID, 4}, {kZKPluginKey_fileURLs, urls({a})}, {"key_destURLs", urls({t.abs("open")})}});
            ASSERT_TRUE(r.finish());
            EXPECT_TRUE(r.values(kZKPluginKey_relaunchSUID).isEmpty());
            EXPECT_EQ(r.values(QStringLiteral("key_resultURLs")).size(), 1);
        }
    });
    // Asking for root must leave no partial link behind.
    EXPECT_TRUE(QDir(t.abs("locked")).isEmpty());
}

namespace {

// The file name is the SHA-256 of the icon data, so the test can work out where an icon is kept
// without asking the task.
QString storedPathOf(const QByteArray &icns)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Ombrix/CustomIcons/")
        + QString::fromLatin1(QCryptographicHash::hash(icns, QCryptographicHash::Sha256).toHex()) + QStringLiteral(".icns");
}

// Fully encoded, because the result is compared as text with the argument the gio script received.
QString uriOf(const QString &path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

} // namespace

// Custom icons: kept once by content, set as the GIO attribute and, for folders, in ".directory";
// data that is not an icon family, or a place that cannot take it, changes nothing.
TEST(Oddjobs, CustomIconsAreKeptAndSetWhereFileManagersLook)
{
    TestDir t;
    const QByteArray red = icnsOf(Qt::red), blue = icnsOf(Qt::blue);
    // Bytes 4 to 7 of an icon family hold its total length, big-endian. This copy claims one byte
    // more than it has, for example 101 for 100 bytes; data() detaches it first, so red stays
    // intact.
    QByteArray longer = red;
    qToBigEndian(quint32(red.size() + 1), longer.data() + 4);
    const QString record = t.abs("gio-calls");
    // One gio script appends its arguments to the record, one per line; the other fails as the
    // real tool does where the attribute is not supported.
    const QString works = t.abs("gio-works"), refuses = t.abs("gio-refuses");
    writeScript(works + QStringLiteral("/gio"), "printf '%s\\n' \"$@\" >> '" + QFile::encodeName(record) + "'");
    writeScript(refuses + QStringLiteral("/gio"), "echo 'gio: Setting attribute metadata::custom-icon not supported' >&2\nexit 1");
    t.file("outside", "[Desktop Entry]\nName=Outside\n");
    const QByteArray path = qgetenv("PATH");

    struct Case {
        const char *what;
        QString item;               // a folder when it ends in "/"
        QByteArray directoryBefore; // its ".directory"; empty: none
        bool gioWorks;
        QVariant data;              // invalid: no "key_dataInput"
        QByteArray directoryAfter;  // "<none>": absent; "%ICON%" stands for the kept file's path
        QStringList gioCalled;      // the arguments the gio tool got; empty: it took nothing
        bool error;
    };
    const QString redIcon = storedPathOf(red);
    const QStringList setRed{QStringLiteral("set"), QStringLiteral("-n"), QStringLiteral("-t"), QStringLiteral("string")};
    // With the refusing gio a folder still succeeds, because its ".directory" takes the icon. A
    // file has only the attribute, so there the same refusal is an error, as it is for the folder
    // whose ".directory" is a link.
    const Case cases[] = {
        {"a folder without the GIO service", "plain/", {}, false, red, "[Desktop Entry]\nIcon=%ICON%\n", {}, false},
        {"a folder with a .directory of its own", "kde/", "[Desktop Entry]\nName=Mine\nIcon=old\n\n[Other]\nIcon=other\n", true, red,
         "[Desktop Entry]\nName=Mine\nIcon=%ICON%\n\n[Other]\nIcon=other\n",
         setRed + QStringList{uriOf(t.abs("kde")), QStringLiteral("metadata::custom-icon"), uriOf(redIcon)}, false},
        {"a file through GIO", "f.txt", {}, true, red, "<none>",
         setRed + QStringList{uriOf(t.abs("f.txt")), QStringLiteral("metadata::custom-icon"), uriOf(redIcon)}, false},
        {"a file where nothing takes it", "g.txt", {}, false, blue, "<none>", {}, true},
        {"removing from a folder", "rm/", "[Desktop Entry]\nName=Mine\nIcon=/x.icns\n", false, {}, "[Desktop Entry]\nName=Mine\n", {}, false},
        {"removing the only icon", "rm2/", "[Desktop Entry]\nIcon=/x.icns\n", false, {}, "<none>", {}, false},
        {"removing from a file through GIO", "h.txt", {}, true, {}, "<none>",
         {QStringLiteral("set"), QStringLiteral("-n"), QStringLiteral("-d"), uriOf(t.abs("h.txt")), QStringLiteral("metadata::custom-icon")}, false},
        {"data that is not an icon family", "bad/", "[Desktop Entry]\nName=Mine\n", true, QByteArray("\x89PNG\r\n\x1a\n0000000000"),
         "[Desktop Entry]\nName=Mine\n", {}, true},
        {"an icon family of the wrong length", "bad2/", {}, true, longer, "<none>", {}, true},
        {"icon data that is text", "bad3/", {}, true, QString::fromLatin1(red.toBase64()), "<none>", {}, true},
        {"a .directory that links elsewhere", "linked/", {}, false, red, "-> outside", {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const bool folder = c.item.endsWith(QLatin1Char('/'));
        const QString item = t.abs(folder ? c.item.chopped(1) : c.item);
        if (folder)
            t.dir(c.item.chopped(1));
        else
            t.file(c.item, "content");
        const QString directoryFile = (folder ? item : t.path()) + QStringLiteral("/.directory");
        if (c.directoryAfter == "-> outside")
            t.link(c.item + QStringLiteral(".directory"), t.abs("outside"));
        else if (!c.directoryBefore.isEmpty())
            t.file(c.item + QStringLiteral(".directory"), c.directoryBefore);
        // A case in which gio takes nothing must find no record, or it would read the previous
        // case's arguments.
        QFile::remove(record);
        ::setenv("PATH", QFile::encodeName(c.gioWorks ? works : refuses) + ":" + path, 1);

        QVariantMap parameters{{kZKPluginKey_commandID, 6}, {kZKPluginKey_fileURL, QUrl::fromLocalFile(item)}};
        // Leaving the key out is what asks for removal; an icon that cannot be used is still sent,
        // and has to end in an error.
        if (c.data.isValid())
            parameters.insert(QStringLiteral("key_dataInput"), c.data);
        TaskBundleRun r;
        r.start(QStringLiteral("Oddjobs"), parameters);
        ASSERT_TRUE(r.finish());
        ::setenv("PATH", path.constData(), 1);

        EXPECT_EQ(!r.joined(kZKPluginKey_error).isEmpty(), c.error) << r.joined(kZKPluginKey_error).toStdString();
        // The link must still be a link to the same file, and that file must be unchanged: writing
        // through it would alter something outside the folder.
        if (c.directoryAfter == "-> outside") {
            EXPECT_EQ(QFileInfo(directoryFile).symLinkTarget(), t.abs("outside"));
            EXPECT_EQ(t.read("outside"), "[Desktop Entry]\nName=Outside\n");
        } else {
            EXPECT_EQ(readAll(directoryFile), QByteArray(c.directoryAfter).replace("%ICON%", QFile::encodeName(redIcon)));
        }
        const QStringList called = QString::fromUtf8(readAll(record)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        EXPECT_EQ(called, c.gioCalled.isEmpty() ? QStringList{QStringLiteral("<none>")} : c.gioCalled);
        if (c.data.typeId() == QMetaType::QByteArray && !c.error) {
            // The kept file must hold the very bytes that were sent, not a converted icon.
            EXPECT_EQ(readAll(storedPathOf(c.data.toByteArray())), c.data.toByteArray());
        } else if (c.data.isValid() && c.data.toByteArray() != red) {
            // Red is left out of this branch because earlier cases stored it rightly, so its file
            // exists even when the linked folder is refused.
            EXPECT_FALSE(QFile::exists(storedPathOf(c.data.toByteArray())));   // nothing kept for it
        }
    }
}
