// The desktop's interfaces over a bus of the test's own: FileManager1 called by gdbus from another
// process, the scripting interface introspected and called over real files (the front window's
// toolbar edited too), the caller's uid checked, the launcher actions of the shipped desktop
// file, and the test interface of the end-to-end suite.

#include "OmbrixAppController.h"
#include "OmbrixBusAccess.h"
#include "OmbrixDBusService.h"
#include "OmbrixFileManager1.h"
#include "OmbrixScripting.h"
#include "OmbrixTestInterface.h"
#include "ZKMenuExtensions.h"
#include "ZKMenuItem.h"
#include "PrivateBus.h"
#include "TestDir.h"
#include "Unprivileged.h"
#include "UnseenToolbarItems.h"
#include "ZKBrowserToolbarController.h"
#include "ZKFileBrowserDocument.h"
#include "ZKToolbarItemIdentifiers.h"
#include "ZKRevealParameters.h"
#include "ZKRevealer.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFrame>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// No connection is registered under this name, so Qt hands back one that is not connected. The
// controller gets it as its second bus and stays off the machine's own.
QDBusConnection noBus()
{
    return QDBusConnection(QStringLiteral("no-bus"));
}

// Records what would be revealed.
class RecordingRevealer : public ZKRevealer {
public:
    // One request that reached the revealer. Kind is "open", "reveal" or "select" after the method
    // that was called, and the paths keep the order in which they came, which the tests compare.
    struct Call {
        QString kind;
        QStringList paths;
        int behavior;
        bool selectFolders;
    };
    QList<Call> calls;

protected:
    // Null parameters and a missing key both count as false, as an invalid QVariant converts to
    // false.
    static bool selectsFolders(const ZKRevealParametersPtr &params)
    {
        return params && params->other.value(QStringLiteral("selectFolders")).toBool();
    }
    static QStringList paths(const ZKFileDescList &descs)
    {
        QStringList out;
        for (const ZKFileDescPtr &d : descs)
            out << d->path();
        return out;
    }
    // Answers true as if the items had been opened, while nothing is started. No test expects an
    // "open" call, so one that arrives shows up as a mismatch in the recorded list.
    bool doOpenItems(const ZKFileDescList &descs, const ZKRevealParametersPtr &params, QWidget *, ZKRevealBehavior behavior) override
    {
        calls.append({QStringLiteral("open"), paths(descs), behavior, selectsFolders(params)});
        return true;
    }
    void doRevealItem(const ZKFileDescPtr &item, const ZKRevealParametersPtr &params, QWidget *, ZKRevealBehavior behavior) override
    {
        calls.append({QStringLiteral("reveal"), {item->path()}, behavior, selectsFolders(params)});
    }
    void doRevealParentAndSelectItems(const ZKFileDescList &items, const ZKRevealParametersPtr &params, QWidget *,
                                      ZKRevealBehavior behavior) override
    {
        calls.append({QStringLiteral("select"), paths(items), behavior, selectsFolders(params)});
    }
    // Leaves no record: a request that came this way would be missing from calls.
    void doShowParentAndSelectItem(const ZKFileDescPtr &, quint16, QWidget *, bool) override {}
};

// An Ombrix serving the private bus, with a recording revealer.
struct Instance {
    // The recording revealer is put in place before launch(), so no request from the bus can meet
    // the real one. Hooks and saver are set before launch() as well; they do nothing and report no
    // visible window, so windows exist only where a test makes them or a command does.
    explicit Instance(const PrivateBus &bus) : revealer(std::make_shared<RecordingRevealer>())
    {
        ZKRevealer::setSharedInstance(revealer);
        controller.setBuses(bus.connection(), noBus());
        OmbrixAppController::Hooks hooks;
        hooks.openNewBrowserWindow = [] {};
        hooks.hasVisibleDocumentWindow = [] { return false; };
        controller.setHooks(hooks);
        controller.setWillTerminateSaver([] {});
        controller.launch();
    }
    // The shared revealer is taken back before the members go, since a destructor's body runs
    // first. The controller, declared last, is then destroyed before the revealer pointer. Without
    // the reset the next test would find this one's revealer.
    ~Instance() { ZKRevealer::setSharedInstance(nullptr); }
    std::shared_ptr<RecordingRevealer> revealer;
    OmbrixAppController controller;
};

struct ToolRun {
    // Stays -1 for a tool that crashed or was killed after the time limit, so it can't be taken
    // for an exit code of the tool's own.
    int exitCode = -1;
    QString output;
};

// Runs a bus tool on the private bus while this process's event loop serves it.
ToolRun runTool(const PrivateBus &bus, const QString &program, const QStringList &arguments)
{
    // The service the tool calls lives in this same process. Blocking in waitForFinished() for the
    // whole run would keep it from answering, and the tool would wait for a reply that can't come;
    // qWaitFor() keeps the event loop turning.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both --session of gdbus and --user of busctl are to find the private bus; the variable is
    // changed for the child alone, not for this process.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    p.setProcessEnvironment(env);
    // gdbus writes D-Bus errors to stderr; merged, they can be searched in output like the normal
    // answer.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    ToolRun r;
    if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 30000)) {
        // After 30 seconds the tool is ended by force, and waitForFinished() collects it so that p
        // is not destroyed with a running child. The exit status is then no normal one, which
        // gives -1 below.
        p.kill();
        p.waitForFinished();
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.output = QString::fromLocal8Bit(p.readAll());
    return r;
}

// Writes the strings as a GVariant text array, the form in which gdbus takes an argument. The
// names a and it's become ['a', 'it\'s'], and an empty list becomes []. The loop copies each
// string because replace() changes it in place.
QString gvariantStrings(const QStringList &items)
{
    QStringList quoted;
    for (QString s : items)
        quoted << QLatin1Char('\'') + s.replace(QLatin1Char('\''), QStringLiteral("\\'")) + QLatin1Char('\'');
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// A call of the scripting interface from another connection, waited for with the event loop running.
QDBusMessage script(const QDBusConnection &client, const QString &method, const QVariantList &arguments,
                    const QString &path = kOmbrixObjectPath, const QString &interface = kScriptingInterface)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kOmbrixBusName, path, interface, method);
    call.setArguments(arguments);
    // Client and service share this process and its event loop, so the call must be asynchronous:
    // a blocking one would hold up the very code that has to answer it.
    QDBusPendingCall pending = client.asyncCall(call, 30000);
    (void)QTest::qWaitFor([&] { return pending.isFinished(); }, 30000);
    // An error reply comes back as a message too, so callers have to look at type() or errorName()
    // before they trust the arguments.
    return pending.reply();
}

