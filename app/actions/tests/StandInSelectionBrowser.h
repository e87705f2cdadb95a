// A browser as the shared command handler sees it, for tests: a folder shown, a selection, and the
// notification its attribute changes are posted under. No window and no view.
#pragma once

#include "ZKSharedActionDelegate.h"

#include <QRect>
#include <QString>

class StandInSelectionBrowser : public ZKSharedActionDelegate {
public:
    explicit StandInSelectionBrowser(QString notificationName) : notification(std::move(notificationName)) {}

    ZKFileDescPtr folder;
    ZKFileDescList selection;
    QString notification;

    ZKFileServerRequestPtr serverRequest_SAD() const override { return nullptr; }
    ZKFileDescList selectedDescs_SAD(bool) const override { return selection; }
    ZKFileDescPtr firstSelectedDesc_SAD(bool) const override { return selection.value(0); }
    qsizetype numItemsSelected_SAD() const override { return selection.size(); }
    QWidget *window_SAD() const override { return nullptr; }
    ZKFileDescPtr actionTargetDirectory_SAD() const override { return folder; }
    ZKFileDescPtr actionTargetInSelectedDirectory_SAD() const override { return folder; }
    bool treatPackagesAsFolders_SAD() const override { return false; }
    ZKFileDescPtr containingDirectory_SAD() const override { return folder; }
    void clearFileFilter_SAD() override {}
    QString modifyAttributeNotificationName_SAD() const override { return notification; }
    QRect screenRectForItemWithDesc_SAD(const ZKFileDescPtr &, QRect *) const override { return {}; }
    QWidget *view_SAD() const override { return nullptr; }
};
