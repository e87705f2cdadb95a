#pragma once
// The users and groups of the system (the name service: files, LDAP, whatever NSS is set up for),
// for the Owner and Group menus. Reading them may wait on a network directory: call users() and
// groups() on a worker. The accounts a person does not choose as owners (system accounts, below
// UID_MIN / GID_MIN or above UID_MAX / GID_MAX of login.defs) are left out, except root and the
// groups the user belongs to.

#include <QList>
#include <QString>

struct ZKAccount {
    quint32 id = 0;
    QString name;
    QString fullName;   // users: the GECOS name; groups: ""
    bool operator==(const ZKAccount &o) const { return id == o.id && name == o.name; }
};

class ZKUsersAndGroups {
public:
    struct Range {
        quint32 min = 1000;
        quint32 max = 60000;
    };
    struct LoginDefs {
        Range uids;
        Range gids;
    };
    // UID_MIN, UID_MAX, GID_MIN and GID_MAX of the file (the Debian defaults where it is silent).
    static LoginDefs loginDefs(const QString &path = QStringLiteral("/etc/login.defs"));

    // Every account of the name service (duplicates by ID dropped), sorted by name.
    static QList<ZKAccount> allUsers();
    static QList<ZKAccount> allGroups();
    // The accounts in `range`, root, and those in `keep`.
    static QList<ZKAccount> personAccounts(const QList<ZKAccount> &accounts, Range range, const QList<quint32> &keep);
    // The menus' lists: person accounts, and for groups the user's own too.
    static QList<ZKAccount> users();
    static QList<ZKAccount> groups();
    // The groups of this process (its effective group and its supplementary groups).
    static QList<quint32> ownGroupIDs();
};