// Wraps a value so that it travels as the D-Bus type v. A bare QString would be sent as s and
// would not fit a method that takes a variant. Lists are wrapped whole: v(QStringList{a}) is one
// variant that holds an array of strings.
QVariant v(const QVariant &value)
{
    return QVariant::fromValue(QDBusVariant(value));
}

} // namespace

// Each case goes the whole way from a gdbus process over the private bus to the revealer, and is
// judged by what the revealer recorded and by how gdbus ended.
TEST(FileManager1, ShowsWhatOtherProgramsAskForAndOpensNothing)
{
    TestDir d;
    PrivateBus bus(d.abs(QStringLiteral("bus")));
    ASSERT_TRUE(bus.isRunning());
    Instance instance(bus);
    // Without the name on the bus the gdbus calls would have no one to reach, so the test stops
    // here.
    ASSERT_TRUE(instance.controller.ownsBusName());
    EXPECT_TRUE(bus.connection().interface()->isServiceRegistered(kFileManager1BusName).value());

    const QString a = d.file(QStringLiteral("dir/a.txt")), blank = d.file(QStringLiteral("dir/with blank.txt"));
    // c.sh is made executable below and would create a file called ran if something started it. It
    // stands in a folder of its own, which gives the ShowFolders case two items with different
    // parents.
    const QString sub = d.dir(QStringLiteral("dir/sub")), c = d.file(QStringLiteral("other/c.sh"), "#!/bin/sh\ntouch ran\n");
    const QString dir = d.abs(QStringLiteral("dir"));
    ::chmod(c.toLocal8Bit().constData(), 0755);
    // Fully encoded, "with blank.txt" turns into "with%20blank.txt". Some cases pass plain paths
    // beside such URLs, as both forms are accepted.
    const auto url = [](const QString &p) { return QUrl::fromLocalFile(p).toString(QUrl::FullyEncoded); };

    // The expected calls show how items are grouped. Items that share a parent give one "select"
    // with all the paths, even when URLs and plain paths are mixed; sub and c.sh have different
    // parents and give one "reveal" apiece. Only ShowItems asks for folders to be selected in
    // their parent, hence the last flag. In the case with four unusable entries nothing is left
    // over, and the call fails instead of doing nothing in silence.
    const struct {
        const char *name;
        QString method;
        QStringList uris;
        QList<RecordingRevealer::Call> calls;
        QString error;   // part of the error text, empty for success
    } cases[] = {
        {"items of one folder are shown together, a folder selected in its parent", QStringLiteral("ShowItems"),
         {url(a), blank, url(sub)}, {{QStringLiteral("select"), {a, blank, sub}, ZKRevealBehaviorAnyWindow, true}}, {}},
        {"a percent-encoded URL names the unescaped path", QStringLiteral("ShowItems"),
         {url(blank)}, {{QStringLiteral("select"), {blank}, ZKRevealBehaviorAnyWindow, true}}, {}},
        {"folders are shown themselves, then the next in any window", QStringLiteral("ShowFolders"),
         {url(sub), c}, {{QStringLiteral("reveal"), {sub}, ZKRevealBehaviorAnyWindow, false},
                         {QStringLiteral("reveal"), {c}, ZKRevealBehaviorAnyWindow, false}}, {}},
        {"two items of one folder are one reveal", QStringLiteral("ShowFolders"),
         {a, blank}, {{QStringLiteral("select"), {a, blank}, ZKRevealBehaviorAnyWindow, false}}, {}},
        {"relative paths, other schemes and missing items are left out", QStringLiteral("ShowItems"),
         {QStringLiteral("dir/a.txt"), QStringLiteral("http://example.org/a"), url(dir + QStringLiteral("/missing")),
          QStringLiteral("file://otherhost") + a},
         {}, QStringLiteral("Error: Pasteboard does not have data.")},
        {"Get Info is not there yet", QStringLiteral("ShowItemProperties"), {url(a)}, {},
         QStringLiteral("NotAvailable")},
    };
    for (const auto &t : cases) {
        SCOPED_TRACE(t.name);
        // Instance and revealer serve all the cases, so what the case before recorded has to go
        // first.
        instance.revealer->calls.clear();
        // The last argument is the startup id, which both the item and the folder methods take
        // after the list of URIs; it is left empty.
        const ToolRun r = runTool(bus, QStringLiteral("gdbus"),
                                  {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"), kFileManager1BusName,
                                   QStringLiteral("--object-path"), kFileManager1ObjectPath, QStringLiteral("--method"),
                                   QStringLiteral("org.freedesktop.FileManager1.") + t.method, gvariantStrings(t.uris), QString()});
        if (t.error.isEmpty()) {
            EXPECT_EQ(r.exitCode, 0) << qPrintable(r.output);
        } else {
            // gdbus ends with a code other than 0 when the reply is a D-Bus error, and prints the
            // error's name and text.
            EXPECT_NE(r.exitCode, 0);
            EXPECT_TRUE(r.output.contains(t.error)) << qPrintable(r.output);
        }
        // Must stop the test on a difference, because the loop below reads the recorded calls by
        // the indexes of the expected ones.
        ASSERT_EQ(instance.revealer->calls.size(), t.calls.size());
        for (qsizetype i = 0; i < t.calls.size(); ++i) {
            EXPECT_EQ(instance.revealer->calls[i].kind, t.calls[i].kind);
            EXPECT_EQ(instance.revealer->calls[i].paths, t.calls[i].paths);
            EXPECT_EQ(instance.revealer->calls[i].behavior, t.calls[i].behavior);
            EXPECT_EQ(instance.revealer->calls[i].selectFolders, t.calls[i].selectFolders);
        }
    }
    // Asks after the file c.sh was written to leave behind, once all the cases are through.
    EXPECT_FALSE(QFileInfo::exists(d.abs(QStringLiteral("other/ran"))));   // nothing was run
}

