/*
 * Fills in the rows of the sidebar: name, icon name, identifier and what a click or eject may do.
 * The constructor for file system items tries the computer, then a canned search, then a GVfs
 * mount, then anything else, and the first match decides the fields. Icon choice goes from the
 * most specific test to the plainest, with the standard places held in a table shared by the
 * process. Server and tag rows need just the values passed in.
 */
#include "QOSidebarItem.h"

#include "QOSidebarCannedSearches.h"
#include "QOSidebarGvfsMounts.h"
#include "QOSidebarSettings.h"
#include "QOUtilities.h"
#include "ZKDefaultDirectory.h"
#include "ZKFileMetadata.h"
#include "ZKVolume.h"

#include <QHash>

QOSidebarItem::~QOSidebarItem() = default;

namespace {
// The standard places and their grey icons, by path: looked up once per process (rows are made
// on workers; a change of these places later is not seen).
QString placeIconName(const ZKFileDescPtr &desc)
{
    // A function-local static is initialised once even when several threads arrive together, and
    // afterwards the table is just read, so lookups need no lock.
    static const QHash<QByteArray, QString> places = [] {
        QHash<QByteArray, QString> out;
        const std::pair<ZKFileDescPtr, const char *> list[] = {
            {ZKDefaultDirectory::applications(), "application-x-executable-symbolic"},
            {ZKDefaultDirectory::templates(), "folder-templates-symbolic"},
            {ZKDefaultDirectory::publicShare(), "folder-publicshare-symbolic"},
            {ZKDefaultDirectory::movies(), "folder-videos-symbolic"},
            {ZKDefaultDirectory::pictures(), "folder-pictures-symbolic"},
            {ZKDefaultDirectory::music(), "folder-music-symbolic"},
            {ZKDefaultDirectory::downloads(), "folder-download-symbolic"},
            {ZKDefaultDirectory::documents(), "folder-documents-symbolic"},
            {ZKDefaultDirectory::desktop(), "user-desktop-symbolic"},
            {ZKDefaultDirectory::home(), "user-home-symbolic"},
        };
        // Later entries win where two places are one folder (a disabled XDG folder is home).
        for (const auto &[place, icon] : list)
            if (place)
                out.insert(place->nativePath(), QString::fromLatin1(icon));
        // Places that came back null were left out, so looking up an unknown path gives an empty
        // string and symbolicIconName() goes on to its other tests.
        return out;
    }();
    return places.value(desc->nativePath());
}
} // namespace

QString QOSidebarDescItem::symbolicIconName(const ZKFileDescPtr &desc)
{
    if (!desc)
        return QStringLiteral("text-x-generic-symbolic");
    if (desc->isComputer())
        return QStringLiteral("computer-symbolic");
    // Places come before the volume test, so a home folder that is itself a mount point keeps its
    // home icon instead of getting a disk.
    if (const QString place = placeIconName(desc); !place.isEmpty())
        return place;
    if (desc->isVolume()) {
        if (const auto v = desc->volume()) {
            // The order matters where several tests hold: a network volume is remote whatever its
            // file system, and an ejectable disc with iso9660 is optical, not merely removable.
            if (v->network)
                return QStringLiteral("folder-remote-symbolic");
            if (v->fsType == QLatin1String("iso9660") || v->fsType == QLatin1String("udf"))
                return QStringLiteral("media-optical-symbolic");
            if (v->ejectable)
                return QStringLiteral("media-removable-symbolic");
        }
        // Also reached when the item counts as a volume but its volume record is null.
        return QStringLiteral("drive-harddisk-symbolic");
    }
    if (desc->isApplication())
        return QStringLiteral("application-x-executable-symbolic");
    if (desc->isDirectory())
        return QStringLiteral("folder-symbolic");
    return QStringLiteral("text-x-generic-symbolic");
}

QString QOSidebarDescItem::deviceName(const ZKFileDescPtr &desc)
{
    if (!desc)
        return {};
    if (desc->isComputer())
        return QOUtilities::computerName();
    QOSidebarGvfsMounts::Mount mount;
    if (QOSidebarGvfsMounts::sharedInstance().mountForPath(desc->nativePath(), &mount))
        return mount.name;
    // volumeForPath() finds the volume a path lies on, so the mount point is compared too: with a
    // volume at /mnt/usb, /mnt/usb takes its label while /mnt/usb/photos keeps its own display
    // name.
    if (const ZKVolumePtr v = ZKVolumeMgr::volumeForPath(desc->nativePath()); v && v->mountPoint == desc->nativePath())
        return v->mountPoint == "/" ? QStringLiteral("File System") : v->name.isEmpty() ? desc->displayName() : v->name;
    return desc->displayName();
}

