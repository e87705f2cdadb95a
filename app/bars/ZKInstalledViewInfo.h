#pragma once
// The bars record of one browser pane, shared by the pane with its tab bar, path bar and status
// bar: which bars are installed, whether the path bar sits below the browser, and the height each
// bar takes. A bar that is not installed, or whose widget does not exist yet, takes height 0, so
// that nothing empty ever shows. Main thread only.

#include <memory>

class ZKInstalledViewInfo;
using ZKInstalledViewInfoPtr = std::shared_ptr<ZKInstalledViewInfo>;

class ZKInstalledViewInfo {
public:
    static ZKInstalledViewInfoPtr info() { return std::make_shared<ZKInstalledViewInfo>(); }

    bool tabBarInstalled() const { return m_tabBarInstalled; }
    void setTabBarInstalled(bool installed) { m_tabBarInstalled = installed; }
    bool pathBarInstalled() const { return m_pathBarInstalled; }
    void setPathBarInstalled(bool installed) { m_pathBarInstalled = installed; }
    bool pathBarOnBottom() const { return m_pathBarOnBottom; }
    void setPathBarOnBottom(bool onBottom) { m_pathBarOnBottom = onBottom; }

    // The full heights of the bars whose widgets exist; 0 while a bar has no widget.
    void setTabBarFullHeight(int height) { m_tabBarFullHeight = height; }
    void setPathBarFullHeight(int height) { m_pathBarFullHeight = height; }
    void setSharedFolderBarFullHeight(int height) { m_sharedFolderBarFullHeight = height; }

    int tabBarHeight() const { return m_tabBarInstalled ? m_tabBarFullHeight : 0; }
    int pathBarHeight() const { return m_pathBarInstalled ? m_pathBarFullHeight : 0; }
    int sharedFolderBarHeight() const { return m_sharedFolderBarFullHeight; }

private:
    bool m_tabBarInstalled = false;
    bool m_pathBarInstalled = false;
    bool m_pathBarOnBottom = false;
    int m_tabBarFullHeight = 0;
    int m_pathBarFullHeight = 0;
    int m_sharedFolderBarFullHeight = 0;
};
