// scripts/install-helper into a temporary prefix: what lands where, with which modes and library
// paths, that the installed folder passes the helper's own checks, and that --remove takes it all.
#include "PrivhelperSession.h"

#include <QDirIterator>
#include <QProcess>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

// Answers the script's own exit code, or -1 when it did not start, was killed or ran longer than
// five minutes (300000 ms). Exit codes are never negative, so -1 cannot be mistaken for one. On a
// timeout the caller's output string keeps its earlier content.
int installHelper(const QStringList &args, QString *output = nullptr)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OMBRIX_BUILD_DIR"), QStringLiteral(OMBRIX_BUILD_DIR));
    p.setProcessEnvironment(env);
    // The script's error text joins its standard output, so a failed assertion can print both from
    // the one string.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(OMBRIX_SOURCE_DIR "/scripts/install-helper"), args);
    if (!p.waitForFinished(300000))
        return -1;
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Reads the library search path from the dynamic section as readelf prints it. The answer is empty
// for a file without such an entry, and so also for plain files such as Info.plist, which lets the
// walk below call it on whatever it finds.
QString runpathOf(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("readelf"), {QStringLiteral("-d"), file});
    p.waitForFinished();
    for (const QByteArray &line : p.readAllStandardOutput().split('\n'))
        if (line.contains("RUNPATH") || line.contains("RPATH")) {
            // The path stands between square brackets. For "[/a/b]" open is 0 and close is 5, so
            // mid(1, 4) gives "/a/b".
            const qsizetype open = line.indexOf('['), close = line.lastIndexOf(']');
            return QString::fromLocal8Bit(line.mid(open + 1, close - open - 1));
        }
    return {};
}

// Answers the program path the polkit policy names and stores its allow_active value through the
// pointer. An unreadable or malformed file gives an empty path, which cannot equal the expected
// one.
QString policyExecPath(const QString &file, QString *allowActive)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader xml(&f);
    QString path;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // The file may hold annotations under other keys, so the key has to match before the text
        // is taken. readElementText also moves the reader to the closing tag, and the loop goes on
        // from there.
        if (xml.name() == QLatin1String("annotate") && xml.attributes().value(QLatin1String("key")) == QLatin1String("org.freedesktop.policykit.exec.path"))
            path = xml.readElementText();
        else if (xml.name() == QLatin1String("allow_active"))
            *allowActive = xml.readElementText();
    }
    return xml.hasError() ? QString() : path;
}

} // namespace