QOSidebarDescItem::QOSidebarDescItem(const ZKFileDescPtr &desc, bool colorIcon, bool missing)
    : m_desc(desc)
    , m_colorIcon(colorIcon)
{
    // Set before the null check, so a row without a descriptor still shows as dimmed when it was
    // made as missing.
    m_dimmed = missing;
    if (!desc)
        return;
    QOSidebarGvfsMounts::Mount mount;
    if (desc->isComputer()) {
        m_name = QOUtilities::computerName();
        m_identifier = QStringLiteral("Computer");
        m_folder = true;
    } else if (desc->extension().compare(kQOCannedSearchExtension, Qt::CaseInsensitive) == 0) {
        const QOSidebarCannedSearches::Search search = QOSidebarCannedSearches::read(desc->path());
        // A bundle without a display name is called after its file, minus the last extension:
        // "Work.old.cannedSearch" gives "Work.old".
        m_name = search.displayName.isEmpty() ? desc->displayName().section(QLatin1Char('.'), 0, -2) : search.displayName;
        m_search = search.predicate;
        m_folder = true;
        m_identifier = QOSidebarSettings::deviceIdentifier(desc->volumeDesc());
        static const QStringList recent = {QStringLiteral("Today"), QStringLiteral("Yesterday"), QStringLiteral("Past Week")};
        m_iconName = recent.contains(desc->name().section(QLatin1Char('.'), 0, -2)) ? QStringLiteral("document-open-recent-symbolic")
                                                                                    : QStringLiteral("folder-saved-search-symbolic");
        // Returns here because symbolicIconName() at the end would replace the search icon with
        // one for a folder or file.
        return;
    } else if (QOSidebarGvfsMounts::sharedInstance().mountForPath(desc->nativePath(), &mount)) {
        m_name = mount.name;
        m_identifier = mount.uri;
        m_folder = true;
        // A missing item has nothing to unmount, so it gets no eject button even if the mount
        // allows it.
        m_ejectable = !missing && mount.canUnmount;
        m_gvfsURI = mount.uri;
        m_iconName = mount.iconName.isEmpty() ? QStringLiteral("folder-remote-symbolic") : mount.iconName;
        return;
    } else {
        m_name = deviceName(desc);
        // A volume identifies itself and other items take the identifier of the volume they are
        // on. Without a volume the identifier is empty, and dragData() then refuses to drag such a
        // device row.
        const ZKFileDescPtr volume = desc->isVolume() ? desc : desc->volumeDesc();
        m_identifier = volume ? QOSidebarSettings::deviceIdentifier(volume) : QString();
        // A missing favourite was a folder when it was added (only folders and files are kept,
        // and a folder is what a click can show again once it is back).
        m_folder = missing || desc->isDirectory();
        if (!missing && desc->isVolume()) {
            const auto v = desc->volume();
            m_ejectable = v && v->mountPoint != "/" && (v->ejectable || v->network);
        }
    }
    m_iconName = symbolicIconName(desc);
}

QOSidebarNetItem::QOSidebarNetItem(const QString &name, const QUrl &target, const QString &iconName) : m_target(target)
{
    m_name = name;
    m_iconName = iconName.isEmpty() ? QStringLiteral("network-server-symbolic") : iconName;
}

QOSidebarTagItem::QOSidebarTagItem(const QString &tag) : m_tag(tag)
{
    // A tag string is a name, optionally followed by a newline and a label number: "Work\n6" gives
    // the name "Work" and label 6. With nothing or no number after the newline the label stays 0.
    const qsizetype nl = tag.indexOf(QLatin1Char('\n'));
    if (nl < 0) {
        m_name = tag;
    } else {
        m_name = tag.left(nl);
        if (nl + 1 < tag.size())
            m_label = tag.mid(nl + 1).toLongLong();
    }
    // Zero stands for "no label given", so an explicit 0 is looked up as well.
    if (m_label == 0)
        m_label = QOTags::labelForTag(tag);
    m_iconName = QStringLiteral("tag");
}
