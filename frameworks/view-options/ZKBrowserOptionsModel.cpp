/*
 * Holds the view state of a browser: two tab lists with their selections, the visible bars, the
 * dual-browser layout, the window state and a container of further defaults. It is saved to and
 * restored from a keyed archive, and copying goes through the same archive. While
 * m_syncWithDefaultModel is set, changes also flow one way into the shared default model:
 * modelChanged forwards properties and containerWasModified forwards container entries. Tab lists
 * and selections are held back from that flow. When restoring, the fields must be in place before
 * syncing is switched on.
 */
#include "ZKBrowserOptionsModel.h"
#include "ZKBrowserOptionsModelMgr.h"

#include "ZKLog.h"

namespace {
QVariantList archiveTabs(const QList<ZKBrowserTabModelPtr> &tabs)
{
    return ZKBrowserTabModel::archiveTabs(tabs);
}

// The key becomes part of a label such as ZKBrowserOptionsModel "d", which tells the main tab list
// from the alternate one under "f".
QList<ZKBrowserTabModelPtr> unarchiveTabs(const ZKKeyedUnarchiver &coder, const QString &key)
{
    return ZKBrowserTabModel::unarchiveTabs(coder.decodeArray(key), QStringLiteral("ZKBrowserOptionsModel \"%1\"").arg(key));
}

} // namespace

// The container is given a raw pointer to this model as its delegate. Whoever drops or replaces
// the container has to clear that pointer, as the destructor and fromCoder do.
ZKBrowserOptionsModel::ZKBrowserOptionsModel()
    : m_defaultsContainer(ZKDefaultsContainer::defaultsContainer(this))
{
}

ZKBrowserOptionsModelPtr ZKBrowserOptionsModel::create()
{
    return ZKBrowserOptionsModelPtr(new ZKBrowserOptionsModel);
}

ZKBrowserOptionsModel::~ZKBrowserOptionsModel()
{
    // The observer's lambda captures this, so it must not outlive the model. The removal is
    // unconditional and does not depend on the sync flag.
    removeObserver(this);
    m_defaultsContainer->clearDelegate();
}

// These names are also matched as strings in modelChanged and textForKeyPath. A new property needs
// a branch in both: without one, modelChanged only logs it and the description shows it with no
// value. The order here is the order of the description.
QStringList ZKBrowserOptionsModel::keyPaths() const
{
    static const QStringList paths{
        QStringLiteral("defaultsContainer_manualUpdate"), QStringLiteral("showPathNavigator"), QStringLiteral("showBookmarksBar"),
        QStringLiteral("showStatusBar"), QStringLiteral("tabModels"), QStringLiteral("selectedTab"), QStringLiteral("altTabModels"),
        QStringLiteral("altSelectedTab"), QStringLiteral("windowState"), QStringLiteral("toolbarState"), QStringLiteral("showDualBrowser"),
        QStringLiteral("verticalDualBrowser"), QStringLiteral("dualBrowserSwapped"), QStringLiteral("altBrowserActive"),
        QStringLiteral("horizontalDividerPosition"), QStringLiteral("verticalDividerPosition")};
    return paths;
}

// Builds a fresh model and assigns the members directly instead of through the setters. The
// one-letter keys have to match those in encodeWithCoder.
ZKBrowserOptionsModelPtr ZKBrowserOptionsModel::fromCoder(const ZKKeyedUnarchiver &c)
{
    ZKBrowserOptionsModelPtr m = create();
    // Fields whose key is missing (or holds the wrong type) keep their initial values.
    m->m_showPathNavigator = c.decodeBool(QStringLiteral("a"), m->m_showPathNavigator);
    m->m_showBookmarksBar = c.decodeBool(QStringLiteral("b"), m->m_showBookmarksBar);
    m->m_showStatusBar = c.decodeBool(QStringLiteral("c"), m->m_showStatusBar);
    // The key is left out when the list was empty at saving, so its absence is normal and the
    // initial list stays.
    if (c.contains(QStringLiteral("d")))
        m->m_tabModels = unarchiveTabs(c, QStringLiteral("d"));
    m->m_selectedTab = c.decodeInteger(QStringLiteral("e"), m->m_selectedTab);
    if (c.contains(QStringLiteral("f")))
        m->m_altTabModels = unarchiveTabs(c, QStringLiteral("f"));
    m->m_altSelectedTab = c.decodeInteger(QStringLiteral("g"), m->m_altSelectedTab);
    if (auto state = c.decodeObject(QStringLiteral("h"), ZKWindowStateModel::staticClassName()))
        m->m_windowState = ZKWindowStateModel::fromCoder(*state);
    m->m_toolbarState = int(c.decodeInteger(QStringLiteral("o"), m->m_toolbarState));
    m->m_showDualBrowser = c.decodeBool(QStringLiteral("r"), m->m_showDualBrowser);
    m->m_verticalDualBrowser = c.decodeBool(QStringLiteral("s"), m->m_verticalDualBrowser);
    m->m_dualBrowserSwapped = c.decodeBool(QStringLiteral("x"), m->m_dualBrowserSwapped);
    m->m_altBrowserActive = c.decodeBool(QStringLiteral("xx"), m->m_altBrowserActive);
    m->m_horizontalDividerPosition = c.decodeDouble(QStringLiteral("w"), m->m_horizontalDividerPosition);
    m->m_verticalDividerPosition = c.decodeDouble(QStringLiteral("y"), m->m_verticalDividerPosition);
    // Only read here and applied at the very end, once all the fields are set.
    const bool follow = c.decodeBool(QStringLiteral("u"), false);
    const QByteArray containerData = c.decodeData(QStringLiteral("t"));
    // With no stored data, the container made by the constructor stays in use. Otherwise the old
    // one is detached first, so that it no longer refers to this model when it is replaced.
    if (!containerData.isEmpty()) {
        m->m_defaultsContainer->clearDelegate();
        m->m_defaultsContainer = ZKDefaultsContainer::defaultsContainer(m.get(), containerData);
    }
    // Decoding errors are logged but do not stop the restore; the caller still gets a model with
    // whatever could be read.
    if (!c.errors().isEmpty())
        ZKLog("ZKBrowserOptionsModel", "initWithCoder:", c.errors().join(QStringLiteral("; ")));
    // Must come last: observing starts here, so the values restored above are not treated as user
    // changes and pushed into the default model.
    m->syncWithDefaultOptionModel(follow);
    return m;
}

