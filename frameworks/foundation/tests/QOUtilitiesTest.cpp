/*
 * Checks the parsing helpers of QOUtilities against tables of fixed inputs, and the live queries
 * only for the form of their answers, since those depend on the machine. QOUser and
 * QOSystemConfigListener are driven by calling their change handlers directly, as the system
 * would, while a PostCounter counts the notifications each one posts. The listener test supplies
 * its own name and address sources, so no real configuration has to change. The shared user and
 * shared listener are single objects for the whole process, so state left in them outlives a test.
 */
#include "QOSystemConfigListener.h"
#include "QOUser.h"
#include "QOUtilities.h"
#include "TestDir.h"
#include "ZKNotificationCenter.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <arpa/inet.h>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {
// Counts the notifications of one name posted with `object`.
struct PostCounter {
    // The callback captures this, so a counter must stay where it was constructed and must not be
    // copied or moved.
    PostCounter(const QString &name, const void *object)
        : observation(ZKNotificationCenter::defaultCenter().addObserver(name, object, [this](const ZKNotification &) { ++count; }))
    {
    }
    // Declared before the observation: it is initialised before a callback can arrive and
    // destroyed after the observation.
    int count = 0;
    ZKObservation observation;
};

// The system bus is never reached from a test: it points at a socket that does not exist.
void noSystemBus()
{
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", QFile::encodeName(QStringLiteral("unix:path=") + testRoot() + QStringLiteral("/no-bus")).constData(), 1);
}
} // namespace

