#pragma once
// ZKApplicationTypeInfoMgr: what the installed applications open, for the questions "is this a type
// some application handles?". Given the applications' list once, by the applications index's first
// search; never replaced afterwards.

#include "ZKDesktopEntry.h"
#include "ZKFileDesc.h"

#include <QSet>
#include <mutex>

class ZKApplicationTypeInfoMgr {
public:
    static ZKApplicationTypeInfoMgr &sharedInstance();

    // The ".desktop" files of the applications; empty until set.
    ZKFileDescList applicationsArray() const;
    // Sets the list when none is set yet (later calls change nothing); answers whether it was set.
    bool setApplicationsArray(const ZKFileDescList &applications);

    // The MIME types the applications declare, and the file-name extensions of those types.
    QSet<QString> allTypes() const;
    QSet<QString> allExtensions() const;

private:
    ZKApplicationTypeInfoMgr() = default;
    mutable std::mutex m_mutex;
    bool m_set = false;
    ZKFileDescList m_applications;
    QSet<QString> m_types, m_extensions;
};
