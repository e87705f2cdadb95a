#pragma once
// The layout of one browser window: which bars are shown, one or two panes and how, the divider
// positions, the window frame and toolbar state, the tabs of each pane, and further per-window
// settings by key in a defaults container.
//
// A model that follows the default (syncWithDefaultOptionModel(true)) copies each change of its
// bars, panes, dividers, window state and toolbar state, and of its container's values, into the
// default model of ZKBrowserOptionsModelMgr, which then saves itself; its tabs never reach the
// default.
//
// Archive (keyed, in this order): "a" showPathNavigator, "b" showBookmarksBar, "c" showStatusBar,
// "d" tabModels, "e" selectedTab, "f" altTabModels, "g" altSelectedTab, "h" windowState,
// "o" toolbarState, "r" showDualBrowser, "s" verticalDualBrowser, "x" dualBrowserSwapped,
// "xx" altBrowserActive, "w" horizontalDividerPosition, "y" verticalDividerPosition,
// "u" syncWithDefaultModel, "t" the container's data (only when it has any). Missing keys keep
// their initial values; values of the wrong type read as missing. Tab lists are archived only when
// they hold tabs (an empty list and none are the same).
// Main thread only.

#include "ZKBrowserTabModel.h"
#include "ZKDefaultsContainer.h"
#include "ZKModelObject.h"
#include "ZKWindowStateModel.h"

class ZKBrowserOptionsModel;
using ZKBrowserOptionsModelPtr = std::shared_ptr<ZKBrowserOptionsModel>;

class ZKBrowserOptionsModel : public ZKModelObject, public ZKDefaultsContainerDelegate {
public:
    static QString staticClassName() { return QStringLiteral("ZKBrowserOptionsModel"); }
    // A model with every field at its initial value.
    static ZKBrowserOptionsModelPtr create();
    static ZKBrowserOptionsModelPtr fromCoder(const ZKKeyedUnarchiver &coder);
    ~ZKBrowserOptionsModel() override;

    QString className() const override { return staticClassName(); }
    QStringList keyPaths() const override;
    void encodeWithCoder(ZKKeyedArchiver &coder) const override;
    // Through the archive: a deep copy (tabs copied) with everything the archive holds.
    ZKBrowserOptionsModelPtr copy() const;

    void syncWithDefaultOptionModel(bool follow);
    void modelChanged(const ZKNotification &n);
    void containerWasModified(ZKDefaultsContainer *container, const QStringList &updatedKeys) override;
    bool shouldRestoreWindowState() const;
    ZKDefaultsClient &defaultsClient() { return m_defaultsContainer->client(); }
    ZKDefaultsContainer *defaultsContainer() const { return m_defaultsContainer.get(); }
    QString description() const;