// Follows one installation through its life: install, inspect the files, run a tool from them,
// check, remove, check again. The steps build on each other, so a failed install or removal stops
// the test with ASSERT.
TEST(InstallHelper, InstallsIntoAPrefixAndRemovesAgain)
{
    PluginFolder temp;   // only for its temporary root
    const QString prefix = temp.path(QStringLiteral("prefix")), polkit = temp.path(QStringLiteral("polkit"));
    QString out;
    ASSERT_EQ(installHelper({QStringLiteral("--prefix"), prefix, QStringLiteral("--polkit-dir"), polkit}, &out), 0)
        << out.toStdString();
    const QString helper = prefix + QStringLiteral("/libexec/ombrix/Privhelper");
    const QString lib = prefix + QStringLiteral("/lib/ombrix/privileged");
    EXPECT_TRUE(QFileInfo(helper).isExecutable());
    for (const char *bundle : {"VelnorTaskPlugin", "Flagsetter", "Oddjobs", "Clonepane", "Matchpane", "Packpane", "Erasepane"}) {
        SCOPED_TRACE(bundle);
        const QString b = lib + QStringLiteral("/%1.plugin/Contents").arg(QLatin1String(bundle));
        EXPECT_TRUE(QFileInfo(b + QStringLiteral("/Info.plist")).isFile());
        // The binary bears its bundle's name here. Its search path must be the final privileged
        // folder, although the files now lie under a temporary prefix.
        EXPECT_EQ(runpathOf(b + QStringLiteral("/Linux/") + QLatin1String(bundle)), QStringLiteral(OMBRIX_PRIVILEGED_DIR));
    }
    EXPECT_FALSE(QFileInfo::exists(lib + QStringLiteral("/Trash.plugin")));   // never runs as root
    EXPECT_EQ(runpathOf(helper), QStringLiteral(OMBRIX_PRIVILEGED_DIR));
    EXPECT_EQ(runpathOf(lib + QStringLiteral("/libVelnorPluginClient.so")), QStringLiteral(OMBRIX_PRIVILEGED_DIR));
    QFile version(lib + QStringLiteral("/version"));
    ASSERT_TRUE(version.open(QIODevice::ReadOnly));
    EXPECT_EQ(version.readAll().trimmed(), QByteArray(OMBRIX_PRIVHELPER_VERSION));
    // nothing installed is writable by anyone but its owner, nothing points into the build tree
    QDirIterator it(prefix, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // lstat looks at the entry itself. With stat a link would be followed, and the S_ISLNK
        // check below could never see one.
        struct stat st;
        ASSERT_EQ(::lstat(qPrintable(path), &st), 0);
        EXPECT_EQ(st.st_mode & (S_IWGRP | S_IWOTH), 0u) << qPrintable(path);
        EXPECT_EQ(st.st_uid, ::getuid()) << qPrintable(path);
        EXPECT_FALSE(S_ISLNK(st.st_mode)) << qPrintable(path);
        if (S_ISREG(st.st_mode))
            EXPECT_FALSE(runpathOf(path).contains(QStringLiteral(OMBRIX_BUILD_DIR))) << qPrintable(path);
    }
    QString allowActive;
    EXPECT_EQ(policyExecPath(polkit + QStringLiteral("/com.velnor.Ombrix.Privhelper.policy"), &allowActive),
              QStringLiteral(OMBRIX_PRIVHELPER_PATH));
    EXPECT_EQ(allowActive, QStringLiteral("auth_admin_keep"));

    // the installed folder passes the helper's checks: a tool runs from it
    {
        // The bundles come from the installed folder, but the process is the test build, which
        // accepts the test's user as caller and as folder owner. The installed program would
        // insist on root.
        HelperProcess run(lib);
        // HELLO has to come first, as a LAUNCH before it is refused. Neither frame waits for an
        // answer; the socket holds both until the helper reads them.
        run.send(*ZKPluginFrame{ZKPluginOp::Hello, 0, 0, QVariantMap{{QStringLiteral("version"), QStringLiteral(OMBRIX_PRIVHELPER_VERSION)}}}.encode());
        run.send(*ZKPluginFrame{ZKPluginOp::Launch, 3, 0,
                                QVariantMap{{QStringLiteral("args"), QVariantList{QStringLiteral("3"), lib + QStringLiteral("/VelnorTaskPlugin.plugin"), QString()}}}}
                      .encode());
        // The tool's text may be spread over several Output frames, so the pieces are joined
        // before the search.
        QString text;
        for (const ZKPluginFrame &f : run.serveRun(3, {{QStringLiteral("key_toolPath"), QStringLiteral("/bin/echo")},
                                                       {QStringLiteral("key_toolArguments"), QStringList{QStringLiteral("installed")}}}))
            if (f.op == ZKPluginOp::Output && f.data)
                text += f.data->value(QStringLiteral("key_textOuput")).toString();
        EXPECT_TRUE(text.contains(QStringLiteral("installed"))) << run.log().toStdString();
    }

    // The same check must pass now and fail after the removal; the pair shows that its answer
    // depends on the installed files.
    EXPECT_EQ(installHelper({QStringLiteral("--check"), QStringLiteral("--prefix"), prefix}), 0);
    ASSERT_EQ(installHelper({QStringLiteral("--remove"), QStringLiteral("--prefix"), prefix, QStringLiteral("--polkit-dir"), polkit}, &out), 0)
        << out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(helper));
    EXPECT_FALSE(QFileInfo::exists(lib));
    EXPECT_FALSE(QFileInfo::exists(polkit + QStringLiteral("/com.velnor.Ombrix.Privhelper.policy")));
    EXPECT_NE(installHelper({QStringLiteral("--check"), QStringLiteral("--prefix"), prefix}), 0);
}