// The keys are the storage format: renaming one makes fromCoder fall back to the initial value for
// archives already saved. Empty tab lists and empty container data are omitted, which fromCoder
// accepts. m_manualUpdate is not stored.
void ZKBrowserOptionsModel::encodeWithCoder(ZKKeyedArchiver &c) const
{
    c.encode(QStringLiteral("a"), m_showPathNavigator);
    c.encode(QStringLiteral("b"), m_showBookmarksBar);
    c.encode(QStringLiteral("c"), m_showStatusBar);
    if (!m_tabModels.isEmpty())
        c.encode(QStringLiteral("d"), archiveTabs(m_tabModels));
    c.encode(QStringLiteral("e"), m_selectedTab);
    if (!m_altTabModels.isEmpty())
        c.encode(QStringLiteral("f"), archiveTabs(m_altTabModels));
    c.encode(QStringLiteral("g"), m_altSelectedTab);
    c.encode(QStringLiteral("h"), m_windowState.archive());
    c.encode(QStringLiteral("o"), qint64(m_toolbarState));
    c.encode(QStringLiteral("r"), m_showDualBrowser);
    c.encode(QStringLiteral("s"), m_verticalDualBrowser);
    c.encode(QStringLiteral("x"), m_dualBrowserSwapped);
    c.encode(QStringLiteral("xx"), m_altBrowserActive);
    c.encode(QStringLiteral("w"), m_horizontalDividerPosition);
    c.encode(QStringLiteral("y"), m_verticalDividerPosition);
    // Since the flag is archived, a model made by copy() follows the default as well and registers
    // an observer of its own.
    c.encode(QStringLiteral("u"), m_syncWithDefaultModel);
    const QByteArray data = m_defaultsContainer->data();
    if (!data.isEmpty())
        c.encode(QStringLiteral("t"), data);
}

// Copies by archiving and decoding again, so a field missing from encodeWithCoder or fromCoder is
// silently not copied. Returns null if the archive cannot be opened, which callers have to check.
ZKBrowserOptionsModelPtr ZKBrowserOptionsModel::copy() const
{
    auto coder = ZKKeyedUnarchiver::open(archive().archive(), staticClassName());
    return coder ? fromCoder(*coder) : nullptr;
}

void ZKBrowserOptionsModel::syncWithDefaultOptionModel(bool follow)
{
    // Keeps registration and flag in step: a second call with true would otherwise add another
    // observer, and each change would be forwarded twice.
    if (follow == m_syncWithDefaultModel)
        return;
    m_syncWithDefaultModel = follow;
    if (follow)
        addObserver(this, [this](const ZKNotification &n) { modelChanged(n); });
    else
        removeObserver(this);
}

