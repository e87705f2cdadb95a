#pragma once
// ZKDigestpanel: the checksum menu plug-in. Its item "Calculate Checksum" (itself: MD5) carries a
// submenu of one item per digest; each opens a checksum sheet over the selection of the active
// browser. Items handed over from elsewhere are not taken.

#include "ZKDigester.h"
#include "ZKMenuPluginProtocol.h"

class ZKPluginHostProtocol;
class QMenu;

class ZKDigestpanel final : public ZKMenuPluginProtocol {
public:
    explicit ZKDigestpanel(ZKPluginHostProtocol *host) : m_host(host) {}

    QAction *menuItem() override;
    QAction *contextualMenuItem() override { return menuItem(); }

    // The sheet of that digest over the host's selection; nothing without a selection.
    void showChecksumType(ZKDigester::Type type, int length);

private:
    QString localized(const char *title) const;
    ZKPluginHostProtocol *m_host;
};

class ZKDigestpanelClass final : public ZKMenuPluginClass {
public:
    std::unique_ptr<ZKMenuPluginProtocol> plugin(ZKPluginHostProtocol *host) override
    {
        return std::make_unique<ZKDigestpanel>(host);
    }
};