TEST(Scripting, IntrospectionShowsBothInterfacesOnTheApplicationsName)
{
    TestDir d;
    PrivateBus bus(d.abs(QStringLiteral("bus")));
    ASSERT_TRUE(bus.isRunning());
    Instance instance(bus);
    const ToolRun r = runTool(bus, QStringLiteral("gdbus"),
                              {QStringLiteral("introspect"), QStringLiteral("--session"), QStringLiteral("--dest"), kOmbrixBusName,
                               QStringLiteral("--object-path"), kOmbrixObjectPath});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.output);
    // The texts follow the way gdbus prints an interface, two blanks between "in" and the type
    // included. They pin the argument types as well as the names: "Reveal(in  v" fails if the
    // method stops taking a variant, and "readonly as Disks" fails if the property becomes
    // writable.
    for (const char *expected : {"interface org.freedesktop.Application", "interface org.ombrix.Ombrix.Scripting1",
                                 "Reveal(in  v", "Select(in  v", "Exists(in  v", "Open(in  v", "Move(in  v", "Copy(in  v",
                                 "AddCustomToolbarItem(", "ItemProperties(in  s", "ElementNamed(", "ElementAt(", "DiskNamed(",
                                 "ShowInfoWindow(", "readonly as Selection", "readonly ao BrowserWindows", "readonly as Disks"})
        EXPECT_TRUE(r.output.contains(QLatin1String(expected))) << expected;
    const ToolRun fm = runTool(bus, QStringLiteral("busctl"),
                               {QStringLiteral("--user"), QStringLiteral("introspect"), kFileManager1BusName, kFileManager1ObjectPath});
    // The result of busctl counts only if it could reach the bus. Otherwise this check is passed
    // over and the gdbus one above stands alone.
    if (fm.exitCode == 0)   // busctl reaches a private bus only through its environment on newer systemd
        EXPECT_TRUE(fm.output.contains(QLatin1String(".ShowItems"))) << qPrintable(fm.output);
}

// Goes from reading to changing: Exists, then calls that must be refused, then copy, move,
// permissions and delete on the same two files. The order matters, since b is moved away and a is
// trashed at the end.
TEST(Scripting, CommandsActOnRealFilesAndRefuseBadInput)
{
    TestDir d;
    PrivateBus bus(d.abs(QStringLiteral("bus")));
    ASSERT_TRUE(bus.isRunning());
    Instance instance(bus);
    const QDBusConnection client = bus.newConnection(QStringLiteral("client"));
    const QString a = d.file(QStringLiteral("src/a.txt"), "a"), b = d.file(QStringLiteral("src/b b.txt"), "b");
    const QString dst = d.dir(QStringLiteral("dst"));
    // Empty for a normal reply, so that success can be compared in the same way as the name of an
    // expected error.
    const auto errorName = [](const QDBusMessage &m) { return m.type() == QDBusMessage::ErrorMessage ? m.errorName() : QString(); };

    // Exists answers false for anything that names nothing, never an error.
    const struct {
        const char *name;
        // The number 7 is here on purpose: the argument is a variant, so the bus lets values
        // through that are no path, and the method has to sort them out itself.
        QVariant path;
        bool exists;
    } existing[] = {
        {"a POSIX path", a, true},
        {"a file URL with an escaped blank", QUrl::fromLocalFile(b).toString(QUrl::FullyEncoded), true},
        {"a missing item", d.abs(QStringLiteral("src/none")), false},
        {"a relative path", QStringLiteral("src/a.txt"), false},
        {"a number", 7, false},
        {"the computer level", QStringLiteral("computer"), false},
    };
    for (const auto &t : existing) {
        SCOPED_TRACE(t.name);
        const QDBusMessage reply = script(client, QStringLiteral("Exists"), {v(t.path)});
        // Checked apart from the value, because an error reply would turn into false as well and
        // hide itself among the cases that expect false.
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
        EXPECT_EQ(reply.arguments().value(0).toBool(), t.exists);
    }

    // Bad input is an error, not a silent success.
    const struct {
        const char *name;
        QString method;
        QVariantList arguments;
        QString error;
    } refused[] = {
        {"copy of a single string", QStringLiteral("Copy"), {v(a), dst, false}, kScriptingErrorInvalidArgument},
        {"move to a folder that does not exist", QStringLiteral("Move"), {v(QStringList{a}), d.abs(QStringLiteral("nowhere")), false},
         kScriptingErrorNotFound},
        {"reveal of a missing item", QStringLiteral("Reveal"), {v(d.abs(QStringLiteral("none")))}, kScriptingErrorNotFound},
        {"reveal of a number", QStringLiteral("Reveal"), {v(3)}, kScriptingErrorInvalidArgument},
        {"delete of the computer level", QStringLiteral("Delete"), {v(QStringLiteral("computer"))}, kScriptingErrorInvalidArgument},
        {"delete of a volume", QStringLiteral("Delete"), {v(QStringLiteral("/"))}, kScriptingErrorInvalidArgument},
        {"eject of a folder", QStringLiteral("Eject"), {v(dst)}, kScriptingErrorInvalidArgument},
        {"a colon path on no volume", QStringLiteral("Reveal"), {v(QStringLiteral("No Such Volume:x"))}, kScriptingErrorInvalidArgument},
        {"Get Info", QStringLiteral("Info"), {v(a)}, kScriptingErrorNotAvailable},
        {"an unknown element", QStringLiteral("Elements"), {d.abs(QStringLiteral("src")), QStringLiteral("things")},
         kScriptingErrorInvalidArgument},
        {"a permission text of another form", QStringLiteral("SetItemProperty"),
         {a, QStringLiteral("ownerPermissions"), v(QStringLiteral("readwrite"))}, kScriptingErrorInvalidArgument},
        {"a type code", QStringLiteral("SetItemProperty"), {a, QStringLiteral("type"), v(QStringLiteral("TEXT"))},
         kScriptingErrorNotSupported},
    };
    // The cases hold the kinds of refusal apart. A value of the wrong form or kind is an invalid
    // argument, such as a single string where Copy wants a list. A well-formed path with nothing
    // there is not found, and a known request that can't be served has an error name of its own.
    for (const auto &t : refused) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(errorName(script(client, t.method, t.arguments)), t.error);
    }
    // Several of the refused calls were Reveal; none of them may have got as far as the revealer.
    EXPECT_TRUE(instance.revealer->calls.isEmpty());
    // This method reports failure by its answer and not by an error. No browser window is open in
    // this test, so there is no toolbar to take the item and the answer is -1.
    for (const char *method : {"AddCustomToolbarItem"}) {
        const QDBusMessage reply = script(client, QString::fromLatin1(method), {v(a), 0});
        EXPECT_EQ(reply.arguments().value(0).toInt(), -1);
    }

    // Copy and move through the copy manager, checked on disk.
    EXPECT_EQ(errorName(script(client, QStringLiteral("Copy"), {v(QStringList{a}), dst, true})), QString());
    // A list may hold something that is no path: the 5 does not make the call fail, and b is still
    // moved. The destination is given as a file URL here and as a plain path in the Copy above.
    EXPECT_EQ(errorName(script(client, QStringLiteral("Move"), {v(QVariantList{b, 5}), QUrl::fromLocalFile(dst).toString(), false})),
              QString());
    // A reply without an error does not promise that the files are in place yet, so the disk is
    // watched for up to 30 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(dst + QStringLiteral("/a.txt")) && QFileInfo::exists(dst + QStringLiteral("/b b.txt")); }, 30000));
    EXPECT_TRUE(QFileInfo::exists(a));
    // Waited for on its own, because the file can be at its new place before the old one is gone.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(b); }, 30000));

    // Permissions by their texts.
    ::chmod(a.toLocal8Bit().constData(), 0644);
    EXPECT_EQ(errorName(script(client, QStringLiteral("SetItemProperty"), {a, QStringLiteral("groupPermissions"), v(QStringLiteral("read write"))})),
              QString());
    EXPECT_EQ(errorName(script(client, QStringLiteral("SetItemProperty"), {a, QStringLiteral("ownerPermissions"), v(QStringLiteral("read only"))})),
              QString());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(a).constData(), &st), 0);
    // From 0644 the group's "read write" gives 0664, then the owner's "read only" gives 0464. The
    // digit for others was not named in either call and must still be 4.
    EXPECT_EQ(st.st_mode & 0777, 0464u);
    const QDBusMessage props = script(client, QStringLiteral("ItemProperties"), {a});
    ASSERT_EQ(props.type(), QDBusMessage::ReplyMessage) << qPrintable(props.errorMessage());
    // A map with variant values arrives still packed in a QDBusArgument; qdbus_cast unpacks it.
    const QVariantMap p = qdbus_cast<QVariantMap>(props.arguments().value(0));
    EXPECT_EQ(p.value(QStringLiteral("name")).toString(), QStringLiteral("a.txt"));
    EXPECT_EQ(p.value(QStringLiteral("POSIXPath")).toString(), a);
    EXPECT_EQ(p.value(QStringLiteral("ownerPermissions")).toString(), QStringLiteral("read only"));
    EXPECT_EQ(p.value(QStringLiteral("groupPermissions")).toString(), QStringLiteral("read write"));
    EXPECT_EQ(p.value(QStringLiteral("otherPermissions")).toString(), QStringLiteral("read only"));
    // The file's content is the single letter "a", so one byte.
    EXPECT_EQ(p.value(QStringLiteral("logicalSize")).toULongLong(), 1u);
    EXPECT_EQ(p.value(QStringLiteral("type")).toString(), QString());
    EXPECT_EQ(p.value(QStringLiteral("container")).toString(), d.abs(QStringLiteral("src")));

    // Delete moves to the trash, which the freedesktop tools see.
    EXPECT_EQ(errorName(script(client, QStringLiteral("Delete"), {v(a)})), QString());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(a); }, 30000));
    // An independent program reads the trash and prints the original path. It finds the item only
    // if the record beside the trashed file is written as the freedesktop trash format wants it.
    const ToolRun listed = runTool(bus, QStringLiteral("trash-list"), {});
    EXPECT_TRUE(listed.output.contains(a)) << qPrintable(listed.output);
}

