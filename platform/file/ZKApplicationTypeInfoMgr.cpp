/*
 * Collects the MIME types that a list of desktop entries declares, with the file-name suffixes of
 * those types, for lookups from any thread. One mutex guards the list, both sets and the flag that
 * makes the first setApplicationsArray win.
 */
#include "ZKApplicationTypeInfoMgr.h"

#include <QMimeDatabase>

ZKApplicationTypeInfoMgr &ZKApplicationTypeInfoMgr::sharedInstance()
{
    static ZKApplicationTypeInfoMgr *m = new ZKApplicationTypeInfoMgr;
    return *m;
}

ZKFileDescList ZKApplicationTypeInfoMgr::applicationsArray() const
{
    std::lock_guard lock(m_mutex);
    return m_applications;
}

bool ZKApplicationTypeInfoMgr::setApplicationsArray(const ZKFileDescList &applications)
{
    QSet<QString> types, extensions;
    const QMimeDatabase db;
    for (const ZKFileDescPtr &d : applications) {
        const ZKDesktopEntryPtr e = d ? ZKDesktopEntry::read(d->path()) : nullptr;
        if (!e)
            continue;
        for (const QString &t : e->mimeTypes()) {
            types.insert(t);
            for (const QString &s : db.mimeTypeForName(t).suffixes())
                extensions.insert(s);
        }
    }
    // The entries were read before this point, so the lock is not held during file access; a call
    // that comes too late discards its work.
    std::lock_guard lock(m_mutex);
    if (m_set)
        return false;
    m_set = true;
    m_applications = applications;
    m_types = std::move(types);
    m_extensions = std::move(extensions);
    return true;
}

QSet<QString> ZKApplicationTypeInfoMgr::allTypes() const
{
    std::lock_guard lock(m_mutex);
    return m_types;
}

QSet<QString> ZKApplicationTypeInfoMgr::allExtensions() const
{
    std::lock_guard lock(m_mutex);
    return m_extensions;
}
