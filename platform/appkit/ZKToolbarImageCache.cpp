/*
 * Finds the icon for a toolbar identifier or an absolute path and keeps it in m_images, so later
 * requests for the same string skip the work. Strings starting with "/" get the icon of the file
 * at that path, while others are looked up in a table of theme icon names, tried in order of
 * preference. When the theme supplies none of those names, small framed initials are painted
 * instead. Empty strings and paths without an existing file give a null icon and leave the cache
 * untouched.
 */
#include "ZKToolbarImageCache.h"

#include "ZKFileDesc.h"
#include "ZKImageStore.h"
#include "ZKToolbarItemIdentifiers.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

// The table is built on the first call and shared by later ones. Order within a list matters,
// because themeIcon takes the first name the theme has.
QStringList ZKToolbarImageCache::themeIconNames(const QString &identifier)
{
    // The common freedesktop name first (what most themes have), then names the GNOME theme has,
    // which the program falls back on.
    static const QHash<QString, QStringList> names = {
        {ZKBackToolbarItemIdentifier, {QStringLiteral("go-previous")}},
        {ZKActionToolbarItemIdentifier, {QStringLiteral("emblem-system")}},
        {QOShareToolbarItemIdentifier, {QStringLiteral("emblem-shared")}},
        {ZKApplicationsToolbarItemIdentifier, {QStringLiteral("applications-other")}},
        {ZKDocumentsToolbarItemIdentifier, {QStringLiteral("folder-documents")}},
        {ZKTabSetsToolbarItemIdentifier, {QStringLiteral("tab-new")}},
        {ZKArrangeToolbarItemIdentifier, {QStringLiteral("view-sort"), QStringLiteral("view-list-ordered-symbolic")}},
        {ZKSortToolbarItemIdentifier, {QStringLiteral("view-sort-ascending")}},
        {ZKViewToolbarItemIdentifier, {QStringLiteral("view-list-icons"), QStringLiteral("view-grid-symbolic")}},
        {ZKDualBrowserToolbarItemIdentifier, {QStringLiteral("view-split-left-right"), QStringLiteral("view-dual-symbolic")}},
        {ZKPathToolbarItemIdentifier, {QStringLiteral("folder-open")}},
        {ZKQuickLookToolbarItemIdentifier, {QStringLiteral("document-preview"), QStringLiteral("document-print-preview")}},
        {ZKReloadToolbarItemIdentifier, {QStringLiteral("view-refresh")}},
        {ZKTerminalToolbarItemIdentifier, {QStringLiteral("utilities-terminal")}},
        {ZKBurnToolbarItemIdentifier, {QStringLiteral("media-optical-burn"), QStringLiteral("media-optical")}},
        {ZKSelectToolbarItemIdentifier, {QStringLiteral("edit-select-all")}},
        {ZKCompressToolbarItemIdentifier, {QStringLiteral("package-x-generic")}},
        {ZKDecompressToolbarItemIdentifier, {QStringLiteral("archive-extract"), QStringLiteral("emblem-package")}},
        {ZKDuplicateToolbarItemIdentifier, {QStringLiteral("edit-copy")}},
        {ZKEjectToolbarItemIdentifier, {QStringLiteral("media-eject")}},
        {ZKNewFolderToolbarItemIdentifier, {QStringLiteral("folder-new")}},
        {ZKNewTabToolbarItemIdentifier, {QStringLiteral("tab-new")}},
        {ZKNewFileToolbarItemIdentifier, {QStringLiteral("document-new")}},
        {ZKEraseToolbarItemIdentifier, {QStringLiteral("media-optical")}},
        {ZKMoveToTrashToolbarItemIdentifier, {QStringLiteral("user-trash")}},
        {ZKDeleteToolbarItemIdentifier, {QStringLiteral("edit-delete")}},
        {ZKFindToolbarItemIdentifier, {QStringLiteral("edit-find")}},
        {ZKTouchToolbarItemIdentifier, {QStringLiteral("appointment-new")}},
        {ZKCopyToolbarItemIdentifier, {QStringLiteral("edit-copy")}},
        {ZKMoveToolbarItemIdentifier, {QStringLiteral("go-jump")}},
        {ZKRenameToolbarItemIdentifier, {QStringLiteral("edit-rename"), QStringLiteral("document-edit-symbolic")}},
        {ZKShowInFinderToolbarItemIdentifier, {QStringLiteral("system-file-manager")}},
        {ZKOpenToolbarItemIdentifier, {QStringLiteral("document-open")}},
        {ZKShowInvisiblesToolbarItemIdentifier, {QStringLiteral("view-hidden"), QStringLiteral("view-reveal-symbolic")}},
        {ZKGetInfoToolbarItemIdentifier, {QStringLiteral("document-properties")}},
        {ZKDiskImageToolbarItemIdentifier, {QStringLiteral("media-optical")}},
        {ZKConnectToolbarItemIdentifier, {QStringLiteral("network-server")}},
        {ZKConvertImageToolbarItemIdentifier, {QStringLiteral("image-x-generic")}},
        {ZKSecureDeleteToolbarItemIdentifier, {QStringLiteral("edit-delete-shred"), QStringLiteral("edit-delete")}},
        {ZKShowInNewWindowToolbarItemIdentifier, {QStringLiteral("window-new")}},
        {ZKSizeBrowserToolbarItemIdentifier, {QStringLiteral("drive-harddisk")}},
        {ZKSwapPanesToolbarItemIdentifier, {QStringLiteral("object-flip-horizontal")}},
        {ZKTrashToolbarItemIdentifier, {QStringLiteral("user-trash")}},
        {ZKSearchToolbarItemIdentifier, {QStringLiteral("edit-find")}},
        {ZKProgressToolbarItemIdentifier, {QStringLiteral("process-working"), QStringLiteral("process-working-symbolic")}},
        {QOShelfsToolbarItemIdentifier, {QStringLiteral("sidebar-show"), QStringLiteral("sidebar-show-symbolic")}},
        {ZKParentToolbarItemIdentifier, {QStringLiteral("go-up")}},
    };
    return names.value(identifier);
}

