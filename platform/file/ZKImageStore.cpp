/*
 * Picks the picture for a file item, a MIME type or a named role, taking it from the icon theme
 * and drawing a plain shape where the theme has none. iconImage() sorts an item by what it is and
 * hands over to namedImage() or iconForMimeType(), which both keep their results in m_cache under
 * text keys. Links are composed afresh from the target's picture and a badge. iconKey() makes the
 * same choices without loading a picture. The GUI application must exist before the first call,
 * because the constructor sets up the theme search and pixmaps depend on it.
 */
#include "ZKImageStore.h"

#include "ZKDefaultDirectory.h"
#include "ZKShutdown.h"
#include "ZKVolume.h"

#include <QDir>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>

namespace {
// Pixmaps kept before the cache starts over.
constexpr int kMaxCachedPixmaps = 2048;
// A link's badge covers this share of its icon, and never less than this many pixels.
constexpr qreal kLinkBadgeShare = 0.5;
constexpr int kMinLinkBadgeSize = 8;
} // namespace

ZKImageStore &ZKImageStore::sharedInstance()
{
    static ZKImageStore s;
    // A function static, so the hook is registered once however often this is called, and only
    // after the store has been constructed. The returned true merely gives the static something to
    // hold.
    static const bool hooked = [] {
        // Pixmaps belong to the GUI application: they go while it still exists.
        ZKShutdown::addHook([](ZKShutdown::Deadline) {
            s.m_cache.clear();
            return true;
        });
        return true;
    }();
    Q_UNUSED(hooked)
    return s;
}

