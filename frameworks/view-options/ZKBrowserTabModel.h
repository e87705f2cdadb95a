#pragma once
// One tab of a browser window's pane: its view style and folder, and the items to select when it
// opens (never archived or copied). Archived as {"$class": "ZKBrowserTabModel", "BrowserStyle":
// integer (always), "Path": string (only when set)}.

#include "ZKFileDesc.h"
#include "ZKKeyedArchive.h"

#include <QList>
#include <QString>
#include <memory>

class ZKBrowserTabModel;
using ZKBrowserTabModelPtr = std::shared_ptr<ZKBrowserTabModel>;

class ZKBrowserTabModel {
public:
    static QString staticClassName() { return QStringLiteral("ZKBrowserTabModel"); }
    // A new tab: the view style of new windows (user default "kZKNewWindowsViewType"), no folder.
    static ZKBrowserTabModelPtr create();
    // From an archive; an archive without "BrowserStyle" gives style 0 (no style).
    static ZKBrowserTabModelPtr fromCoder(const ZKKeyedUnarchiver &coder);
    ZKKeyedArchiver archive() const;
    // Through the archive: the copy keeps style and path, not the items to select.
    ZKBrowserTabModelPtr copy() const;
    // A list of tabs as their archives, and back (unreadable archives are skipped and logged
    // with `owner`).
    static QVariantList archiveTabs(const QList<ZKBrowserTabModelPtr> &tabs);
    static QList<ZKBrowserTabModelPtr> unarchiveTabs(const QVariantList &archives, const QString &owner);

    int browserStyle() const { return m_browserStyle; }
    void setBrowserStyle(int style) { m_browserStyle = style; }
    const QString &path() const { return m_path; }   // a null string: no folder
    void setPath(const QString &path) { m_path = path; }
    const ZKFileDescList &selectDescs() const { return m_selectDescs; }
    void setSelectDescs(const ZKFileDescList &descs) { m_selectDescs = descs; }

private:
    ZKBrowserTabModel() = default;
    int m_browserStyle = 0;
    QString m_path;
    ZKFileDescList m_selectDescs;
};
