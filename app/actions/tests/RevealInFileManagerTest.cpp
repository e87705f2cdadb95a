// Reveal in the system file browser over a session bus of the test's own, with another process
// standing in for a file browser that serves org.freedesktop.FileManager1 and records its calls.
//
// This executable is that stand-in too: started with OMBRIX_FM1_STANDIN_RECORD set, it owns the
// name on the bus OMBRIX_FM1_STANDIN_BUS names, appends one line per ShowItems call to the record
// ("<uri> <uri>…|<startup id>") and serves until it is ended; it never runs the tests. The session
// bus of this process is chosen once, at its first use: no other test may share the executable.

#include "PrivateBus.h"
#include "TestDir.h"
#include "ZKCommandHandler.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

const char *const kRecordVariable = "OMBRIX_FM1_STANDIN_RECORD";
const char *const kBusVariable = "OMBRIX_FM1_STANDIN_BUS";

class FileManagerStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    explicit FileManagerStandIn(const QString &record) : m_record(record) {}

public Q_SLOTS:
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        QFile f(m_record);
        if (f.open(QIODevice::Append))
            f.write((uris.join(QLatin1Char(' ')) + QLatin1Char('|') + startupId + QLatin1Char('\n')).toUtf8());
    }

private:
    QString m_record;
};

// Runs before main when this executable is the stand-in.
const int s_standIn = [] {
    const QByteArray record = qgetenv(kRecordVariable);
    if (record.isEmpty())
        return 0;
    static int argc = 1;
    static char name[] = "file-manager-stand-in";
    static char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromUtf8(qgetenv(kBusVariable)), QStringLiteral("stand-in"));
    FileManagerStandIn service(QFile::decodeName(record));
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &service, QDBusConnection::ExportAllSlots) ||
        !bus.registerService(ZKCommandHandler::fileManagerService()))
        ::_exit(3);
    app.exec();
    ::_exit(0);
}();

bool nameOwned(const PrivateBus &bus)
{
    return bus.connection().interface()->isServiceRegistered(ZKCommandHandler::fileManagerService()).value();
}

} // namespace

TEST(RevealInFileManager, ShowItemsGoesOnlyToAnotherProgramOwningTheName)
{
    TestDir t;
    PrivateBus bus(t.abs("bus"));
    ASSERT_TRUE(bus.isRunning());
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    const QString plain = t.file("docs/a b.txt"), odd = t.file("docs/100%#?.txt"), folder = t.dir("docs/sub");
    const ZKFileDescList items = {ZKFileDesc::descNoResolve(plain), ZKFileDesc::descNoResolve(odd), ZKFileDesc::descNoResolve(folder)};

    // Nobody serves the interface: the command cannot act.
    EXPECT_FALSE(ZKCommandHandler::canRevealInFileManager());
    EXPECT_FALSE(ZKCommandHandler::revealInFinder(items));

    // This process holding the name is no other file browser.
    ASSERT_TRUE(QDBusConnection::sessionBus().registerService(ZKCommandHandler::fileManagerService()));
    EXPECT_FALSE(ZKCommandHandler::canRevealInFileManager());
    QDBusConnection::sessionBus().unregisterService(ZKCommandHandler::fileManagerService());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !nameOwned(bus); }, 5000));

    const QString record = t.abs("record.txt");
    QProcess standIn;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kRecordVariable), record);
    env.insert(QString::fromLatin1(kBusVariable), bus.address());
    standIn.setProcessEnvironment(env);
    standIn.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=-*")});
    ASSERT_TRUE(standIn.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return nameOwned(bus); }, 15000));

    EXPECT_TRUE(ZKCommandHandler::canRevealInFileManager());
    EXPECT_TRUE(ZKCommandHandler::revealInFinder(items));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(record) && t.read("record.txt").endsWith('\n'); }, 15000));
    // The items themselves, as GLib writes their URIs, and no startup id.
    const QString expected = QStringLiteral("file://%1/docs/a%20b.txt file://%1/docs/100%25%23%3F.txt file://%1/docs/sub|\n").arg(t.path());
    EXPECT_EQ(QString::fromUtf8(t.read("record.txt")), expected);

    standIn.kill();
    standIn.waitForFinished();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !nameOwned(bus); }, 15000));
    EXPECT_FALSE(ZKCommandHandler::canRevealInFileManager());
}

#include "RevealInFileManagerTest.moc"