ZKImageStore::ZKImageStore()
{
    // A platform without a desktop theme (offscreen) looks for themes only among the resources: the
    // freedesktop places are searched too ($XDG_DATA_HOME/icons, ~/.icons, $XDG_DATA_DIRS/icons).
    QStringList paths = QIcon::themeSearchPaths();
    QStringList places = {QDir::homePath() + QLatin1String("/.icons")};
    for (const QString &data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        places << data + QLatin1String("/icons");
    bool added = false;
    for (const QString &place : places) {
        // Places Qt already searches are not added twice, and new ones go to the end, so Qt's own
        // paths keep their precedence.
        if (!paths.contains(place) && QDir(place).exists()) {
            paths << place;
            added = true;
        }
    }
    if (added)
        QIcon::setThemeSearchPaths(paths);
    // Without a desktop session Qt knows no theme; use the installed freedesktop theme then. Under
    // another theme, that one fills in the icons the desktop's theme lacks.
    const QString theme = QIcon::themeName();
    // Reads the paths again, so places added just above are searched for the theme as well.
    for (const QString &base : QIcon::themeSearchPaths()) {
        if (QDir(base + QLatin1String("/Adwaita")).exists()) {
            // hicolor is the base theme of the freedesktop specification that others fall back on,
            // so having only that counts as having no theme. If Adwaita is already current,
            // neither branch changes anything.
            if (theme.isEmpty() || theme == QLatin1String("hicolor"))
                QIcon::setThemeName(QStringLiteral("Adwaita"));
            else if (theme != QLatin1String("Adwaita"))
                QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
            // One hit is enough: the theme is set by name, and Qt finds its folder through the
            // search paths.
            break;
        }
    }
}

QString ZKImageStore::themeIconName(Name name)
{
    switch (name) {
    case Folder: case MiniFolder: return QStringLiteral("folder");
    case GenericDocument: return QStringLiteral("text-x-generic");
    case Application: return QStringLiteral("application-x-executable");
    case Alias: return QStringLiteral("emblem-symbolic-link");
    case NoWrite: return QStringLiteral("emblem-readonly");
    case Backwards: return QStringLiteral("go-previous");
    case TrashEmpty: return QStringLiteral("user-trash");
    case TrashFull: return QStringLiteral("user-trash-full");
    case Find: return QStringLiteral("edit-find");
    case Spotlight: return QStringLiteral("system-search");
    case Computer: return QStringLiteral("computer");
    case Home: return QStringLiteral("user-home");
    case Desktop: return QStringLiteral("user-desktop");
    case HardDisk: return QStringLiteral("drive-harddisk");
    case NetworkVolume: return QStringLiteral("folder-remote");
    case EjectableVolume: return QStringLiteral("drive-removable-media");
    case Eject: return QStringLiteral("media-eject");
    }
    return {};
}

bool ZKImageStore::themeHasIcon(const QString &iconName) const
{
    return QIcon::hasThemeIcon(iconName);
}

// Unlike namedImage(), this does not use the cache. The drawn icon carries four sizes for QIcon to
// choose from and scale down; QIcon does not enlarge beyond the biggest one.
QIcon ZKImageStore::namedIcon(Name name)
{
    const QIcon themed = QIcon::fromTheme(themeIconName(name));
    if (!themed.isNull())
        return themed;
    QIcon icon;
    for (int s : {16, 32, 64, 128})
        icon.addPixmap(fallback(name, s));
    return icon;
}

QPixmap ZKImageStore::namedImage(Name name, int size)
{
    // The prefix keeps these keys apart from those of iconForMimeType() in the same cache. A name
    // with value 3 at size 32 gives "name:3@32", while a MIME type gives "text/plain@32".
    const QString key = QLatin1String("name:") + QString::number(name) + QLatin1Char('@') + QString::number(size);
    auto it = m_cache.constFind(key);
    if (it != m_cache.constEnd())
        return *it;
    const QIcon themed = QIcon::fromTheme(themeIconName(name));
    QPixmap pm = themed.isNull() ? QPixmap() : themed.pixmap(size, size);
    if (pm.isNull())
        pm = fallback(name, size);
    // The whole cache is dropped instead of single entries. Checking before the insert keeps it at
    // 2048 entries or fewer, and pm is held by value, so clearing does not affect it.
    if (m_cache.size() >= kMaxCachedPixmaps)
        m_cache.clear();
    m_cache.insert(key, pm);
    return pm;
}

QPixmap ZKImageStore::iconForMimeType(const QString &mimeType, int size)
{
    const QString key = mimeType + QLatin1Char('@') + QString::number(size);
    auto it = m_cache.constFind(key);
    if (it != m_cache.constEnd())
        return *it;
    static QMimeDatabase db;
    const QMimeType t = db.mimeTypeForName(mimeType);
    QIcon icon;
    // Goes from the specific icon to the general one: text/plain tries "text-plain", then
    // "text-x-generic". An unknown type leaves the icon null and ends at the named images below.
    if (t.isValid()) {
        icon = QIcon::fromTheme(t.iconName());
        if (icon.isNull())
            icon = QIcon::fromTheme(t.genericIconName());
    }
    QPixmap pm = icon.isNull() ? QPixmap() : icon.pixmap(size, size);
    // namedImage() may insert into the cache or clear it, so the iterator from the lookup must not
    // be used after this point. The result is then also stored under the MIME key, which spares
    // the theme lookup next time.
    if (pm.isNull())
        pm = mimeType == QLatin1String("inode/directory") ? namedImage(Folder, size)
            : mimeType == QLatin1String("application/x-desktop") ? namedImage(Application, size)
                                                                  : namedImage(GenericDocument, size);
    if (m_cache.size() >= kMaxCachedPixmaps)
        m_cache.clear();
    m_cache.insert(key, pm);
    return pm;
}

QPixmap ZKImageStore::iconImage(const ZKFileDescPtr &desc, int size)
{
    if (!desc)
        return namedImage(GenericDocument, size);
    if (desc->isComputer())
        return namedImage(Computer, size);
    // The order decides when several tests hold: a home folder that is also a volume shows the
    // home icon, and a network volume is never shown as ejectable. A folder matching none of these
    // goes on to the link test and then to its MIME type.
    if (desc->isDirectory()) {
        if (desc->isHomeDirectory())
            return namedImage(Home, size);
        if (desc->isVolume()) {
            if (desc->isNetwork())
                return namedImage(NetworkVolume, size);
            return namedImage(desc->isEjectable() ? EjectableVolume : HardDisk, size);
        }
        if (desc->isEqualToDesc(ZKDefaultDirectory::desktop()))
            return namedImage(Desktop, size);
    }
    if (desc->isAlias()) {
        // A link whose target cannot be resolved shows the bare link emblem, without a badge.
        const ZKFileDescPtr target = desc->descResolveIfAlias();
        if (!target)
            return namedImage(Alias, size);
        // The target's icon with the link badge in its lower left corner, so a link never looks
        // like the item it leads to.
        return withLinkBadge(iconImage(target, size), size);
    }
    return iconForMimeType(desc->mimeType().name(), size);
}

QPixmap ZKImageStore::withLinkBadge(const QPixmap &icon, int size)
{
    // Size 64 gives a badge of 32; size 12 would give 6 and is raised to 8.
    const int badge = qMax(kMinLinkBadgeSize, qRound(size * kLinkBadgeShare));
    // The icon may be the one held in the cache, so the badge is painted on a copy.
    QPixmap out = icon.isNull() ? QPixmap(size, size) : icon.copy();
    if (icon.isNull())
        out.fill(Qt::transparent);
    const qreal dpr = out.devicePixelRatio();
    const QSizeF area = out.deviceIndependentSize();
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Painter coordinates are device independent, and the pixmap's real height is used because a
    // theme may deliver another size than asked. With a height of 32 and a badge of 16, the square
    // starts at y 16.
    const QRectF where(0, area.height() - badge, badge, badge);
    // The emblem is requested in physical pixels to stay sharp: a badge of 16 at a ratio of 2 asks
    // for 32. The source rectangle is in the emblem's own pixels, so whatever size arrives is
    // scaled into the square.
    const QPixmap emblem = namedImage(Alias, qRound(badge * dpr));
    p.drawPixmap(where, emblem, QRectF(emblem.rect()));
    return out;
}

// Items with equal keys can share one picture. A special case added to iconImage() needs its
// counterpart here, or such an item would be given the picture of its type. The size is not part
// of the key.
QString ZKImageStore::iconKey(const ZKFileDescPtr &desc)
{
    // Mirrors the choices of iconImage(): whatever it decides without the MIME type is the item's own.
    if (!desc)
        return QStringLiteral("type:");
    const auto own = [&] { return QLatin1String("item:") + desc->dictionaryKey(); };
    if (desc->isComputer() || desc->isAlias())
        return own();
    if (desc->isDirectory() && (desc->isHomeDirectory() || desc->isVolume() || desc->isEqualToDesc(ZKDefaultDirectory::desktop())))
        return own();
    return QLatin1String("type:") + desc->mimeType().name();
}

// The cache keys do not include the theme, so pictures from an earlier theme stay in use until
// this is called.
void ZKImageStore::clearCache()
{
    m_cache.clear();
}

QPixmap ZKImageStore::fallback(Name name, int size)
{
    // Simple drawn shapes, so an item always has an icon even with no theme installed.
    QPixmap pm(size, size);
    // A new pixmap's contents are undefined until filled.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // The outline grows with the size but never drops below one pixel: 1 at size 16, 2 at 64, 4 at
    // 128. All shapes below are given as fractions of s.
    const qreal pen = qMax<qreal>(1.0, s / 32);
    p.setPen(QPen(QColor(60, 60, 60), pen));
    switch (name) {
    case Folder: case MiniFolder: case Home: case Desktop: case NetworkVolume: {
        const QColor c = name == NetworkVolume ? QColor(120, 160, 200) : QColor(90, 150, 220);
        // The tab is drawn first, so that the body, starting at 0.28, covers the tab's lower part,
        // which reaches down to 0.38.
        p.setBrush(c.darker(110));
        p.drawRoundedRect(QRectF(s * 0.08, s * 0.18, s * 0.38, s * 0.2), s * 0.04, s * 0.04);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(s * 0.08, s * 0.28, s * 0.84, s * 0.56), s * 0.05, s * 0.05);
        break;
    }
    case HardDisk: case EjectableVolume: case Computer:
        p.setBrush(QColor(190, 190, 195));
        p.drawRoundedRect(QRectF(s * 0.1, s * 0.3, s * 0.8, s * 0.4), s * 0.06, s * 0.06);
        p.setBrush(QColor(80, 200, 90));
        p.drawEllipse(QRectF(s * 0.72, s * 0.45, s * 0.08, s * 0.08));
        break;
    case TrashEmpty: case TrashFull:
        p.setBrush(QColor(200, 200, 205));
        p.drawRect(QRectF(s * 0.25, s * 0.25, s * 0.5, s * 0.65));
        p.drawRect(QRectF(s * 0.18, s * 0.15, s * 0.64, s * 0.1));
        if (name == TrashFull) {
            p.setBrush(QColor(240, 240, 240));
            p.drawEllipse(QRectF(s * 0.3, s * 0.02, s * 0.4, s * 0.18));
        }
        break;
    case Eject: {
        // A triangle over a bar.
        QPainterPath triangle;
        triangle.moveTo(s * 0.5, s * 0.18);
        triangle.lineTo(s * 0.82, s * 0.58);
        triangle.lineTo(s * 0.18, s * 0.58);
        triangle.closeSubpath();
        p.setBrush(QColor(70, 70, 70));
        p.drawPath(triangle);
        p.drawRect(QRectF(s * 0.18, s * 0.68, s * 0.64, s * 0.12));
        break;
    }
    case Find: case Spotlight:
        p.setBrush(Qt::NoBrush);
        // A thicker pen makes the lens ring and handle, 6.4 wide at size 64. The handle starts at
        // 0.55, just outside the ring, whose edge on the diagonal lies near 0.53.
        p.setPen(QPen(QColor(60, 60, 60), s / 10));
        p.drawEllipse(QRectF(s * 0.15, s * 0.15, s * 0.45, s * 0.45));
        p.drawLine(QPointF(s * 0.55, s * 0.55), QPointF(s * 0.85, s * 0.85));
        break;
    case Backwards: case Alias: {
        QPainterPath arrow;
        arrow.moveTo(s * 0.2, s * 0.5);
        arrow.lineTo(s * 0.55, s * 0.2);
        arrow.lineTo(s * 0.55, s * 0.38);
        arrow.lineTo(s * 0.82, s * 0.38);
        arrow.lineTo(s * 0.82, s * 0.62);
        arrow.lineTo(s * 0.55, s * 0.62);
        arrow.lineTo(s * 0.55, s * 0.8);
        arrow.closeSubpath();
        p.setBrush(QColor(70, 70, 70));
        // Mirrors the arrow to point right: together the two steps map x to s - x, so the tip
        // moves from 0.2 to 0.8. Both belong to the if, joined by the comma.
        if (name == Alias)
            p.scale(-1, 1), p.translate(-s, 0);
        p.drawPath(arrow);
        break;
    }
    case NoWrite:
        p.setBrush(QColor(220, 60, 50));
        p.drawEllipse(QRectF(s * 0.1, s * 0.1, s * 0.8, s * 0.8));
        p.setPen(QPen(Qt::white, s / 8));
        p.drawLine(QPointF(s * 0.28, s * 0.5), QPointF(s * 0.72, s * 0.5));
        break;
    case GenericDocument: case Application: {
        QPainterPath page;
        page.moveTo(s * 0.2, s * 0.08);
        page.lineTo(s * 0.62, s * 0.08);
        page.lineTo(s * 0.8, s * 0.26);
        page.lineTo(s * 0.8, s * 0.92);
        page.lineTo(s * 0.2, s * 0.92);
        page.closeSubpath();
        p.setBrush(name == Application ? QColor(230, 236, 245) : Qt::white);
        p.drawPath(page);
        // These two lines draw the folded corner inside the edge that the outline cuts off at the
        // top right.
        p.drawLine(QPointF(s * 0.62, s * 0.08), QPointF(s * 0.62, s * 0.26));
        p.drawLine(QPointF(s * 0.62, s * 0.26), QPointF(s * 0.8, s * 0.26));
        break;
    }
    }
    return pm;
}