TEST(Scripting, ElementsFollowTheFoldersOwnOrderAndAnswerNonUtf8NamesAsURLs)
{
    TestDir d;
    PrivateBus bus(d.abs(QStringLiteral("bus")));
    ASSERT_TRUE(bus.isRunning());
    Instance instance(bus);
    const QDBusConnection client = bus.newConnection(QStringLiteral("client"));
    const QString folder = d.dir(QStringLiteral("f"));
    d.file(QStringLiteral("f/one.txt"));
    d.file(QStringLiteral("f/.hidden"));
    d.dir(QStringLiteral("f/sub"));
    // The byte 0xff can't occur in valid UTF-8, and a QString can't carry it faithfully, so the
    // name is put together as bytes and the file is made with open(). The hex escape ends at the
    // dot, which is no hex digit.
    const QByteArray raw = QFile::encodeName(folder) + "/bad\xff.txt";
    // One check for both calls: if open() fails it gives -1, and close(-1) fails too.
    ASSERT_EQ(::close(::open(raw.constData(), O_CREAT | O_WRONLY, 0644)), 0);

    const QDBusMessage all = script(client, QStringLiteral("Elements"), {folder, QStringLiteral("items")});
    ASSERT_EQ(all.type(), QDBusMessage::ReplyMessage) << qPrintable(all.errorMessage());
    const QStringList items = all.arguments().value(0).toStringList();
    // one.txt, .hidden, sub and the file with the raw byte: hidden items are part of the listing.
    EXPECT_EQ(items.size(), 4);
    EXPECT_TRUE(items.contains(folder + QStringLiteral("/.hidden")));
    // The raw byte is written by hand as %FF after the folder's URL, since going through a QString
    // would lose it. An answer as a path could not name this file; the URL can.
    const QString badURL = QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded) + QStringLiteral("/bad%FF.txt");
    EXPECT_TRUE(items.contains(badURL)) << qPrintable(items.join(QLatin1Char(' ')));
    const QStringList folders = script(client, QStringLiteral("Elements"), {folder, QStringLiteral("folders")}).arguments().value(0).toStringList();
    EXPECT_EQ(folders, QStringList{folder + QStringLiteral("/sub")});
    // The folder holds no container other than sub, so both kinds give the same list.
    EXPECT_EQ(script(client, QStringLiteral("Elements"), {folder, QStringLiteral("containers")}).arguments().value(0).toStringList(), folders);

    // Index lookups follow the listing; name lookups look at one item.
    for (int i = 0; i < items.size(); ++i)
        EXPECT_EQ(script(client, QStringLiteral("ElementAt"), {folder, QStringLiteral("items"), qlonglong(i)}).arguments().value(0).toString(), items[i]);
    const struct {
        const char *name;
        QString method;
        QVariantList arguments;
        // Left empty where an error is expected; it is compared for the successful lookups alone.
        QString answer;
        QString error;
    } lookups[] = {
        {"an index equal to the count", QStringLiteral("ElementAt"), {folder, QStringLiteral("items"), qlonglong(4)}, {}, kScriptingErrorNotFound},
        {"a file by name", QStringLiteral("ElementNamed"), {folder, QStringLiteral("files"), QStringLiteral("one.txt")},
         folder + QStringLiteral("/one.txt"), {}},
        {"a folder is no file", QStringLiteral("ElementNamed"), {folder, QStringLiteral("files"), QStringLiteral("sub")}, {},
         kScriptingErrorNotFound},
        {"a name with a slash", QStringLiteral("ElementNamed"), {folder, QStringLiteral("items"), QStringLiteral("sub/../one.txt")}, {},
         kScriptingErrorNotFound},
        {"a folder that does not exist", QStringLiteral("Elements"), {folder + QStringLiteral("/none"), QStringLiteral("items")}, {},
         kScriptingErrorNotFound},
    };
    // The listing has 4 items, so 3 is the last valid index and 4 is not found. "sub/../one.txt"
    // would lead to a file that does exist, yet it is refused: a name has to be that of an item
    // directly in the folder. The kind counts too, as sub is there but is not among the files.
    for (const auto &t : lookups) {
        SCOPED_TRACE(t.name);
        const QDBusMessage reply = script(client, t.method, t.arguments);
        EXPECT_EQ(reply.type() == QDBusMessage::ErrorMessage ? reply.errorName() : QString(), t.error);
        if (t.error.isEmpty())
            EXPECT_EQ(reply.arguments().value(0).toString(), t.answer);
    }
}