// Returns the icon for the first name the current theme has, or a null icon when it has none or
// the list is empty.
QIcon ZKToolbarImageCache::themeIcon(const QStringList &names)
{
    // The image store picks the theme when the desktop names none.
    ZKImageStore::sharedInstance();
    // With "view-sort" and "view-list-ordered-symbolic", a theme lacking the first still gives the
    // second. Asking hasThemeIcon first lets a missing name pass on to the next.
    for (const QString &name : names)
        if (QIcon::hasThemeIcon(name))
            return QIcon::fromTheme(name);
    return {};
}

// Paints a rounded tile with up to two initials. The size is in logical units, so size 24 at ratio
// 2 gives a 48 by 48 pixel image that still draws as 24 by 24.
QImage ZKToolbarImageCache::standInImage(const QString &text, int size, qreal devicePixelRatio)
{
    QImage image(QSize(size, size) * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    // Must be set before the painter opens: it scales the painter's coordinates, so everything
    // below can work in logical units.
    image.setDevicePixelRatio(devicePixelRatio);
    // A new QImage holds uninitialised pixels, and those outside the rounded corners are never
    // painted.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset keeps the 1.5 wide outline, which straddles the frame's edge, inside the image
    // with 0.75 to spare on each side.
    const QRectF frame(1.5, 1.5, size - 3, size - 3);
    p.setPen(QPen(QColor(70, 70, 70), 1.5));
    p.setBrush(QColor(235, 235, 235));
    p.drawRoundedRect(frame, size / 6.0, size / 6.0);
    QString initials;
    // "New Folder" gives "NF", and text without spaces gives a single letter. SkipEmptyParts drops
    // the empty words from repeated spaces, so at(0) has a character to read. Empty text leaves
    // the tile blank.
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (initials.size() == 2)
            break;
        initials += word.at(0).toUpper();
    }
    QFont font = p.font();
    // Integer division gives 6, 9 and 12 pixels for sizes 16, 24 and 32. The minimum of 6 takes
    // effect below size 15.
    font.setPixelSize(qMax(6, size * 2 / 5));
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(40, 40, 40));
    p.drawText(frame, Qt::AlignCenter, initials);
    return image;
}

QIcon ZKToolbarImageCache::toolBarImage(const QString &identifierOrPath)
{
    // Without this an empty string would reach the theme branch and a blank tile would be cached
    // for it.
    if (identifierOrPath.isEmpty())
        return {};
    auto it = m_images.constFind(identifierOrPath);
    if (it != m_images.constEnd())
        return *it;
    QIcon icon;
    if (identifierOrPath.startsWith(QLatin1Char('/'))) {
        // A path item shows its item's icon; a path that does not exist has none (not cached:
        // the item may appear later).
        const ZKFileDescPtr desc = ZKFileDesc::descNoResolve(identifierOrPath);
        // Existence is checked only on a cache miss; a path already in m_images is answered above
        // without looking at the file.
        if (!desc || !desc->stillExists())
            return {};
        for (int s : {16, 24, 32, 48})
            icon.addPixmap(ZKImageStore::sharedInstance().iconImage(desc, s));
    } else {
        icon = themeIcon(themeIconNames(identifierOrPath));
        // Only without any icon theme installed.
        if (icon.isNull()) {
            // Adds six pixmaps, from 16 to 64 pixels wide, so QIcon can choose one to suit the
            // requested size and screen ratio.
            for (int s : {16, 24, 32})
                for (qreal dpr : {1.0, 2.0})
                    icon.addPixmap(QPixmap::fromImage(standInImage(identifierOrPath, s, dpr)));
        }
    }
    // Reached by both branches, but not by the early returns for an empty string or an absent
    // file.
    m_images.insert(identifierOrPath, icon);
    return icon;
}
