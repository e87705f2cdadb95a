#pragma once
// The questions a browser's shared action handler asks about the browser it acts on; answered by
// every browser view controller (and by the find window for its results).

#include "ZKFileServerRequest.h"

#include <QRect>
#include <QString>

class QWidget;

class ZKSharedActionDelegate {
public:
    virtual ~ZKSharedActionDelegate() = default;
    virtual ZKFileServerRequestPtr serverRequest_SAD() const = 0;
    virtual ZKFileDescList selectedDescs_SAD(bool resolveAliases) const = 0;
    virtual ZKFileDescPtr firstSelectedDesc_SAD(bool resolveAliases) const = 0;
    virtual qsizetype numItemsSelected_SAD() const = 0;
    virtual QWidget *window_SAD() const = 0;
    virtual ZKFileDescPtr actionTargetDirectory_SAD() const = 0;
    virtual ZKFileDescPtr actionTargetInSelectedDirectory_SAD() const = 0;
    virtual bool treatPackagesAsFolders_SAD() const = 0;
    virtual ZKFileDescPtr containingDirectory_SAD() const = 0;
    virtual void clearFileFilter_SAD() = 0;
    virtual QString modifyAttributeNotificationName_SAD() const = 0;
    virtual QRect screenRectForItemWithDesc_SAD(const ZKFileDescPtr &desc, QRect *iconRect) const = 0;
    virtual QWidget *view_SAD() const = 0;
};