TEST(QOUtilities, VersionsAndTests)
{
    struct Case { const char *text; QOOperatingSystemVersion version; };
    // Only text with exactly three dotted parts parses; two or four parts give the default
    // version. Within a part the leading digits count, so "7b" is 7 and "x" is 0.
    const Case cases[] = {
        {"11.2.3", {11, 2, 3}}, {"10.15", {}}, {"1.2.3.4", {}}, {"", {}}, {"12.x.3", {12, 0, 3}}, {"10.15.7b", {10, 15, 7}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QOUtilities::operatingSystemVersionFromString(QString::fromLatin1(c.text)), c.version) << c.text;
    EXPECT_EQ(QOUtilities::stringFromOperatingSystemVersion({11, 2, 3}), QStringLiteral("11.2.3"));

    EXPECT_TRUE(QOUtilities::runningOnMojave());
    EXPECT_TRUE(QOUtilities::runningOnCatalina());
    EXPECT_TRUE(QOUtilities::runningOnBigSur());
    EXPECT_FALSE(QOUtilities::isSIPEnabled());

    const QString description = QOProcessInfo::operatingSystemVersionDescription();
    EXPECT_TRUE(description.startsWith(QStringLiteral("Linux "))) << qPrintable(description);
    // A space at the end would mean that the part after the last separator came back empty.
    EXPECT_FALSE(description.endsWith(u' '));
}

TEST(QOUtilities, OSTypes)
{
    // The first character lands in the highest byte: T, E, X, T are 0x54, 0x45, 0x58, 0x54.
    EXPECT_EQ(QOUtilities::OSTypeFromString(QStringLiteral("TEXT")), 0x54455854u);
    // Short codes are padded on the right with spaces (0x20), so "ab" becomes 61 62 20 20.
    EXPECT_EQ(QOUtilities::OSTypeFromString(QStringLiteral("ab")), QOUtilities::OSTypeFromString(QStringLiteral("ab  ")));
    EXPECT_EQ(QOUtilities::OSTypeFromString(QStringLiteral("ab")), 0x61622020u);
    // Zero is the answer for everything that cannot be a code: no text, more than four characters,
    // or a character without a Mac Roman byte.
    EXPECT_EQ(QOUtilities::OSTypeFromString(QString()), 0u);
    EXPECT_EQ(QOUtilities::OSTypeFromString(QStringLiteral("toolong")), 0u);
    EXPECT_EQ(QOUtilities::OSTypeFromString(QStringLiteral("\u65E5ab")), 0u);   // not in Mac Roman
    // Mac Roman beyond ASCII: "ƒ" is 0xC4.
    EXPECT_EQ(QOUtilities::OSTypeFromString(QStringLiteral("\u0192old")), 0xC46F6C64u);
    EXPECT_EQ(QOUtilities::stringFromOSType(0xC46F6C64u), QStringLiteral("\u0192old"));
    EXPECT_EQ(QOUtilities::stringFromOSType(0x54455854u), QStringLiteral("TEXT"));
}

TEST(QOUtilities, UserNameFromAccount)
{
    struct Case { const char *gecos; const char *login; const char *name; };
    // The name is the text before the first comma, trimmed. An "&" stands for the login name with
    // a capital first letter, so "& Smith" for john gives "John Smith". The bytes are read as
    // UTF-8: C3 BC is one ü. A nullptr marks the cases where no name is left.
    const Case cases[] = {
        {"Ada Lovelace,Room 1,555-0100,,", "ada", "Ada Lovelace"},
        {"  Ada  ", "ada", "Ada"},
        {"", "ada", nullptr},
        {",,,", "ada", nullptr},
        {"& Smith", "john", "John Smith"},
        {"J\xC3\xBCrgen M\xC3\xBCller", "jm", "J\u00FCrgen M\u00FCller"},
    };
    for (const Case &c : cases) {
        const QString name = QOUtilities::userNameFromGecos(c.gecos, c.login);
        if (c.name) {
            EXPECT_EQ(name, QString::fromUtf8(c.name)) << c.gecos;
        } else {
            // Null and not merely empty: callers can tell "no name" with isNull().
            EXPECT_TRUE(name.isNull()) << c.gecos;
        }
    }
    EXPECT_TRUE(QOUtilities::userEmail().isNull());
}

TEST(QOUtilities, FirstActiveInterface)
{
    struct Case {
        const char *label;
        QList<QONetworkInterface> interfaces;
        QString address, interface;
    };
    const QString lo = kQODefaultInterfaceName, loopback = kQODefaultIPAddress;
    // Each interface is given as name, active flag and IPv4 address. In "first active", lo and
    // eth0 are passed over as inactive, wlan0 is taken and eth1 is never reached. Without any
    // active interface the default name and address come back together.
    const Case cases[] = {
        {"none", {}, loopback, lo},
        {"only loopback", {{QStringLiteral("lo"), false, QStringLiteral("127.0.0.1")}}, loopback, lo},
        {"first active",
         {{QStringLiteral("lo"), false, QStringLiteral("127.0.0.1")}, {QStringLiteral("eth0"), false, QStringLiteral("10.0.0.9")},
          {QStringLiteral("wlan0"), true, QStringLiteral("192.168.1.5")}, {QStringLiteral("eth1"), true, QStringLiteral("10.1.1.1")}},
         QStringLiteral("192.168.1.5"), QStringLiteral("wlan0")},
        // The first active interface is taken even without an address; later ones are not looked at.
        {"active without IPv4",
         {{QStringLiteral("eth0"), true, {}}, {QStringLiteral("wlan0"), true, QStringLiteral("192.168.1.5")}},
         loopback, QStringLiteral("eth0")},
    };
    for (const Case &c : cases) {
        QString name;
        EXPECT_EQ(QOUtilities::ipAddressFromInterfaces(c.interfaces, &name), c.address) << c.label;
        EXPECT_EQ(name, c.interface) << c.label;
        // The name pointer is optional; leaving it out must not change the address.
        EXPECT_EQ(QOUtilities::ipAddressFromInterfaces(c.interfaces), c.address) << c.label;
    }
}

// What the machine answers here; the test environment has no display and no session bus.
TEST(QOUtilities, QueriesAnswerOnThisMachine)
{
    EXPECT_FALSE(QOUtilities::computerName().isEmpty());
    // The model may be empty on a machine that does not tell it, but not null. Sysfs strings end
    // in a newline and device tree strings in a NUL, and neither may remain in the result.
    const QString model = QOUtilities::computerModel();
    EXPECT_FALSE(model.isNull());
    EXPECT_EQ(model, model.trimmed());
    EXPECT_FALSE(model.contains(QChar(0)));
    QOUtilities::userName();   // may be null: accounts need no full name

    QString name;
    const QString address = QOUtilities::ipAddress(&name);
    in_addr parsed {};
    // inet_pton returns 1 only for a well-formed dotted address, so the test holds whatever
    // network the machine has.
    EXPECT_EQ(::inet_pton(AF_INET, address.toLatin1().constData(), &parsed), 1) << qPrintable(address);
    EXPECT_FALSE(name.isEmpty());

    // No X display: the idle time is unknown, and the machine is not idle.
    EXPECT_FALSE(QOUtilities::isMachineIdleForMinutes(0));
}

TEST(QOUser, SwitchingWithoutABus)
{
    // Set before the shared user is fetched, so that a bus connection opened from here on finds
    // the dead address.
    noSystemBus();
    QOUser &user = QOUser::sharedUser();
    // The spy is connected before the event loop turns, so the signal cannot be missed. Until it
    // arrives the user already counts as active.
    QSignalSpy ready(&user, &QOUser::sessionWatchReady);
    EXPECT_TRUE(user.isActive());
    // An assertion that stops the test, because the next line reads the first recorded signal and
    // there must be one.
    ASSERT_TRUE(ready.wait(10000));
    EXPECT_FALSE(ready.constFirst().constFirst().toBool());

    // Only becoming active posts this notification; switching away changes the state silently.
    PostCounter posts(QOUserDidBecomeActiveNotification, &user);
    user.userSwitched(false);
    EXPECT_FALSE(user.isActive());
    EXPECT_EQ(posts.count, 0);
    user.userSwitched(true);
    EXPECT_TRUE(user.isActive());
    EXPECT_EQ(posts.count, 1);

    // The login manager's change signal: only the session's "Active" property counts.
    const QString session = QStringLiteral("org.freedesktop.login1.Session");
    // The right property on the wrong interface is ignored, and so is another property on the
    // right interface below.
    user.sessionPropertiesChanged(QStringLiteral("org.freedesktop.login1.Seat"), {{QStringLiteral("Active"), false}}, {});
    EXPECT_TRUE(user.isActive());
    user.sessionPropertiesChanged(session, {{QStringLiteral("IdleHint"), true}}, {});
    EXPECT_TRUE(user.isActive());
    user.sessionPropertiesChanged(session, {{QStringLiteral("Active"), false}}, {});
    EXPECT_FALSE(user.isActive());
    user.sessionPropertiesChanged(session, {{QStringLiteral("Active"), true}}, {});
    EXPECT_TRUE(user.isActive());
    // One post from userSwitched(true) and one from the last "Active" change; the ignored signals
    // added none.
    EXPECT_EQ(posts.count, 2);
}

TEST(QOSystemConfigListener, PostsOnlyChanges)
{
    QString computer = QStringLiteral("alpha");
    QString interface = QStringLiteral("eth0"), address = QStringLiteral("10.0.0.1");
    // Both functions capture the variables above by reference, so assigning to a variable changes
    // what the listener sees at its next check. The variables are declared first and thus outlive
    // the listener.
    QOSystemConfigListener listener({[&] { return computer; }, [&](QString *i) {
                                         *i = interface;
                                         return address;
                                     }});
    PostCounter names(QOComputerNameChangedNotification, &listener);
    PostCounter addresses(QOIPAddressChangedNotification, &listener);
    EXPECT_EQ(listener.computerName(), QStringLiteral("alpha"));
    // The network state stays null until the first change is reported, which is why that first
    // report has nothing to equal and posts.
    EXPECT_TRUE(listener.networkState().isNull());

    listener.computerNameMayHaveChanged();
    EXPECT_EQ(names.count, 0);
    computer = QStringLiteral("beta");
    listener.computerNameMayHaveChanged();
    // The second call finds "beta" already stored, so the count stays at 1.
    listener.computerNameMayHaveChanged();
    EXPECT_EQ(names.count, 1);
    EXPECT_EQ(listener.computerName(), QStringLiteral("beta"));

    // The first network change always posts; then only a different interface or address does.
    listener.networkConfigurationChanged();
    EXPECT_EQ(addresses.count, 1);
    EXPECT_EQ(listener.networkState(), QStringLiteral("eth0:10.0.0.1"));
    listener.networkConfigurationChanged();
    EXPECT_EQ(addresses.count, 1);
    interface = QStringLiteral("wlan0");
    listener.networkConfigurationChanged();
    address = QStringLiteral("10.0.0.2");
    listener.networkConfigurationChanged();
    // One post for the first report, one for wlan0 and one for the new address; the repeated
    // report in between added nothing.
    EXPECT_EQ(addresses.count, 3);
    EXPECT_EQ(listener.networkState(), QStringLiteral("wlan0:10.0.0.2"));
}

TEST(QOSystemConfigListener, SharedListenerWatchesWithoutBlocking)
{
    QOSystemConfigListener &listener = QOSystemConfigListener::sharedListener();
    EXPECT_EQ(&listener, &QOSystemConfigListener::sharedListener());
    EXPECT_EQ(listener.computerName(), QOUtilities::computerName());
    EXPECT_TRUE(listener.networkState().isNull());
    // Nothing changed, so turning the event loop posts nothing and returns at once.
    PostCounter names(QOComputerNameChangedNotification, &listener);
    // Handles only events already pending, without waiting for new ones.
    QCoreApplication::processEvents();
    EXPECT_EQ(names.count, 0);
}
