#pragma once
// What the menu command manager asks about a selection while it builds a menu. Answered on the
// main thread, at once (a browser answers from its cached selection facts).

#include "ZKFileDesc.h"

#include <memory>

class ZKMenuCommandMgrDelegate {
public:
    virtual ~ZKMenuCommandMgrDelegate() = default;
    virtual qsizetype menuCommandMgr_numItemsSelected() const = 0;
    // The first selected item; `resolve` follows a symbolic link.
    virtual ZKFileDescPtr menuCommandMgr_firstSelectedDesc(bool resolve) const = 0;
    // Empty when nothing is selected.
    virtual ZKFileDescList menuCommandMgr_selectedDescs(bool resolve) const = 0;
    virtual bool menuCommandMgr_onlyAliasSelected() const = 0;
    virtual bool menuCommandMgr_onlyNoAliasSelected() const = 0;
    virtual bool menuCommandMgr_isPackageSelected(bool flag) const = 0;
    virtual bool menuCommandMgr_isDirectorySelected(bool flag) const = 0;
    virtual bool menuCommandMgr_isVolumeSelected() const = 0;
    virtual bool menuCommandMgr_onlyEjectableSelected() const = 0;
    virtual bool menuCommandMgr_isImageOrMediaSelected() const = 0;
    virtual bool menuCommandMgr_showInvisibles() const = 0;
    virtual bool menuCommandMgr_treatPackagesAsFolders() const = 0;
    virtual ZKFileDescPtr menuCommandMgr_containingDirectory() const = 0;
    virtual bool menuCommandMgr_isDesktop() const = 0;
};

// A browser's model as the manager's delegate. The model may go while a menu is open: then the
// answers are those of an empty selection.
class BrowserModel;
std::unique_ptr<ZKMenuCommandMgrDelegate> ZKMakeBrowserMenuDelegate(BrowserModel *model);