// Pushes each changed property into the default model, reading the current member and not a value
// from the notification. Nothing flows back from the default to this model.
void ZKBrowserOptionsModel::modelChanged(const ZKNotification &n)
{
    const ZKBrowserOptionsModelPtr d = ZKBrowserOptionsModelMgr::sharedInstance().defaultOptionsModel();
    // The default model may itself be set to sync. It must not forward its changes to itself.
    if (!d || d.get() == this)
        return;
    for (const QString &key : n.changedKeys()) {
        if (key == QLatin1String("showPathNavigator"))
            d->setShowPathNavigator(m_showPathNavigator);
        else if (key == QLatin1String("showBookmarksBar"))
            d->setShowBookmarksBar(m_showBookmarksBar);
        else if (key == QLatin1String("showStatusBar"))
            d->setShowStatusBar(m_showStatusBar);
        else if (key == QLatin1String("windowState"))
            d->setWindowState(m_windowState);
        else if (key == QLatin1String("toolbarState"))
            d->setToolbarState(m_toolbarState);
        else if (key == QLatin1String("showDualBrowser"))
            d->setShowDualBrowser(m_showDualBrowser);
        else if (key == QLatin1String("verticalDualBrowser"))
            d->setVerticalDualBrowser(m_verticalDualBrowser);
        else if (key == QLatin1String("dualBrowserSwapped"))
            d->setDualBrowserSwapped(m_dualBrowserSwapped);
        else if (key == QLatin1String("altBrowserActive"))
            d->setAltBrowserActive(m_altBrowserActive);
        else if (key == QLatin1String("horizontalDividerPosition"))
            d->setHorizontalDividerPosition(m_horizontalDividerPosition);
        else if (key == QLatin1String("verticalDividerPosition"))
            d->setVerticalDividerPosition(m_verticalDividerPosition);
        else if (key == QLatin1String("tabModels") || key == QLatin1String("selectedTab") || key == QLatin1String("altTabModels")
                 || key == QLatin1String("altSelectedTab"))
            // The tabs of a window never reach the default.
            ZKLog("ZKBrowserOptionsModel", "modelChanged:", QStringLiteral("disabled save for key : %1").arg(key));
        else if (key != QLatin1String("defaultsContainer_manualUpdate"))
            ZKLog("ZKBrowserOptionsModel", "modelChanged:", QStringLiteral("modelChangedNotification : %1").arg(key));
    }
}

// Called with the keys that changed in the container. Just those entries are copied to the default
// model's container, and only while syncing.
void ZKBrowserOptionsModel::containerWasModified(ZKDefaultsContainer *, const QStringList &updatedKeys)
{
    // The flag's value means nothing; flipping it gives the container a property that changes on
    // each modification. This happens even when syncing is off. modelChanged deliberately ignores
    // this key, because the entries are forwarded below.
    setDefaultsContainer_manualUpdate(!m_manualUpdate);
    if (!m_syncWithDefaultModel)
        return;
    const ZKBrowserOptionsModelPtr d = ZKBrowserOptionsModelMgr::sharedInstance().defaultOptionsModel();
    if (!d || d.get() == this)
        return;
    for (const QString &key : updatedKeys)
        d->defaultsClient().setObject(defaultsClient().objectForKey(key), key);
}

// A model that follows the default never asks for its frame to be restored, even if it has one.
// Otherwise a stored frame is required.
bool ZKBrowserOptionsModel::shouldRestoreWindowState() const
{
    return !m_syncWithDefaultModel && m_windowState.hasFrame();
}

// Gives the readable value for one name from keyPaths(), or a null string for an unknown name.
// Booleans appear as 1 or 0.
QString ZKBrowserOptionsModel::textForKeyPath(const QString &k) const
{
    auto yesNo = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
    // Two tabs with styles 1 and 2 come out as ({1, /tmp}, {2, /usr}), and an empty list as ().
    auto tabs = [](const QList<ZKBrowserTabModelPtr> &list) {
        QStringList parts;
        for (const auto &t : list)
            parts << QStringLiteral("{%1, %2}").arg(t->browserStyle()).arg(t->path());
        return QStringLiteral("(%1)").arg(parts.join(QStringLiteral(", ")));
    };
    if (k == QLatin1String("defaultsContainer_manualUpdate")) return yesNo(m_manualUpdate);
    if (k == QLatin1String("showPathNavigator")) return yesNo(m_showPathNavigator);
    if (k == QLatin1String("showBookmarksBar")) return yesNo(m_showBookmarksBar);
    if (k == QLatin1String("showStatusBar")) return yesNo(m_showStatusBar);
    if (k == QLatin1String("tabModels")) return tabs(m_tabModels);
    if (k == QLatin1String("selectedTab")) return QString::number(m_selectedTab);
    if (k == QLatin1String("altTabModels")) return tabs(m_altTabModels);
    if (k == QLatin1String("altSelectedTab")) return QString::number(m_altSelectedTab);
    // Shows only the frame entry of the archived window state; without one the result is {}.
    if (k == QLatin1String("windowState")) return QStringLiteral("{%1}").arg(m_windowState.archive().archive().value(QStringLiteral("frame")).toString());
    if (k == QLatin1String("toolbarState")) return QString::number(m_toolbarState);
    if (k == QLatin1String("showDualBrowser")) return yesNo(m_showDualBrowser);
    if (k == QLatin1String("verticalDualBrowser")) return yesNo(m_verticalDualBrowser);
    if (k == QLatin1String("dualBrowserSwapped")) return yesNo(m_dualBrowserSwapped);
    if (k == QLatin1String("altBrowserActive")) return yesNo(m_altBrowserActive);
    if (k == QLatin1String("horizontalDividerPosition")) return QString::number(m_horizontalDividerPosition);
    if (k == QLatin1String("verticalDividerPosition")) return QString::number(m_verticalDividerPosition);
    return {};
}

QString ZKBrowserOptionsModel::description() const
{
    QString out;
    // The two-argument arg() fills both places in one pass, so a %1 or %2 inside a tab's path is
    // not mistaken for a placeholder.
    for (const QString &k : keyPaths())
        out += QStringLiteral("%1: %2").arg(k, textForKeyPath(k));
    return out;
}
