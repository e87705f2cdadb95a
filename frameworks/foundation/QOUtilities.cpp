/*
 * Answers questions about the system from the C library, small files under /sys and the X screen
 * saver extension. Where a source is asked at run time it is asked again on each call; only the
 * loaded X functions and the system description are kept for the life of the process. userName and
 * ipAddress fetch the raw data and leave its interpretation to userNameFromGecos and
 * ipAddressFromInterfaces, which can be called with any input. A source that fails yields a
 * fallback or an empty value, not an error.
 */
#include "QOUtilities.h"

#include "ZKLog.h"

#include <QFile>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QSysInfo>
#include <arpa/inet.h>
#include <dlfcn.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {
const QString kFallbackComputerName = QStringLiteral("Computer");
constexpr int kOSTypeLength = 4;
constexpr const char *kOSTypeEncoding = "macintosh";

// The model files, in order of preference; the first with content wins.
const char *const kModelFiles[] = {"/sys/class/dmi/id/product_name", "/sys/firmware/devicetree/base/model"};

// NSString-style integer value: leading blanks, an optional sign, then digits; 0 when none.
qint64 integerValue(const QString &s)
{
    qsizetype i = 0;
    while (i < s.size() && s.at(i).isSpace())
        ++i;
    bool negative = false;
    // The index moves past either sign, but only a minus sets the flag.
    if (i < s.size() && (s.at(i) == u'-' || s.at(i) == u'+'))
        negative = s.at(i++) == u'-';
    qint64 value = 0;
    // Stops at the first character that is not a digit, so "-12abc" gives -12 and "b3" gives 0.
    for (; i < s.size() && s.at(i) >= u'0' && s.at(i) <= u'9'; ++i)
        value = value * 10 + (s.at(i).unicode() - u'0');
    return negative ? -value : value;
}

QString readSmallFile(const char *path)
{
    QFile f(QString::fromLatin1(path));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray data = f.read(4096);
    // Device tree strings end in a NUL byte, which would otherwise become part of the text; the
    // line end of a /sys file goes with the trimming.
    const qsizetype nul = data.indexOf('\0');
    if (nul >= 0)
        data.truncate(nul);
    return QString::fromUtf8(data).trimmed();
}

// The X screen saver extension, loaded when first needed so the library runs without X.
struct ScreenSaverInfo {
    // The library allocates and fills this structure, so the order and types of the fields must
    // match its XScreenSaverInfo.
    unsigned long window;
    int state;
    int kind;
    unsigned long tilOrSince;
    unsigned long idle;     // milliseconds
    unsigned long eventMask;
};

struct XScreenSaver {
    using QueryExtension = int (*)(void *, int *, int *);
    using AllocInfo = ScreenSaverInfo *(*)();
    using QueryInfo = int (*)(void *, unsigned long, ScreenSaverInfo *);
    using RootWindow = unsigned long (*)(void *);
    using Free = int (*)(void *);
    QueryExtension queryExtension = nullptr;
    AllocInfo allocInfo = nullptr;
    QueryInfo queryInfo = nullptr;
    RootWindow rootWindow = nullptr;
    Free xfree = nullptr;

    // Loads the functions once and remembers a failure as well, so later calls do not search for
    // the libraries again. The libraries stay open because the pointers lead into them.
    static const XScreenSaver *get()
    {
        static const XScreenSaver *loaded = [] () -> const XScreenSaver * {
            void *xss = ::dlopen("libXss.so.1", RTLD_NOW | RTLD_LOCAL);
            void *x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
            if (!xss || !x11)
                return nullptr;
            auto *s = new XScreenSaver;
            s->queryExtension = reinterpret_cast<QueryExtension>(::dlsym(xss, "XScreenSaverQueryExtension"));
            s->allocInfo = reinterpret_cast<AllocInfo>(::dlsym(xss, "XScreenSaverAllocInfo"));
            s->queryInfo = reinterpret_cast<QueryInfo>(::dlsym(xss, "XScreenSaverQueryInfo"));
            s->rootWindow = reinterpret_cast<RootWindow>(::dlsym(x11, "XDefaultRootWindow"));
            s->xfree = reinterpret_cast<Free>(::dlsym(x11, "XFree"));
            // The table is complete or absent, so callers need not test single pointers.
            if (!s->queryExtension || !s->allocInfo || !s->queryInfo || !s->rootWindow || !s->xfree) {
                delete s;
                return nullptr;
            }
            return s;
        }();
        return loaded;
    }
};

// The display of the application's X connection; none off X.
void *xDisplay()
{
#if QT_CONFIG(xcb)
    // The cast fails for an application without a GUI, and the native interface is null when Qt
    // does not run on X.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        if (auto *x11 = app->nativeInterface<QNativeInterface::QX11Application>())
            return x11->display();
#endif
    return nullptr;
}