// Positions and answers are checked call by call, then the whole arrangement is compared with a
// list kept by hand. The second window makes sure that an edit through the front one reaches both.
TEST(Scripting, CustomToolbarItemsOfTheFrontWindow)
{
    TestDir d;
    PrivateBus bus(d.abs(QStringLiteral("bus")));
    ASSERT_TRUE(bus.isRunning());
    Instance instance(bus);
    const QDBusConnection client = bus.newConnection(QStringLiteral("client"));
    const QString folder = d.dir(QStringLiteral("Folder")), file = d.file(QStringLiteral("file.txt"));
    const auto answer = [&](const QString &method, const QVariantList &arguments) {
        const QDBusMessage reply = script(client, method, arguments);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << method.toStdString();
        // A reply without an argument gives -2, so it can't pass for the -1 with which the methods
        // report that nothing was done.
        return reply.arguments().value(0, -2).toInt();
    };
    // No browser window: nothing to put it in.
    EXPECT_EQ(answer(QStringLiteral("AddCustomToolbarItem"), {v(folder), 0}), -1);

    QPointer<ZKFileBrowserDocument> doc = ZKFileBrowserDocument::makeDocumentAndShow(true);
    ASSERT_TRUE(doc);
    ZKToolbar *bar = doc->toolbarController()->toolbar();
    // Another window shares the arrangement; both are wide enough for every item.
    QPointer<ZKFileBrowserDocument> other = ZKFileBrowserDocument::makeDocumentAndShow(true);
    ASSERT_TRUE(other);
    // A toolbar that is too narrow would push items out of sight, and the check for unseen items
    // would then fail for a reason that has nothing to do with the edits.
    for (ZKFileBrowserDocument *document : {doc.data(), other.data()})
        document->browserWindow()->resize(2400, 600);
    // Asks both windows, and the text handed in says after which step an item was missing.
    const auto everyItemShown = [&](const char *after) {
        for (ZKFileBrowserDocument *document : {doc.data(), other.data()})
            EXPECT_EQ(unseenToolbarItems(document->toolbarController()->toolbar()), "") << after;
    };
    everyItemShown("at the start");
    // The arrangement before the edits. Expected positions are worked out from it, so the test
    // does not depend on which standard items there are.
    const QStringList start = bar->itemIdentifiers();
    const int count = int(start.size());

    struct Add { QVariant path; int position; int expected; const char *what; };
    const Add adds[] = {
        {folder, 0, 0, "a folder at the front"},
        {file, 99, count + 1, "past the end: at the end"},
        {folder, 2, 2, "the same path again moves it"},
        {QStringLiteral("Folder"), 0, -1, "a relative path"},
        {d.abs(QStringLiteral("none")), 0, -1, "a missing item"},
        {7, 0, -1, "a number"},
        {QStringLiteral("computer"), 0, -1, "the computer level"},
        {folder, -1, -1, "a negative position"},
    };
    // Let start have n items. The folder goes to 0, which makes n + 1; position 99 lies past the
    // end, so the file lands at index n + 1. Adding the folder again at 2 takes it out of 0 first
    // and then counts: two standard items, the folder, the remaining ones, the file. The other
    // cases answer -1 and must change nothing.
    for (const Add &a : adds)
        EXPECT_EQ(answer(QStringLiteral("AddCustomToolbarItem"), {v(a.path), a.position}), a.expected) << a.what;
    // Builds the same arrangement directly: the folder at 2, the file last, and no second entry
    // for the folder.
    QStringList expected = start;
    expected.insert(2, folder);
    expected.append(file);
    EXPECT_EQ(bar->itemIdentifiers(), expected);
    everyItemShown("items added");

    // Remains -1 if the toolbar has no such item, which the assertion below catches before the
    // index is used.
    int back = -1;
    bar->itemWithIdentifier(ZKBackToolbarItemIdentifier, &back);
    ASSERT_GE(back, 0);
    // The index may be taken from expected because the toolbar was just found equal to it.
    const QString fileLabel = bar->labelOfItemAtIndex(int(expected.indexOf(file)));
    // An empty label is a case of its own below that must answer -1, so the file's label must not
    // be empty.
    ASSERT_FALSE(fileLabel.isEmpty());
    struct Remove { QString label; int expected; const char *what; };
    const Remove removes[] = {
        {bar->labelOfItemAtIndex(back), -1, "a standard item stays"},
        {QStringLiteral("No Such Item"), -1, "no such label"},
        {QString(), -1, "no label"},
        {fileLabel, int(expected.indexOf(file)), "the file's item goes"},
    };
    // The answer is the index the item had before it went. A standard item can't be removed this
    // way although its label is found, so scripts can undo custom items alone.
    for (const Remove &r : removes)
        EXPECT_EQ(answer(QStringLiteral("RemoveCustomToolbarItem"), {r.label}), r.expected) << r.what;
    expected.removeAll(file);
    EXPECT_EQ(bar->itemIdentifiers(), expected);
    everyItemShown("an item removed");

    bar->setItemIdentifiers({});
    for (ZKFileBrowserDocument *document : {other.data(), doc.data()}) {
        document->setTerminating(true);
        document->close();
    }
    // Deletions put off with deleteLater() are carried out now, while the instance and its bus are
    // still there, and not at some point in a later test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(Scripting, EveryMethodRefusesCallersOfAnotherUser)
{
    TestDir d;
    PrivateBus bus(d.abs(QStringLiteral("bus")));
    ASSERT_TRUE(bus.isRunning());
    Instance instance(bus);
    const QDBusConnection client = bus.newConnection(QStringLiteral("client"));
    const QString a = d.file(QStringLiteral("a.txt"));
    // The client belongs to this very process, so its real uid would be accepted. The replaced
    // lookup reports our uid plus 4242 instead, which makes our own calls look like those of
    // another user.
    OmbrixBusAccess::setUidLookupForTesting([](const QDBusConnection &, const QString &) { return std::optional<uint>(::getuid() + 4242); });
    const struct {
        QString interface, method;
        QVariantList arguments;
    } calls[] = {
        {kScriptingInterface, QStringLiteral("Exists"), {v(a)}},
        {kScriptingInterface, QStringLiteral("Delete"), {v(a)}},
        {kScriptingInterface, QStringLiteral("ItemProperties"), {a}},
        {kScriptingInterface, QStringLiteral("EmptyTrash"), {}},
        {kScriptingInterface, QStringLiteral("AddCustomToolbarItem"), {v(a), 0}},
        {QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"), {QStringList{a}, QString()}},
    };
    // One table covers both services, so bus name and object path are chosen by the interface;
    // FileManager1 has its own of each.
    for (const auto &t : calls) {
        SCOPED_TRACE(qPrintable(t.method));
        const QString path = t.interface == kScriptingInterface ? kOmbrixObjectPath : kFileManager1ObjectPath;
        QDBusMessage call = QDBusMessage::createMethodCall(t.interface == kScriptingInterface ? kOmbrixBusName : kFileManager1BusName,
                                                           path, t.interface, t.method);
        call.setArguments(t.arguments);
        QDBusPendingCall pending = client.asyncCall(call, 30000);
        (void)QTest::qWaitFor([&] { return pending.isFinished(); }, 30000);
        // The same error for reading and for changing methods: the caller is checked whatever the
        // method would do.
        EXPECT_EQ(pending.reply().errorName(), QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"));
    }
    // The lookup is shared by the whole process. Left in place, it would have the calls of later
    // tests refused.
    OmbrixBusAccess::setUidLookupForTesting({});
    // The refused Delete must not have touched the file, and the refused ShowItems must not have
    // reached the revealer.
    EXPECT_TRUE(QFileInfo::exists(a));
    EXPECT_TRUE(instance.revealer->calls.isEmpty());
}

// Properties are read for our own user under their names and values, and refused, as the methods
// are, to a caller of another user (gdbus run as uid 65534 on the same bus): the application's
// object and a window's.
TEST(Scripting, PropertyReadsRefuseCallersOfAnotherUser)
{
    TestDir d;
    // The bus itself has to admit other users here. Otherwise the foreign gdbus would be turned
    // away at the door, and the service's own check would not be tested.
    PrivateBus bus(d.abs(QStringLiteral("bus")), PrivateBus::Users::Any);
    ASSERT_TRUE(bus.isRunning());
    Instance instance(bus);
    QPointer<ZKFileBrowserDocument> doc = ZKFileBrowserDocument::makeDocumentAndShow(true);
    ASSERT_TRUE(doc);
    const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
    const auto read = [&](const QString &path, const QString &method, const QVariantList &arguments) {
        return script(bus.newConnection(QStringLiteral("client")), method, arguments, path, properties);
    };
    const QDBusMessage home = read(kOmbrixObjectPath, QStringLiteral("Get"), {kScriptingInterface, QStringLiteral("Home")});
    ASSERT_EQ(home.type(), QDBusMessage::ReplyMessage) << home.errorMessage().toStdString();
    // The reply of Get holds a variant, so the value has to be taken out of a QDBusVariant first.
    EXPECT_EQ(home.arguments().value(0).value<QDBusVariant>().variant().toString(), QDir::homePath());
    const QDBusMessage all = read(kOmbrixObjectPath, QStringLiteral("GetAll"), {kScriptingInterface});
    ASSERT_EQ(all.type(), QDBusMessage::ReplyMessage) << all.errorMessage().toStdString();
    // GetAll is read differently from Get: the map is unpacked as a whole, and its values are then
    // plain QVariants, apart from nested types such as the window paths, which need a cast of
    // their own.
    const QVariantMap values = qdbus_cast<QVariantMap>(all.arguments().value(0));
    for (const char *name : {"Selection", "StartupDisk", "Trash", "Desktop", "Home", "BrowserWindows", "InfoWindows", "Disks"})
        EXPECT_TRUE(values.contains(QLatin1String(name))) << name;
    EXPECT_EQ(values.value(QStringLiteral("Home")).toString(), QDir::homePath());
    const QList<QDBusObjectPath> windows = qdbus_cast<QList<QDBusObjectPath>>(values.value(QStringLiteral("BrowserWindows")));
    // One window was opened above, so there must be one path; it is used in the table below.
    ASSERT_EQ(windows.size(), 1);
    const QString window = windows.first().path();
    // Shows that the window's object answers its own user, so that a refusal further down can't be
    // due to a wrong path.
    const QDBusMessage view = read(window, QStringLiteral("Get"), {kScriptingWindowInterface, QStringLiteral("CurrentView")});
    ASSERT_EQ(view.type(), QDBusMessage::ReplyMessage) << view.errorMessage().toStdString();
    EXPECT_FALSE(view.arguments().value(0).value<QDBusVariant>().variant().toString().isEmpty());

    // Each call as our user answers, and as another user's gdbus is denied.
    const struct {
        const char *what;
        QString path, method;
        QVariantList arguments;
        // gdbus parses its arguments as GVariant text: strings need quotes of their own, and a
        // variant goes in angle brackets, as in <'/'>.
        QStringList gdbusArguments;   // the same, as GVariant text
        // For another user the expected error is AccessDenied in each case, even for an unknown
        // property or interface. The caller therefore has to be checked before the name is looked
        // up.
        QString error;                // for our own user
    } calls[] = {
        {"Get", kOmbrixObjectPath, QStringLiteral("Get"), {kScriptingInterface, QStringLiteral("Selection")},
         {QStringLiteral("'%1'").arg(kScriptingInterface), QStringLiteral("'Selection'")}, QString()},
        {"Get of no interface", kOmbrixObjectPath, QStringLiteral("Get"), {QString(), QStringLiteral("Home")},
         {QStringLiteral("''"), QStringLiteral("'Home'")}, QString()},
        {"GetAll", kOmbrixObjectPath, QStringLiteral("GetAll"), {kScriptingInterface}, {QStringLiteral("'%1'").arg(kScriptingInterface)},
         QString()},
        {"Get of a window", window, QStringLiteral("Get"), {kScriptingWindowInterface, QStringLiteral("Target")},
         {QStringLiteral("'%1'").arg(kScriptingWindowInterface), QStringLiteral("'Target'")}, QString()},
        {"GetAll of a window", window, QStringLiteral("GetAll"), {kScriptingWindowInterface},
         {QStringLiteral("'%1'").arg(kScriptingWindowInterface)}, QString()},
        {"Set", kOmbrixObjectPath, QStringLiteral("Set"), {kScriptingInterface, QStringLiteral("Home"), v(QStringLiteral("/"))},
         {QStringLiteral("'%1'").arg(kScriptingInterface), QStringLiteral("'Home'"), QStringLiteral("<'/'>")},
         QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly")},
        {"unknown property", kOmbrixObjectPath, QStringLiteral("Get"), {kScriptingInterface, QStringLiteral("Nothing")},
         {QStringLiteral("'%1'").arg(kScriptingInterface), QStringLiteral("'Nothing'")}, QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty")},
        {"unknown interface", window, QStringLiteral("GetAll"), {QStringLiteral("org.example.None")},
         {QStringLiteral("'org.example.None'")}, QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface")},
    };
    // The other user must be able to get through the test's folders to the socket of the bus, or
    // gdbus could not connect at all.
    ASSERT_TRUE(makeTestRootReachable());
    // False when the tests already run as an ordinary user, who can't change to another uid.
    const bool anotherUser = unprivilegedUid() != ::getuid();
    for (const auto &c : calls) {
        const QDBusMessage reply = read(c.path, c.method, c.arguments);
        // A normal reply has an empty error name, which matches the empty error of the cases that
        // must succeed.
        EXPECT_EQ(reply.errorName(), c.error) << c.what;

        QProcess other;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        other.setProcessEnvironment(env);
        other.setProcessChannelMode(QProcess::MergedChannels);
        // Runs in the child between fork and exec, so gdbus starts with the lesser user while this
        // process keeps its own. If the change fails, the child must not go on as our user: it
        // leaves with 99, and the missing AccessDenied text fails the case. _exit() is used
        // because exit() would run the parent's cleanup handlers in the child.
        other.setChildProcessModifier([] {
            if (!dropToUnprivilegedUser())
                ::_exit(99);
        });
        other.start(QStringLiteral("gdbus"), QStringList{QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                                                        kOmbrixBusName, QStringLiteral("--object-path"), c.path, QStringLiteral("--method"),
                                                        properties + QLatin1Char('.') + c.method}
                                                 + c.gdbusArguments);
        // Here too the event loop must go on, since the object being asked is served by this
        // process.
        ASSERT_TRUE(QTest::qWaitFor([&] { return other.state() == QProcess::NotRunning; }, 30000)) << c.what;
        const QString output = QString::fromLocal8Bit(other.readAll());
        if (anotherUser) {
            EXPECT_NE(other.exitCode(), 0) << c.what << ": " << output.toStdString();
            EXPECT_TRUE(output.contains(QLatin1String("org.freedesktop.DBus.Error.AccessDenied"))) << c.what << ": " << output.toStdString();
        } else {
            // Run by an ordinary user, the tests have no other user: ours is answered.
            EXPECT_EQ(other.exitCode() == 0, c.error.isEmpty()) << c.what << ": " << output.toStdString();
        }
    }
    doc->setTerminating(true);
    doc->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(LauncherActions, TheDesktopFilesActionsAreTheRegisteredOnes)
{
    const QString desktopFile = QStringLiteral(OMBRIX_SHELL_SOURCE_DIR "/org.ombrix.Ombrix.desktop");
    QProcess validate;
    // The validator does not call our service, so blocking until it ends does no harm.
    validate.start(QStringLiteral("desktop-file-validate"), {desktopFile});
    ASSERT_TRUE(validate.waitForFinished(30000));
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAll().constData();

    QFile file(desktopFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // With MultilineOption ^ and $ match at each line's ends; without it the pattern would have to
    // match the text as a whole.
    const QRegularExpression actionsLine(QStringLiteral("^Actions=(.*)$"), QRegularExpression::MultilineOption);
    // "Actions=home;trash;" would give home and trash: the part after the last semicolon is empty
    // and is skipped. Without an Actions line the list is empty and the count below fails.
    const QStringList actions = actionsLine.match(text).captured(1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    ASSERT_EQ(actions.size(), 7);

    TestDir d;
    PrivateBus bus(d.abs(QStringLiteral("bus")));
    ASSERT_TRUE(bus.isRunning());
    Instance instance(bus);
    // An action has to agree in three places: the controller's table, the group in the desktop
    // file, whose first key must be Name, and an Exec line that passes the same name to the
    // program. One that is added or renamed has to be changed in all of them.
    for (const QString &action : actions) {
        SCOPED_TRACE(qPrintable(action));
        EXPECT_TRUE(instance.controller.hasDesktopAction(action));
        EXPECT_TRUE(text.contains(QStringLiteral("[Desktop Action %1]\nName=").arg(action)));
        EXPECT_TRUE(text.contains(QStringLiteral("Exec=ombrix --action %1\n").arg(action)));
    }
    // ActivateAction runs a known name and refuses another.
    const QDBusConnection client = bus.newConnection(QStringLiteral("client"));
    // The interface's arguments are the action's name, its parameters and the platform data; the
    // last two are empty but must have the right types for the call to match.
    const QDBusMessage home = script(client, QStringLiteral("ActivateAction"), {QStringLiteral("home"), QVariantList(), QVariantMap()},
                                     kOmbrixObjectPath, kFreedesktopApplicationInterface);
    EXPECT_EQ(home.type(), QDBusMessage::ReplyMessage);
    // The home action ends in a reveal of the home folder. The count is asserted first, as the
    // next line reads the first entry.
    ASSERT_EQ(instance.revealer->calls.size(), 1);
    EXPECT_EQ(instance.revealer->calls[0].paths, QStringList{QDir::homePath()});
    const QDBusMessage unknown = script(client, QStringLiteral("ActivateAction"), {QStringLiteral("format-disk"), QVariantList(), QVariantMap()},
                                        kOmbrixObjectPath, kFreedesktopApplicationInterface);
    EXPECT_EQ(unknown.type(), QDBusMessage::ErrorMessage);
}

// The test interface of the end-to-end suite: absent unless the environment asks for it, refused
// to callers of another user, and answering what a menu shows and what its key equivalents do.
TEST(TestInterface, ServedOnlyWhenAskedAndOnlyToOurUser)
{
    TestDir d;
    PrivateBus bus(d.abs(QStringLiteral("bus")));
    ASSERT_TRUE(bus.isRunning());
    const QDBusConnection client = bus.newConnection(QStringLiteral("client"));
    {
        // The variable may be set in the environment the tests were started from, so it is removed
        // first. The block ends this instance before the next one is made, which needs the same
        // bus name.
        qunsetenv(kOmbrixTestInterfaceVariable);
        Instance instance(bus);
        EXPECT_EQ(script(client, QStringLiteral("State"), {}, kOmbrixObjectPath, kOmbrixTestInterface).type(), QDBusMessage::ErrorMessage);
    }
    qputenv(kOmbrixTestInterfaceVariable, "1");
    Instance instance(bus);
    // Needed only while the instance is made: the calls below are answered although the variable
    // is gone. Removing it at once keeps it from reaching the instances of later tests.
    qunsetenv(kOmbrixTestInterfaceVariable);
    const QDBusMessage state = script(client, QStringLiteral("State"), {}, kOmbrixObjectPath, kOmbrixTestInterface);
    ASSERT_EQ(state.type(), QDBusMessage::ReplyMessage) << qPrintable(state.errorMessage());
    // State answers with one string that holds a JSON object. If it could not be parsed the object
    // would be empty, and each of the keys would be reported missing.
    const QJsonObject object = QJsonDocument::fromJson(state.arguments().value(0).toString().toUtf8()).object();
    for (const char *key : {"menuBar", "menus", "toolbar", "windows", "focus", "browser"})
        EXPECT_TRUE(object.contains(QLatin1String(key))) << key;

    OmbrixBusAccess::setUidLookupForTesting([](const QDBusConnection &, const QString &) { return std::optional<uint>(::getuid() + 4242); });
    // A read, an action and a close, all refused by the caller's uid. Window id 1 need not exist,
    // since the refusal has to come before the window is looked for.
    for (const auto &[method, arguments] : {std::pair{QStringLiteral("State"), QVariantList{}},
                                            std::pair{QStringLiteral("Perform"), QVariantList{QStringLiteral("showAboutBox:"), 0}},
                                            std::pair{QStringLiteral("CloseWindow"), QVariantList{QVariant::fromValue(qulonglong(1))}}}) {
        SCOPED_TRACE(qPrintable(method));
        EXPECT_EQ(script(client, method, arguments, kOmbrixObjectPath, kOmbrixTestInterface).errorName(),
                  QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"));
    }
    OmbrixBusAccess::setUidLookupForTesting({});
}

TEST(TestInterface, ListsAnOpenMenuAndPerformsOnlyWhatValidates)
{
    TestDir d;
    PrivateBus bus(d.abs(QStringLiteral("bus")));
    ASSERT_TRUE(bus.isRunning());
    qputenv(kOmbrixTestInterfaceVariable, "1");
    Instance instance(bus);
    qunsetenv(kOmbrixTestInterfaceVariable);
    const QDBusConnection client = bus.newConnection(QStringLiteral("client"));

    QMenu menu(QStringLiteral("Probe"));
    QStringList performed;
    // The first function decides whether an item is enabled, the second carries it out and notes
    // its action. A refused item that was performed all the same would therefore show up in
    // performed.
    ZKMenuExtensions::install(
        &menu, [](QAction *a) { return ZKMenuItemAction(a) == QStringLiteral("allowedProbe:"); },
        [&performed](QAction *a) {
            performed << ZKMenuItemAction(a);
            return true;
        });
    // The title is the action without its colon, so "allowedProbe:" is shown as "allowedProbe" and
    // the two can be told apart in the state.
    for (const QString &action : {QStringLiteral("allowedProbe:"), QStringLiteral("refusedProbe:")})
        ZKSetMenuItemAction(menu.addAction(action.chopped(1)), action);
    // popup() returns at once, where exec() would not come back until the menu is closed and the
    // calls below could not be made.
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }));

    const QJsonObject state = QJsonDocument::fromJson(
        script(client, QStringLiteral("State"), {}, kOmbrixObjectPath, kOmbrixTestInterface).arguments().value(0).toString().toUtf8()).object();
    const QJsonArray menus = state.value(QStringLiteral("menus")).toArray();
    // Only the open menu may be listed. Counts are asserted before the entries are read by index,
    // here and for the items.
    ASSERT_EQ(menus.size(), 1);
    const QJsonArray items = menus.at(0).toObject().value(QStringLiteral("items")).toArray();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items.at(0).toObject().value(QStringLiteral("title")).toString(), QStringLiteral("allowedProbe"));
    EXPECT_TRUE(items.at(0).toObject().value(QStringLiteral("enabled")).toBool());
    // The validator refused this item, yet it is listed: a disabled item is part of what the menu
    // shows.
    EXPECT_FALSE(items.at(1).toObject().value(QStringLiteral("enabled")).toBool());
    EXPECT_EQ(items.at(1).toObject().value(QStringLiteral("action")).toString(), QStringLiteral("refusedProbe:"));
    EXPECT_EQ(items.at(0).toObject().value(QStringLiteral("rect")).toArray().size(), 4);

    const auto perform = [&](const QString &action) {
        return script(client, QStringLiteral("Perform"), {action, 0}, kOmbrixObjectPath, kOmbrixTestInterface).arguments().value(0).toBool();
    };
    // An item that does not validate and an action that no menu has give the same answer, false,
    // and not an error.
    EXPECT_FALSE(perform(QStringLiteral("refusedProbe:")));
    EXPECT_FALSE(perform(QStringLiteral("noSuchProbe:")));
    EXPECT_TRUE(perform(QStringLiteral("allowedProbe:")));
    // Exactly one entry: neither of the two failed attempts got through to the function that
    // performs.
    EXPECT_EQ(performed, QStringList{QStringLiteral("allowedProbe:")});
    menu.hide();

    // A pop-up that is no menu (a toolbar button's popover) is listed, and closed by its id.
    QFrame popover(nullptr, Qt::Popup);
    popover.resize(80, 40);
    popover.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return popover.isVisible(); }));
    const QJsonArray popups = QJsonDocument::fromJson(script(client, QStringLiteral("State"), {}, kOmbrixObjectPath, kOmbrixTestInterface)
                                                          .arguments().value(0).toString().toUtf8())
                                  .object().value(QStringLiteral("popups")).toArray();
    ASSERT_EQ(popups.size(), 1);
    EXPECT_EQ(popups.at(0).toObject().value(QStringLiteral("class")).toString(), QStringLiteral("QFrame"));
    // The id is carried as text in the JSON, because JSON numbers are read as doubles and those
    // hold whole numbers exactly only up to 2^53. It is turned back into a 64-bit number for the
    // call.
    script(client, QStringLiteral("CloseWindow"), {popups.at(0).toObject().value(QStringLiteral("id")).toString().toULongLong()},
           kOmbrixObjectPath, kOmbrixTestInterface);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !popover.isVisible(); }));
}
