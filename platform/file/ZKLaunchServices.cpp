#include "ZKLaunchServices.h"

bool ZKLaunchServices::launchDescs(const ZKFileDescList &, const QString &, quint32) { return false; }
bool ZKLaunchServices::launchEntry(const ZKDesktopEntryPtr &, const ZKFileDescList &, QString *) { return false; }
bool ZKLaunchServices::launchEntryWithURLs(const ZKDesktopEntryPtr &, const QList<QUrl> &, QString *) { return false; }
QList<QUrl> ZKLaunchServices::applicationURLsForItem(const ZKFileDescPtr &) { return {}; }
ZKDesktopEntryList ZKLaunchServices::applicationsForItem(const ZKFileDescPtr &) { return {}; }
ZKDesktopEntryPtr ZKLaunchServices::defaultApplicationForItem(const ZKFileDescPtr &) { return nullptr; }
ZKDesktopEntryPtr ZKLaunchServices::defaultApplicationForMimeType(const QString &) { return nullptr; }
ZKDesktopEntryList ZKLaunchServices::applicationsForMimeType(const QString &) { return {}; }
QString ZKLaunchServices::mimeTypeForItem(const ZKFileDescPtr &item) { return item ? item->mimeType().name() : QString(); }
ZKDesktopEntryPtr ZKLaunchServices::applicationForPath(const QString &pathOrId)
{
    return pathOrId.startsWith(u'/') ? ZKDesktopEntry::read(pathOrId, ZKDesktopEntry::desktopIdForPath(pathOrId))
                                     : ZKDesktopEntry::entryWithId(pathOrId);
}
bool ZKLaunchServices::setDefaultApplication(const QString &, const QString &, QString *) { return false; }
QString ZKLaunchServices::boundApplication(const ZKFileDescPtr &) { return {}; }
bool ZKLaunchServices::setBoundApplication(const ZKFileDescPtr &, const QString &, QString *) { return false; }
ZKDesktopEntryList ZKLaunchServices::allApplications() { return {}; }
void ZKLaunchServices::invalidate() {}