    bool showPathNavigator() const { return m_showPathNavigator; }
    void setShowPathNavigator(bool v) { set(m_showPathNavigator, v, QStringLiteral("showPathNavigator")); }
    bool showBookmarksBar() const { return m_showBookmarksBar; }
    void setShowBookmarksBar(bool v) { set(m_showBookmarksBar, v, QStringLiteral("showBookmarksBar")); }
    bool showStatusBar() const { return m_showStatusBar; }
    void setShowStatusBar(bool v) { set(m_showStatusBar, v, QStringLiteral("showStatusBar")); }
    bool showDualBrowser() const { return m_showDualBrowser; }
    void setShowDualBrowser(bool v) { set(m_showDualBrowser, v, QStringLiteral("showDualBrowser")); }
    bool allowsDualBrowser() const { return m_allowsDualBrowser; }
    void setAllowsDualBrowser(bool v) { set(m_allowsDualBrowser, v, QStringLiteral("allowsDualBrowser")); }
    bool verticalDualBrowser() const { return m_verticalDualBrowser; }
    void setVerticalDualBrowser(bool v) { set(m_verticalDualBrowser, v, QStringLiteral("verticalDualBrowser")); }
    bool dualBrowserSwapped() const { return m_dualBrowserSwapped; }
    void setDualBrowserSwapped(bool v) { set(m_dualBrowserSwapped, v, QStringLiteral("dualBrowserSwapped")); }
    bool altBrowserActive() const { return m_altBrowserActive; }
    void setAltBrowserActive(bool v) { set(m_altBrowserActive, v, QStringLiteral("altBrowserActive")); }
    bool defaultsContainer_manualUpdate() const { return m_manualUpdate; }
    void setDefaultsContainer_manualUpdate(bool v) { set(m_manualUpdate, v, QStringLiteral("defaultsContainer_manualUpdate")); }
    bool syncWithDefaultModel() const { return m_syncWithDefaultModel; }
    int toolbarState() const { return m_toolbarState; }
    void setToolbarState(int v) { set(m_toolbarState, v, QStringLiteral("toolbarState")); }
    const QList<ZKBrowserTabModelPtr> &tabModels() const { return m_tabModels; }
    void setTabModels(const QList<ZKBrowserTabModelPtr> &v) { set(m_tabModels, v, QStringLiteral("tabModels")); }
    qint64 selectedTab() const { return m_selectedTab; }
    void setSelectedTab(qint64 v) { set(m_selectedTab, v, QStringLiteral("selectedTab")); }
    const QList<ZKBrowserTabModelPtr> &altTabModels() const { return m_altTabModels; }
    void setAltTabModels(const QList<ZKBrowserTabModelPtr> &v) { set(m_altTabModels, v, QStringLiteral("altTabModels")); }
    qint64 altSelectedTab() const { return m_altSelectedTab; }
    void setAltSelectedTab(qint64 v) { set(m_altSelectedTab, v, QStringLiteral("altSelectedTab")); }
    const ZKWindowStateModel &windowState() const { return m_windowState; }
    void setWindowState(const ZKWindowStateModel &v) { set(m_windowState, v, QStringLiteral("windowState")); }
    // 0 or less: none set (the window centres the divider).
    double horizontalDividerPosition() const { return m_horizontalDividerPosition; }
    void setHorizontalDividerPosition(double v) { set(m_horizontalDividerPosition, v, QStringLiteral("horizontalDividerPosition")); }
    double verticalDividerPosition() const { return m_verticalDividerPosition; }
    void setVerticalDividerPosition(double v) { set(m_verticalDividerPosition, v, QStringLiteral("verticalDividerPosition")); }

private:
    ZKBrowserOptionsModel();
    template <class T>
    void set(T &field, const T &value, const QString &key)
    {
        field = value;
        didChangeValueForKey(key);
    }
    // The value of a key path as text, for description().
    QString textForKeyPath(const QString &keyPath) const;

    bool m_showPathNavigator = true;
    bool m_showBookmarksBar = true;
    bool m_showStatusBar = true;
    bool m_showDualBrowser = false;
    bool m_allowsDualBrowser = true;
    bool m_verticalDualBrowser = false;
    bool m_dualBrowserSwapped = false;
    bool m_altBrowserActive = false;
    bool m_manualUpdate = false;
    bool m_syncWithDefaultModel = false;
    int m_toolbarState = 0;
    QList<ZKBrowserTabModelPtr> m_tabModels;
    qint64 m_selectedTab = 0;
    QList<ZKBrowserTabModelPtr> m_altTabModels;
    qint64 m_altSelectedTab = 0;
    ZKWindowStateModel m_windowState;
    double m_horizontalDividerPosition = -20.0;
    double m_verticalDividerPosition = 120.0;
    std::unique_ptr<ZKDefaultsContainer> m_defaultsContainer;
};

// The document of a browser window offers its window's options.
class ZKBrowserOptionsDelegate {
public:
    virtual ~ZKBrowserOptionsDelegate() = default;
    virtual ZKBrowserOptionsModelPtr browserOptions() const = 0;
};