// Idle milliseconds, or −1 when unknown.
qint64 idleMilliseconds()
{
    void *display = xDisplay();
    // Without a display the libraries are not even looked for.
    const XScreenSaver *xss = display ? XScreenSaver::get() : nullptr;
    if (!xss)
        return -1;
    int eventBase = 0, errorBase = 0;
    // The library can be installed while the X server lacks the extension, so the server is asked
    // as well.
    if (!xss->queryExtension(display, &eventBase, &errorBase))
        return -1;
    ScreenSaverInfo *info = xss->allocInfo();
    if (!info)
        return -1;
    qint64 idle = -1;
    // A failed query leaves -1 in place, and the structure is freed either way.
    if (xss->queryInfo(display, xss->rootWindow(display), info))
        idle = qint64(info->idle);
    xss->xfree(info);
    return idle;
}

// Chosen when the code is compiled, so it names the architecture of the build: a 32-bit x86 build
// answers "i386" on a 64-bit kernel too.
const char *architecture()
{
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__i386__)
    return "i386";
#elif defined(__aarch64__)
    return "arm64";
#elif defined(__powerpc64__)
    return "PPC64";
#elif defined(__powerpc__)
    return "PPC";
#else
    return "(unknown architecture)";
#endif
}
} // namespace

bool QOUtilities::runningOnMojave()
{
    return true;
}

bool QOUtilities::runningOnCatalina()
{
    return true;
}

bool QOUtilities::runningOnBigSur()
{
    return true;
}

bool QOUtilities::isSIPEnabled()
{
    return false;
}

QOOperatingSystemVersion QOUtilities::operatingSystemVersionFromString(const QString &string)
{
    const QStringList parts = string.split(u'.');
    // Empty parts are kept by the split and count as 0, so "11..3" gives 11.0.3, while "10.15" has
    // two parts and gives 0.0.0.
    if (parts.size() != 3)
        return {};
    return {integerValue(parts[0]), integerValue(parts[1]), integerValue(parts[2])};
}

QString QOUtilities::stringFromOperatingSystemVersion(const QOOperatingSystemVersion &v)
{
    return QStringLiteral("%1.%2.%3").arg(v.majorVersion).arg(v.minorVersion).arg(v.patchVersion);
}

QOOSType QOUtilities::OSTypeFromString(const QString &string)
{
    if (string.isEmpty())
        return 0;
    QString padded = string;
    // "AB" becomes "AB" and two blanks, which gives 0x41422020.
    while (padded.size() < kOSTypeLength)
        padded += u' ';
    QStringEncoder encoder(kOSTypeEncoding);
    const QByteArray bytes = encoder.encode(padded);
    // Mac Roman uses one byte for each character, so the byte count also rejects strings that are
    // too long.
    if (encoder.hasError() || bytes.size() != kOSTypeLength)
        return 0;
    // Without the casts to uchar a byte from 0x80 up could be sign-extended and overwrite the
    // higher bytes. "TEXT" gives 0x54455854.
    return (QOOSType(uchar(bytes[0])) << 24) | (QOOSType(uchar(bytes[1])) << 16) | (QOOSType(uchar(bytes[2])) << 8)
           | QOOSType(uchar(bytes[3]));
}

QString QOUtilities::stringFromOSType(QOOSType type)
{
    // Takes the bytes from the high end down, the reverse of OSTypeFromString. Code 0 does not
    // come back as an empty string, since its four zero bytes are decoded like others.
    const char bytes[kOSTypeLength] = {char(type >> 24), char(type >> 16), char(type >> 8), char(type)};
    QStringDecoder decoder(kOSTypeEncoding);
    const QString s = decoder.decode(QByteArrayView(bytes, kOSTypeLength));
    return decoder.hasError() ? QString() : s;
}

QString QOUtilities::userNameFromGecos(const QByteArray &gecos, const QByteArray &login)
{
    QByteArray full = gecos;
    const qsizetype comma = full.indexOf(',');
    // Cutting before decoding is possible because a comma byte never occurs inside a longer UTF-8
    // sequence.
    if (comma >= 0)
        full.truncate(comma);
    QString name = QString::fromUtf8(full);
    // With the login "jo", the field "& Smith,Room 4" gives "Jo Smith". An empty login simply
    // removes the "&".
    if (name.contains(u'&')) {
        QString capitalised = QString::fromUtf8(login);
        if (!capitalised.isEmpty())
            capitalised[0] = capitalised[0].toUpper();
        name.replace(u'&', capitalised);
    }
    name = name.trimmed();
    // A name of blanks only is turned into a null string, the answer for an account without a
    // name.
    return name.isEmpty() ? QString() : name;
}

