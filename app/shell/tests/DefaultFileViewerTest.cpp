// Ombrix as the folder handler, with the real xdg-mime under the test's own XDG folders and
// another file manager installed for the whole system: Ombrix is what xdg-mime answers once set,
// the previous handler is remembered and given back, without one only Ombrix's entry leaves
// mimeapps.list, a desktop that keeps another handler is told as a failure, and a file that is not
// a list of applications is left alone.

#include "ZKDefaultFileViewer.h"
#include "ZKSimpleAlert.h"
#include "ZKUserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QString configFile(const QString &name)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + name;
}

QString applicationsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications");
}

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString folderHandler()
{
    QProcess p;
    p.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("inode/directory")});
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The system's shared data as the test wants it. With another file manager installed, as on a
// desktop machine: its desktop file and the cache that names it for folders, in a data folder put
// before the machine's own. Without: the machine's own data left out, whatever it has installed.
struct SystemShare {
    enum Kind { AnotherFileManager, NoFileManager };
    explicit SystemShare(Kind kind)
    {
        const QString share = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                                              + (kind == AnotherFileManager ? QStringLiteral("/../system-share") : QStringLiteral("/../empty-share")));
        QDir().mkpath(share + QStringLiteral("/applications"));
        if (kind == AnotherFileManager) {
            writeFile(share + QStringLiteral("/applications/otherfm.desktop"),
                      "[Desktop Entry]\nType=Application\nName=Other Files\nExec=true %U\nMimeType=inode/directory;\n");
            writeFile(share + QStringLiteral("/applications/mimeinfo.cache"), "[MIME Cache]\ninode/directory=otherfm.desktop;\n");
        }
        const QByteArray dirs = QFile::encodeName(share) + (kind == AnotherFileManager ? ":" + saved : QByteArray());
        ::setenv("XDG_DATA_DIRS", dirs.constData(), 1);
    }
    ~SystemShare() { ::setenv("XDG_DATA_DIRS", saved.constData(), 1); }
    QByteArray saved = qgetenv("XDG_DATA_DIRS");
};

struct Viewer {
    Viewer()
    {
        ::unsetenv("XDG_CURRENT_DESKTOP");
        ::unsetenv("DESKTOP_SESSION");
        ZKSimpleAlert::setPresenter([this](const ZKSimpleAlert::Alert &a) { alerts << a; });
        QObject::connect(&viewer, &ZKDefaultFileViewer::finished, [this](bool, const QString &m) { messages << m; });
    }
    ~Viewer() { ZKSimpleAlert::setPresenter({}); }
    // Turns the default to `on` and waits for the tools.
    void set(bool on)
    {
        const qsizetype before = messages.size();
        ZKUserDefaults::standardUserDefaults().setBool(kOmbrixIsDefaultFileViewer, on);
        ASSERT_TRUE(QTest::qWaitFor([&] { return messages.size() > before; }, 60000));
    }
    ZKDefaultFileViewer viewer;
    QStringList messages;
    QList<ZKSimpleAlert::Alert> alerts;
};

TEST(DefaultFileViewer, ThePreviousHandlerIsRememberedAndGivenBack)
{
    SystemShare system(SystemShare::AnotherFileManager);
    QFile::remove(applicationsFolder() + QStringLiteral("/org.ombrix.Ombrix.desktop"));
    writeFile(applicationsFolder() + QStringLiteral("/other.desktop"),
              "[Desktop Entry]\nType=Application\nName=Other\nExec=true %U\nMimeType=inode/directory;\n");
    writeFile(configFile(QStringLiteral("mimeapps.list")), "[Default Applications]\ninode/directory=other.desktop\n");
    ASSERT_EQ(folderHandler(), QStringLiteral("other.desktop"));
    Viewer v;
    v.set(true);
    EXPECT_EQ(v.messages.last(), QString());
    EXPECT_EQ(folderHandler(), QStringLiteral("org.ombrix.Ombrix.desktop"));
    EXPECT_TRUE(QFile::exists(applicationsFolder() + QStringLiteral("/org.ombrix.Ombrix.desktop")));
    EXPECT_EQ(ZKUserDefaults::standardUserDefaults().stringForKey(kZKPreviousFileViewer), QStringLiteral("other.desktop"));
    v.set(false);
    EXPECT_EQ(v.messages.last(), QString());
    EXPECT_EQ(folderHandler(), QStringLiteral("other.desktop"));
    EXPECT_TRUE(v.alerts.isEmpty());
}

TEST(DefaultFileViewer, WithoutAPreviousHandlerOnlyOurEntryLeavesTheList)
{
    SystemShare system(SystemShare::NoFileManager);
    writeFile(configFile(QStringLiteral("mimeapps.list")), "[Default Applications]\ntext/plain=editor.desktop\n");
    ZKUserDefaults::standardUserDefaults().removeObjectForKey(kZKPreviousFileViewer);
    Viewer v;
    v.set(true);
    EXPECT_EQ(v.messages.last(), QString());
    EXPECT_EQ(folderHandler(), QStringLiteral("org.ombrix.Ombrix.desktop"));
    EXPECT_TRUE(ZKUserDefaults::standardUserDefaults().stringForKey(kZKPreviousFileViewer).isEmpty());
    v.set(false);
    const QByteArray list = readFile(configFile(QStringLiteral("mimeapps.list")));
    EXPECT_FALSE(list.contains("org.ombrix.Ombrix")) << list.toStdString();
    EXPECT_TRUE(list.contains("text/plain=editor.desktop")) << list.toStdString();
}

