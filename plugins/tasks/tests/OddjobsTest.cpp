#include "TaskBundleRun.h"
#include "TestDir.h"
#include "Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString writeScript(const QString &path, const QByteArray &body)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n" + body + "\n");
    f.close();
    ::chmod(QFile::encodeName(path).constData(), 0755);
    return path;
}

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

QVariantList urls(const QStringList &paths)
{
    QVariantList out;
    for (const QString &p : paths)
        out << QUrl::fromLocalFile(p);
    return out;
}

} // namespace

// Opening items: the desktop's default application gets them, started as the user; sudo never runs.
TEST(Oddjobs, OpensItemsWithTheirApplicationAsTheUserWithoutSudo)
{
    TestDir t;
    const QString record = t.abs("opened.txt");
    const QString sudoRan = t.abs("sudo-ran");
    const QString recorder = writeScript(t.abs("bin/recorder"), "printf '%s\\n' \"$@\" >> '" + QFile::encodeName(record) + "'");
    // a sudo that tells when it runs, first on PATH
    writeScript(t.abs("bin/sudo"), "touch '" + QFile::encodeName(sudoRan) + "'\nexit 1");
    const QByteArray path = qgetenv("PATH");
    ::setenv("PATH", QFile::encodeName(t.abs("bin")) + ":" + path, 1);
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    writeFile(data + QStringLiteral("/applications/ombrix-recorder.desktop"),
              "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + QFile::encodeName(recorder) + " %F\nMimeType=text/plain;\n");
    writeFile(config + QStringLiteral("/mimeapps.list"), "[Default Applications]\ntext/plain=ombrix-recorder.desktop\n");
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
        QFile::remove(record);
        TaskBundleRun r;
        r.start(QStringLiteral("Oddjobs"), {{kZKPluginKey_commandID, 1}, {kZKPluginKey_fileURLs, urls(c.items)}});
        ASSERT_TRUE(r.finish());
        if (c.expectedLine) {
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
    EXPECT_FALSE(QFile::exists(sudoRan));
    ::setenv("PATH", path.constData(), 1);
}

TEST(Oddjobs, RefusesNamesThatLeaveTheirFolderAndChangesNothing)
{
    TestDir t;
    const QString a = t.file("dir/a.txt", "a");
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
        EXPECT_EQ(QDir(t.abs("dir")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{QStringLiteral("a.txt")});
        EXPECT_EQ(QDir(t.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{QStringLiteral("dir")});
    }
}

TEST(Oddjobs, LinksIntoAFolderTheUserCannotWriteAskForRoot)
{
    TestDir t;
    const QString a = t.file("a.txt", "a");
    t.setMode("a.txt", 0644);
    t.dir("locked");
    t.setMode("locked", 0755);   // the test's own user's: others may not write
    t.dir("open");
    t.setMode("open", 0777);
    runAsUnprivileged([&] {
        {
            TaskBundleRun r;
            r.start(QStringLiteral("Oddjobs"), {{kZKPluginKey_commandID, 4}, {kZKPluginKey_fileURLs, urls({a})}, {"key_destURLs", urls({t.abs("locked")})}});
            ASSERT_TRUE(r.finish());
            EXPECT_EQ(r.values(kZKPluginKey_relaunchSUID), QVariantList{true});
            EXPECT_TRUE(r.values(QStringLiteral("key_resultURLs")).isEmpty());
        }
        {
            TaskBundleRun r;
            r.start(QStringLiteral("Oddjobs"), {{kZKPluginKey_commandID, 4}, {kZKPluginKey_fileURLs, urls({a})}, {"key_destURLs", urls({t.abs("open")})}});
            ASSERT_TRUE(r.finish());
            EXPECT_TRUE(r.values(kZKPluginKey_relaunchSUID).isEmpty());
            EXPECT_EQ(r.values(QStringLiteral("key_resultURLs")).size(), 1);
        }
    });
    EXPECT_TRUE(QDir(t.abs("locked")).isEmpty());
}
