#pragma once
// Answers to the system questions many parts of Ombrix ask: version tests, the user's and the
// computer's names, the machine's model and address, how long the user has been away, and
// four-character type codes.

#include <QList>
#include <QString>

struct QOOperatingSystemVersion {
    qint64 majorVersion = 0;
    qint64 minorVersion = 0;
    qint64 patchVersion = 0;
    friend bool operator==(const QOOperatingSystemVersion &, const QOOperatingSystemVersion &) = default;
};

using QOOSType = quint32;

// One network interface as ipAddress() considers it.
struct QONetworkInterface {
    QString name;
    bool active = false;       // up, with a carrier, and not the loopback interface
    QString ipv4Address;       // its first IPv4 address; empty when it has none
};

// The interface and address answered when no interface is active: the loopback interface.
inline const QString kQODefaultInterfaceName = QStringLiteral("lo");
inline const QString kQODefaultIPAddress = QStringLiteral("127.0.0.1");

class QOUtilities {
public:
    // Version tests. This platform offers what the code for the newer systems expects (system
    // colours from the palette, highlights the toolkit draws), so every test answers yes.
    static bool runningOnMojave();
    static bool runningOnCatalina();
    static bool runningOnBigSur();
    // There is no system-integrity protection to ask about here: always no, and no tool is run.
    static bool isSIPEnabled();

    // "11.2.3" gives 11.2.3; any other number of "."-separated parts gives 0.0.0.
    static QOOperatingSystemVersion operatingSystemVersionFromString(const QString &string);
    static QString stringFromOperatingSystemVersion(const QOOperatingSystemVersion &version);

    // Four-character codes: the characters in Mac Roman, first character in the high byte.
    // An empty string gives 0; a shorter one is padded with blanks; one that is longer than four
    // characters or not expressible in Mac Roman gives 0.
    static QOOSType OSTypeFromString(const QString &string);
    // The code's four characters; a null string when they cannot be converted.
    static QString stringFromOSType(QOOSType type);

    // The user's full name from the account database (the name field before the first comma, "&"
    // standing for the capitalised login name); null when the account has none.
    static QString userName();
    static QString userNameFromGecos(const QByteArray &gecos, const QByteArray &login);
    // There is no own contact card to read an address from on this system: always null.
    static QString userEmail();
    // The host name; "Computer" when the machine has none.
    static QString computerName();
    // The hardware model from the firmware tables (or the device tree); empty when unreadable.
    static QString computerModel();

    // The first IPv4 address of the first active interface, and that interface's name. With no
    // active interface: kQODefaultIPAddress on kQODefaultInterfaceName; an active interface
    // without an IPv4 address gives kQODefaultIPAddress on that interface.
    static QString ipAddress(QString *interfaceName = nullptr);
    static QString ipAddressFromInterfaces(const QList<QONetworkInterface> &interfaces, QString *interfaceName = nullptr);
    // The machine's interfaces in the system's order.
    static QList<QONetworkInterface> networkInterfaces();

    // Whether the user has not touched keyboard or mouse for more than `minutes`. Asked of the X
    // screen saver extension on an X display; elsewhere the idle time is unknown and the answer no.
    static bool isMachineIdleForMinutes(unsigned minutes);
};

namespace QOProcessInfo {
// "Linux <distribution and kernel> <architecture>", built once per process.
QString operatingSystemVersionDescription();
} // namespace QOProcessInfo
