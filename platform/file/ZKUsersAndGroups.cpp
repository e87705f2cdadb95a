/*
 * Builds the account lists in two stages: a full walk of the name service, deduplicated by ID and
 * sorted, then a filter by the ID range read from login.defs. The running process supplies the
 * exceptions to the range: its effective user for users, its effective and supplementary groups
 * for groups. Nothing is cached, so each call walks the database and reads the file again.
 */
#include "ZKUsersAndGroups.h"

#include <QFile>
#include <QSet>
#include <grp.h>
#include <mutex>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {
// getpwent and getgrent walk one process-wide cursor each.
std::mutex s_enumerationMutex;

void sortByName(QList<ZKAccount> &accounts)
{
    // Names that differ only in case compare equal, so the ID breaks the tie and keeps the order
    // the same from call to call.
    std::sort(accounts.begin(), accounts.end(), [](const ZKAccount &a, const ZKAccount &b) {
        const int c = a.name.compare(b.name, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.id < b.id;
    });
}
} // namespace

ZKUsersAndGroups::LoginDefs ZKUsersAndGroups::loginDefs(const QString &path)
{
    LoginDefs defs;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return defs;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        // Tabs and runs of blanks become single spaces, so "UID_MIN\t\t 1000" splits into exactly
        // two fields.
        const QByteArray line = raw.simplified();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 2)
            continue;
        bool ok = false;
        const quint32 value = fields[1].toUInt(&ok);
        // A value that is not a plain number leaves the earlier setting or the default in place.
        if (!ok)
            continue;
        if (fields[0] == "UID_MIN")
            defs.uids.min = value;
        else if (fields[0] == "UID_MAX")
            defs.uids.max = value;
        else if (fields[0] == "GID_MIN")
            defs.gids.min = value;
        else if (fields[0] == "GID_MAX")
            defs.gids.max = value;
    }
    return defs;
}

QList<ZKAccount> ZKUsersAndGroups::allUsers()
{
    QList<ZKAccount> users;
    QSet<quint32> seen;
    {
        std::lock_guard lock(s_enumerationMutex);
        ::setpwent();
        while (const passwd *p = ::getpwent()) {
            if (seen.contains(p->pw_uid))
                continue;
            // The first entry for an ID wins; a later alias with the same ID is dropped.
            seen.insert(p->pw_uid);
            QString gecos = QString::fromLocal8Bit(p->pw_gecos ? p->pw_gecos : "");
            // GECOS is a comma-separated record: "Full Name,Room 4," gives "Full Name". The
            // strings are copied now because the next getpwent may overwrite the record.
            users.append({quint32(p->pw_uid), QString::fromLocal8Bit(p->pw_name), gecos.section(u',', 0, 0)});
        }
        ::endpwent();
    }
    sortByName(users);
    return users;
}

QList<ZKAccount> ZKUsersAndGroups::allGroups()
{
    QList<ZKAccount> groups;
    QSet<quint32> seen;
    {
        std::lock_guard lock(s_enumerationMutex);
        ::setgrent();
        while (const group *g = ::getgrent()) {
            if (seen.contains(g->gr_gid))
                continue;
            seen.insert(g->gr_gid);
            groups.append({quint32(g->gr_gid), QString::fromLocal8Bit(g->gr_name), {}});
        }
        ::endgrent();
    }
    sortByName(groups);
    return groups;
}

QList<ZKAccount> ZKUsersAndGroups::personAccounts(const QList<ZKAccount> &accounts, Range range, const QList<quint32> &keep)
{
    QList<ZKAccount> out;
    for (const ZKAccount &a : accounts)
        if (a.id == 0 || (a.id >= range.min && a.id <= range.max) || keep.contains(a.id))
            out << a;
    return out;
}

QList<quint32> ZKUsersAndGroups::ownGroupIDs()
{
    QList<quint32> ids{quint32(::getegid())};
    // A size of zero only asks for the count. If the second call fails it returns -1, the loop
    // does not run and the effective group alone is returned.
    const int n = ::getgroups(0, nullptr);
    if (n > 0) {
        std::vector<gid_t> list(static_cast<size_t>(n));
        const int got = ::getgroups(n, list.data());
        for (int i = 0; i < got; ++i)
            if (!ids.contains(quint32(list[size_t(i)])))
                ids << quint32(list[size_t(i)]);
    }
    return ids;
}

QList<ZKAccount> ZKUsersAndGroups::users()
{
    return personAccounts(allUsers(), loginDefs().uids, {quint32(::geteuid())});
}

QList<ZKAccount> ZKUsersAndGroups::groups()
{
    return personAccounts(allGroups(), loginDefs().gids, ownGroupIDs());
}
