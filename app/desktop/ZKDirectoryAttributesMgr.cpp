/*
 * Keeps icon centres and per-screen path lists as maps keyed by screen, held inside the attribute
 * dictionaries of ZKDirectoryAttributes. An item leads first to the attributes object of its
 * parent folder, or to the computer's for a volume, and that object then finds the item's own
 * entry. Setters read the whole map, change one key and put the map back, so the other screens'
 * values survive. Centres are stored with menuBarTopRight() subtracted and answered with it added,
 * so both directions must use the same reference point.
 */
#include "ZKDirectoryAttributesMgr.h"

#include "ZKDefaultDirectory.h"
#include "ZKLog.h"
#include "ZKPoint.h"
#include "ZKPropertyListValues.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>

namespace {
// Both names are written into the attribute files: with another spelling, what is already stored
// would no longer be found.
const QString kIconCenters = QStringLiteral("icp");
const QString kFilters = QStringLiteral("fltr");

QVariant pointValue(const QPointF &p)
{
    return QVariantMap{{QStringLiteral("x"), p.x()}, {QStringLiteral("y"), p.y()}};
}

// A stored point, its types checked; ZKInvalidPoint for anything else.
QPointF pointFromValue(const QVariant &value)
{
    if (value.metaType().id() != QMetaType::QVariantMap)
        return ZKInvalidPoint;
    const QVariantMap m = value.toMap();
    const QVariant x = m.value(QStringLiteral("x")), y = m.value(QStringLiteral("y"));
    auto number = [](const QVariant &v) {
        const int t = v.metaType().id();
        return t == QMetaType::Double || t == QMetaType::LongLong || t == QMetaType::Int;
    };
    if (!number(x) || !number(y))
        return ZKInvalidPoint;
    const QPointF p(x.toDouble(), y.toDouble());
    return ZKIsValidPoint(p) ? p : ZKInvalidPoint;
}
}

ZKDirectoryAttributesMgr::ZKDirectoryAttributesMgr() : ZKDirectoryAttributesMgr(defaultSettingsFolder()) {}

ZKDirectoryAttributesMgr::ZKDirectoryAttributesMgr(const QString &settingsFolder, QObject *parent) : QObject(parent)
{
    // mkpath() also succeeds for a folder that exists but is read-only, hence the separate test
    // for writing. When either fails, m_settingsFolder stays empty and every ZKDirectoryAttributes
    // made here lives in memory only.
    if (!settingsFolder.isEmpty() && QDir().mkpath(settingsFolder) && QFileInfo(settingsFolder).isWritable())
        m_settingsFolder = settingsFolder;
    else
        ZKLog("ZKDirectoryAttributesMgr", "pathToSettingsFolder",
              QStringLiteral("%1 cannot be used: icon positions are kept for this run only").arg(settingsFolder));
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // A null point means "not worked out yet", so clearing it makes the next menuBarTopRight()
        // ask the primary screen again. A point given through setMenuBarTopRight() is left alone.
        auto reset = [this] {
            if (!m_menuBarSet)
                m_menuBarTopRight = QPointF();
        };
        connect(app, &QGuiApplication::primaryScreenChanged, this, reset);
        connect(app, &QGuiApplication::screenAdded, this, reset);
        connect(app, &QGuiApplication::screenRemoved, this, reset);
        if (QScreen *primary = app->primaryScreen())
            connect(primary, &QScreen::geometryChanged, this, reset);
    }
}

QString ZKDirectoryAttributesMgr::defaultSettingsFolder()
{
    const ZKFileDescPtr library = ZKDefaultDirectory::userLibrary();
    return library ? library->path() + QStringLiteral("/Ombrix/Settings/Desktop") : QString();
}

ZKDirectoryAttributes *ZKDirectoryAttributesMgr::attributesForDirectory(const ZKFileDescPtr &directory)
{
    const QString key = ZKDirectoryAttributes::folderKey(directory);
    if (ZKDirectoryAttributes *a = m_attributes.value(key))
        return a;
    // The object is a child of this manager, so the plain pointers in m_attributes stay valid as
    // long as the manager does; callers must not delete them.
    auto *a = new ZKDirectoryAttributes(directory && !directory->isComputer() ? directory : ZKDefaultDirectory::computer(),
                                        m_settingsFolder, this);
    m_attributes.insert(key, a);
    return a;
}

ZKDirectoryAttributes *ZKDirectoryAttributesMgr::attributesForItem(const ZKFileDescPtr &item)
{
    if (!item)
        return nullptr;
    if (item->isVolume())
        return attributesForDirectory(nullptr);
    // An item without a parent has nowhere to keep attributes: reading then answers ZKInvalidPoint
    // and storing does nothing.
    const ZKFileDescPtr parent = item->parentDesc();
    return parent ? attributesForDirectory(parent) : nullptr;
}

