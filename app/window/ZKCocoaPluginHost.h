#pragma once
// The host object of menu plug-ins, as far as windows use it to read a browser's selection: a
// host with no fixed selection follows the live state of the browsers through the browser-state
// registry. A nil window and identifier 0 mean the current browser of the key, else main, browser
// window. Main thread only.

#include "ZKFileDesc.h"

#include <QRect>
#include <memory>

class QWidget;

class ZKCocoaPluginHost {
public:
    // A host with no fixed selection, no preference key and no parameters.
    static std::shared_ptr<ZKCocoaPluginHost> menuHost();
    // A host whose selection is fixed.
    explicit ZKCocoaPluginHost(ZKFileDescList fixedSelection = {}, bool hasFixedSelection = false);

    // The fixed selection when the host has one, else the browser's live selection.
    ZKFileDescList selection(QWidget *window, quint16 browserID) const;
    // The folder the browser shows.
    ZKFileDescPtr currentDirectory(QWidget *window, quint16 browserID) const;
    // The descriptor of a path, links not resolved.
    static ZKFileDescPtr makeFSItem(const QString &path);
    // The item's frame on screen in that browser; an empty rectangle when it is not shown.
    QRect frameForItem(const ZKFileDescPtr &item, QWidget *window, quint16 browserID) const;

private:
    ZKFileDescList m_fixedSelection;
    bool m_hasFixedSelection = false;
};