// The entry written starts this program as xdg-mime reads an Exec line; an entry an earlier build
// left (quoted, or another program) is written again.
TEST(DefaultFileViewer, TheEntryWrittenStartsThisProgramAsXdgMimeReadsIt)
{
    SystemShare system(SystemShare::AnotherFileManager);
    const QString entry = applicationsFolder() + QStringLiteral("/org.ombrix.Ombrix.desktop");
    writeFile(entry, "[Desktop Entry]\nType=Application\nName=Ombrix\nExec=\"/nowhere/ombrix\" %U\nMimeType=inode/directory;\n");
    writeFile(configFile(QStringLiteral("mimeapps.list")), "[Default Applications]\ninode/directory=otherfm.desktop\n");
    Viewer v;
    v.set(true);
    EXPECT_EQ(v.messages.last(), QString());
    EXPECT_TRUE(readFile(entry).contains("\nExec=" + QFile::encodeName(QCoreApplication::applicationFilePath()) + " %U\n"))
        << readFile(entry).toStdString();
    EXPECT_EQ(folderHandler(), QStringLiteral("org.ombrix.Ombrix.desktop"));
    v.set(false);
    EXPECT_EQ(folderHandler(), QStringLiteral("otherfm.desktop"));
}

// A desktop whose own list keeps another handler: xdg-mime sets Ombrix and still answers the other
// one, which is a failure, said in an alert.
TEST(DefaultFileViewer, AHandlerThatDoesNotTakeIsToldAsAFailure)
{
    SystemShare system(SystemShare::AnotherFileManager);
    writeFile(configFile(QStringLiteral("mimeapps.list")), "[Default Applications]\n");
    writeFile(configFile(QStringLiteral("somedesk-mimeapps.list")), "[Default Applications]\ninode/directory=otherfm.desktop\n");
    Viewer v;
    ::setenv("XDG_CURRENT_DESKTOP", "SomeDesk", 1);
    v.set(true);
    const QString handler = folderHandler();
    ::unsetenv("XDG_CURRENT_DESKTOP");
    EXPECT_EQ(handler, QStringLiteral("otherfm.desktop"));
    EXPECT_TRUE(v.messages.last().contains(QStringLiteral("otherfm.desktop"))) << v.messages.last().toStdString();
    ASSERT_EQ(v.alerts.size(), 1);
    EXPECT_EQ(v.alerts.last().subMessage, v.messages.last());
    QFile::remove(configFile(QStringLiteral("somedesk-mimeapps.list")));
    v.set(false);
}

TEST(DefaultFileViewer, EntriesAreRemovedFromTheDefaultsGroupOnly)
{
    const QString path = configFile(QStringLiteral("edited.list"));
    const struct {
        const char *name;
        QByteArray before;
        QByteArray after;   // empty: unchanged
        bool ok;
    } cases[] = {
        {"our line goes, the rest stays",
         "# mine\n[Default Applications]\ninode/directory=org.ombrix.Ombrix.desktop;\ntext/plain=a.desktop\n[Added Associations]\n"
         "inode/directory=org.ombrix.Ombrix.desktop;\n",
         "# mine\n[Default Applications]\ntext/plain=a.desktop\n[Added Associations]\ninode/directory=org.ombrix.Ombrix.desktop;\n", true},
        {"another handler on the same line stays", "[Default Applications]\ninode/directory=org.ombrix.Ombrix.desktop;b.desktop;\n",
         "[Default Applications]\ninode/directory=b.desktop;\n", true},
        {"not a list of applications", "[Default Applications]\nthis is not a key\ninode/directory=org.ombrix.Ombrix.desktop\n", {}, false},
    };
    for (const auto &c : cases) {
        writeFile(path, c.before);
        QString error;
        EXPECT_EQ(ZKDefaultFileViewer::removeDefaultHandler(path, QStringLiteral("org.ombrix.Ombrix.desktop"), &error), c.ok) << c.name;
        EXPECT_EQ(readFile(path), c.after.isEmpty() ? c.before : c.after) << c.name;
        EXPECT_EQ(error.isEmpty(), c.ok) << c.name;
    }
}

TEST(DefaultFileViewer, AListThatCannotBeParsedIsLeftAndTold)
{
    const QByteArray broken = "[Default Applications]\nnot a key\ninode/directory=org.ombrix.Ombrix.desktop\n";
    writeFile(configFile(QStringLiteral("mimeapps.list")), broken);
    ZKUserDefaults::standardUserDefaults().removeObjectForKey(kZKPreviousFileViewer);
    Viewer v;
    v.viewer.apply(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !v.messages.isEmpty(); }, 60000));
    EXPECT_EQ(readFile(configFile(QStringLiteral("mimeapps.list"))), broken);
    ASSERT_FALSE(v.alerts.isEmpty());
    EXPECT_TRUE(v.alerts.last().subMessage.contains(QStringLiteral("left as it is"))) << v.alerts.last().subMessage.toStdString();
}

} // namespace