// The test for an empty key matters on the first call, when a null rectangle would equal the
// untouched m_lastScreenRect and no string has been made yet.
QString ZKDirectoryAttributesMgr::screenKey(const QRectF &screenRect)
{
    // A layout pass asks for every icon with the same frame: its string is made once.
    if (screenRect != m_lastScreenRect || m_lastScreenKey.isEmpty()) {
        m_lastScreenRect = screenRect;
        m_lastScreenKey = ZKStringFromRect(screenRect);
    }
    return m_lastScreenKey;
}

QPointF ZKDirectoryAttributesMgr::menuBarTopRight()
{
    if (!m_menuBarSet && m_menuBarTopRight.isNull()) {
        if (QScreen *primary = QGuiApplication::primaryScreen()) {
            // x + width rather than QRect::right(), which is one less: a primary screen at (0, 0)
            // of 1920×1080 gives (1920, 0), not (1919, 0).
            const QRect g = primary->geometry();
            m_menuBarTopRight = QPointF(g.x() + g.width(), g.y());
        }
    }
    return m_menuBarTopRight;
}

// Tries the point stored for this very screen frame, then the first usable one in the map's key
// order. For example, a centre at (1800, 100) with the reference at (1920, 0) is stored as (-120,
// 100); once the screen is 2560 wide it is found under the old frame's key and answered as (2440,
// 100), with *guessed set.
QPointF ZKDirectoryAttributesMgr::iconCenterPointForDesc(const ZKFileDescPtr &item, const QRectF &screenRect, bool *guessed)
{
    if (guessed)
        *guessed = false;
    ZKDirectoryAttributes *a = attributesForItem(item);
    if (!a)
        return ZKInvalidPoint;
    const QVariantMap d = a->attributeForKey(kIconCenters, item).toMap();
    if (d.isEmpty())
        return ZKInvalidPoint;
    QPointF p = pointFromValue(d.value(screenKey(screenRect)));
    if (p == ZKInvalidPoint) {
        for (auto it = d.cbegin(); it != d.cend() && p == ZKInvalidPoint; ++it)
            p = pointFromValue(it.value());
        if (p == ZKInvalidPoint)
            return ZKInvalidPoint;
        if (guessed)
            *guessed = true;
    }
    // The sum is checked again, not just the stored offset. *guessed may already be true when this
    // ends in ZKInvalidPoint, so callers should test the point first.
    const QPointF centre = p + menuBarTopRight();
    return ZKIsValidPoint(centre) ? centre : ZKInvalidPoint;
}

void ZKDirectoryAttributesMgr::setIconCenterPoint(const QPointF &center, const ZKFileDescPtr &item, const QRectF &screenRect)
{
    if (!ZKIsValidPoint(center))
        return;
    ZKDirectoryAttributes *a = attributesForItem(item);
    if (!a)
        return;
    QVariantMap d = a->attributeForKey(kIconCenters, item).toMap();
    const QString key = screenKey(screenRect);
    const QVariant value = pointValue(center - menuBarTopRight());
    // An unchanged place ends here, before anything is handed to the dictionary.
    if (d.value(key) == value)
        return;
    d.insert(key, value);
    a->setAttributeForKey(d, kIconCenters, item);
}

QStringList ZKDirectoryAttributesMgr::filteredFilesForScreenKey(const QString &key)
{
    ZKDirectoryAttributes *a = attributesForDirectory(nullptr);
    const QVariantMap d = a->attributeForKey(kFilters, ZKDefaultDirectory::computer()).toMap();
    const QVariant v = d.value(key);
    QStringList out;
    // The setter puts in a QStringList, but a list of variants is taken too; its entries that are
    // not strings are dropped one by one.
    if (v.metaType().id() != QMetaType::QVariantList && v.metaType().id() != QMetaType::QStringList)
        return out;
    for (const QVariant &p : v.toList())
        if (p.metaType().id() == QMetaType::QString)
            out.append(p.toString());
    return out;
}

void ZKDirectoryAttributesMgr::setFilteredFilesForScreenKey(const QStringList &paths, const QString &key)
{
    ZKDirectoryAttributes *a = attributesForDirectory(nullptr);
    const ZKFileDescPtr computer = ZKDefaultDirectory::computer();
    QVariantMap d = a->attributeForKey(kFilters, computer).toMap();
    // A missing key also converts to an empty list, so without contains() an empty list could
    // never be stored for a new screen.
    if (d.value(key).toStringList() == paths && d.contains(key))
        return;
    d.insert(key, paths);
    a->setAttributeForKey(d, kFilters, computer);
}

void ZKDirectoryAttributesMgr::flush()
{
    for (ZKDirectoryAttributes *a : std::as_const(m_attributes))
        a->persistentDictionary()->flush();
}