QString QOUtilities::userName()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when the system names no limit, and then 16384 bytes are used.
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    struct passwd pw {};
    struct passwd *found = nullptr;
    // A user without an entry is not an error for getpwuid_r: it returns 0 and leaves found null,
    // so both are tested.
    if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};
    // The fields point into the local buffer, so they are copied before it goes away.
    return userNameFromGecos(QByteArray(found->pw_gecos ? found->pw_gecos : ""), QByteArray(found->pw_name ? found->pw_name : ""));
}

QString QOUtilities::userEmail()
{
    return {};
}

QString QOUtilities::computerName()
{
    char name[256] = {};
    // The last byte is held back and stays zero, so the name is terminated even when it was cut
    // short.
    if (::gethostname(name, sizeof name - 1) != 0)
        return kFallbackComputerName;
    const QString s = QString::fromUtf8(name).trimmed();
    // Linux reports "(none)" as the host name when none has been set.
    return s.isEmpty() || s == QLatin1String("(none)") ? kFallbackComputerName : s;
}

QString QOUtilities::computerModel()
{
    for (const char *path : kModelFiles) {
        const QString model = readSmallFile(path);
        if (!model.isEmpty())
            return model;
    }
    return QStringLiteral("");
}

QList<QONetworkInterface> QOUtilities::networkInterfaces()
{
    QList<QONetworkInterface> list;
    struct ifaddrs *all = nullptr;
    if (::getifaddrs(&all) != 0)
        return list;
    for (struct ifaddrs *a = all; a; a = a->ifa_next) {
        if (!a->ifa_name)
            continue;
        const QString name = QString::fromLocal8Bit(a->ifa_name);
        // getifaddrs gives an entry for each address, so an interface with an IPv4 and an IPv6
        // address appears more than once. Entries are merged by name, in the order in which the
        // names first appear.
        auto it = std::find_if(list.begin(), list.end(), [&](const QONetworkInterface &i) { return i.name == name; });
        if (it == list.end()) {
            list.append(QONetworkInterface{name, false, {}});
            // Appending can move the list's storage, so the iterator has to be taken again.
            it = list.end() - 1;
        }
        const unsigned flags = a->ifa_flags;
        if ((flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK))
            it->active = true;
        // An entry may come without an address, hence the null test. Later IPv4 addresses of the
        // same interface are passed over.
        if (a->ifa_addr && a->ifa_addr->sa_family == AF_INET && it->ipv4Address.isEmpty()) {
            char text[INET_ADDRSTRLEN] = {};
            const auto *in = reinterpret_cast<const sockaddr_in *>(a->ifa_addr);
            if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
                it->ipv4Address = QString::fromLatin1(text);
        }
    }
    ::freeifaddrs(all);
    return list;
}

QString QOUtilities::ipAddressFromInterfaces(const QList<QONetworkInterface> &interfaces, QString *interfaceName)
{
    QString name = kQODefaultInterfaceName;
    QString address = kQODefaultIPAddress;
    for (const QONetworkInterface &i : interfaces) {
        if (!i.active)
            continue;
        // The first active interface is taken, with or without an address.
        name = i.name;
        // If eth0 is active without an address and wlan0 is active with one, the answer is eth0
        // with the default address; wlan0 is not looked at.
        if (!i.ipv4Address.isEmpty())
            address = i.ipv4Address;
        break;
    }
    if (interfaceName)
        *interfaceName = name;
    return address;
}

QString QOUtilities::ipAddress(QString *interfaceName)
{
    return ipAddressFromInterfaces(networkInterfaces(), interfaceName);
}

bool QOUtilities::isMachineIdleForMinutes(unsigned minutes)
{
    const qint64 idle = idleMilliseconds();
    if (idle < 0) {
        ZKLog("QOUtilities", "isMachineIdleForMinutes:", QStringLiteral("Can't find idle time"));
        return false;
    }
    // Whole seconds are compared and the limit itself is not enough: for 5 minutes, 300999 ms
    // gives 300 and answers no, 301000 ms answers yes. Widening the minutes first keeps the
    // product from overflowing.
    return idle / 1000 > qint64(minutes) * 60;
}

QString QOProcessInfo::operatingSystemVersionDescription()
{
    // Giving the values in one arg() call replaces them in a single pass, so a percent sign in the
    // product name is not taken for a placeholder.
    static const QString description = QStringLiteral("%1 %2 %3").arg(
        QStringLiteral("Linux"),
        QStringLiteral("%1 (kernel %2)").arg(QSysInfo::prettyProductName(), QSysInfo::kernelVersion()),
        QString::fromLatin1(architecture()));
    return description;
}
