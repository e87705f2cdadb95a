#pragma once
// How a file server lists: sorting and grouping, filters, and the display options the items'
// texts use. Made from the dictionary of a browser's view options with settings().
//
// A server listens to the settings it holds: a setter that changes the order or the filter makes
// it arrange its requests again (will-update, did-update); one that changes only how items look
// makes it deliver the same items again. Main thread only.

#include "ZKFileServerAttributes.h"

#include <QColor>
#include <QFont>
#include <QVariantList>
#include <QVariantMap>
#include <array>
#include <functional>
#include <memory>

class ZKFileServerSettings;
using ZKFileServerSettingsPtr = std::shared_ptr<ZKFileServerSettings>;

class ZKFileServerSettings {
public:
    enum Change : unsigned { Order = 1, Filter = 2, Display = 4, FolderSizes = 8 };

    ZKFileServerSettings() = default;
    // Keys: "sortDescriptors" (a ZKSortDescriptors or a list of {"key", "ascending"} maps),
    // "textFont", "textColor", "boldFolders", "italicizeAliases", "dimInvisibles",
    // "treatPackagesAsFolders", "alwaysShowFileExtensions", "smartSort", "showIconPreview",
    // "hideInvisibles", "useRelativeDates", "calculateFolderSizes", "hideHardDisks",
    // "hideRemovableMedia", "hideNetworkServers", "hideNetworkVolume",
    // "showIconPreviewOnNetworkVolumes", "smartSortOrderArray". Missing keys keep their defaults.
    static ZKFileServerSettingsPtr settings(const QVariantMap &dict);
    ZKFileServerSettingsPtr copy() const;

    const ZKSortDescriptors &sortDescriptors() const { return m_sortDescriptors; }
    void setSortDescriptors(const ZKSortDescriptors &d);
    // The sort and arrangement as numbers (Part of the sort model: 0 arrangement means none).
    ZKAttributeID sortAttribute() const;
    ZKAttributeID arrangeAttribute() const;

    const QFont &textFont() const { return m_textFont; }
    void setTextFont(const QFont &f);
    const QColor &textColor() const { return m_textColor; }
    void setTextColor(const QColor &c);

#define ZK_FLAG(getter, setter, change, def) \
    bool getter() const { return m_##getter; } \
    void setter(bool v) { if (m_##getter != v) { m_##getter = v; changed(change); } }
    ZK_FLAG(hideInvisibles, setHideInvisibles, Filter, true)
    ZK_FLAG(boldFolders, setBoldFolders, Display, false)
    ZK_FLAG(italicizeAliases, setItalicizeAliases, Display, false)
    ZK_FLAG(dimInvisibles, setDimInvisibles, Display, false)
    ZK_FLAG(treatPackagesAsFolders, setTreatPackagesAsFolders, Display, false)
    ZK_FLAG(alwaysShowFileExtensions, setAlwaysShowFileExtensions, Display, true)
    ZK_FLAG(smartSort, setSmartSort, Order, true)
    ZK_FLAG(showIconPreview, setShowIconPreview, Display, false)
    ZK_FLAG(useRelativeDates, setUseRelativeDates, Display, true)
    ZK_FLAG(calculateFolderSizes, setCalculateFolderSizes, FolderSizes, false)
    ZK_FLAG(hideHardDisks, setHideHardDisks, Filter, false)
    ZK_FLAG(hideRemovableMedia, setHideRemovableMedia, Filter, false)
    ZK_FLAG(hideNetworkServers, setHideNetworkServers, Filter, false)
    // Whether the computer root leaves a volume of this kind out: a network volume by
    // hideNetworkServers, another ejectable one by hideRemovableMedia, any other (a hard disk) by
    // hideHardDisks.
    bool hidesVolume(bool ejectable, bool network) const
    {
        return network ? m_hideNetworkServers : ejectable ? m_hideRemovableMedia : m_hideHardDisks;
    }
    bool hidesAnyVolume() const { return m_hideHardDisks || m_hideRemovableMedia || m_hideNetworkServers; }
    ZK_FLAG(hideNetworkVolume, setHideNetworkVolume, Filter, false)
    ZK_FLAG(showIconPreviewOnNetworkVolumes, setShowIconPreviewOnNetworkVolumes, Display, false)
#undef ZK_FLAG

    // Smart sort: kinds of items listed before the others, in this order. Each entry is
    // {"type": 0 applications, 1 packages, 2 folders, 3 files; "enabled": bool}.
    const QVariantList &smartSortOrderArray() const { return m_smartSortOrderArray; }
    void setSmartSortOrderArray(const QVariantList &a);
    static QVariantList defaultSmartSortOrderArray();
    // The rank of each kind (index by type) under smart sort: enabled kinds in their order,
    // every disabled kind after them, together.
    std::array<int, 4> smartSortRanks() const;

    // The server that holds these settings; called with the changed aspects (Change bits).
    void setChangeHandler(std::function<void(unsigned)> handler) { m_handler = std::move(handler); }

private:
    void changed(unsigned what) { if (m_handler) m_handler(what); }

    ZKSortDescriptors m_sortDescriptors{ZKSortDescriptor{ZKAttributeName, true}};
    QFont m_textFont;
    QColor m_textColor;
    bool m_hideInvisibles = true;
    bool m_boldFolders = false;
    bool m_italicizeAliases = false;
    bool m_dimInvisibles = false;
    bool m_treatPackagesAsFolders = false;
    bool m_alwaysShowFileExtensions = true;
    bool m_smartSort = true;
    bool m_showIconPreview = false;
    bool m_useRelativeDates = true;
    bool m_calculateFolderSizes = false;
    bool m_hideHardDisks = false;
    bool m_hideRemovableMedia = false;
    bool m_hideNetworkServers = false;
    bool m_hideNetworkVolume = false;
    bool m_showIconPreviewOnNetworkVolumes = false;
    QVariantList m_smartSortOrderArray = defaultSmartSortOrderArray();
    std::function<void(unsigned)> m_handler;
};

Q_DECLARE_METATYPE(ZKSortDescriptors)
