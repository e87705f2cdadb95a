#pragma once
// Opening a set of items: what a double click, Return, the Open command or a module's double
// click asks for.
//
// The items are split into three streams: folders are shown through the revealer, everything else
// goes to the file launcher in one call, and all are recorded in the recent lists (folders,
// documents, applications; an application is both a document and an application). More than 15
// items are opened only after the person confirmed it ("disableWarnOpenManyItems" silences the
// question). Folders: the first goes where the behaviour says; each later one opens in a new tab
// (a new window when the reveal preference asks for windows), so none replaces another.
// Main thread only.

#include "ZKDoubleClickHandler.h"
#include "ZKRevealer.h"

#include <QPointer>
#include <QRect>
#include <QVariant>
#include <functional>

inline const QString kDisableWarnOpenManyItems = QStringLiteral("disableWarnOpenManyItems");

// Where the opened items are recorded (the recent documents, folders and applications).
class ZKRecentItemsRecorder {
public:
    virtual ~ZKRecentItemsRecorder() = default;
    virtual void addRecentFolders(const ZKFileDescList &folders) = 0;
    virtual void addRecentDocuments(const ZKFileDescList &documents) = 0;
    virtual void addRecentApplications(const ZKFileDescList &applications) = 0;
};

class ZKOpener {
public:
    // Above this many items the person is asked first.
    static constexpr qsizetype kOpenManyItemsThreshold = 15;
    // The launch flags handed to the launcher.
    static constexpr quint32 kLaunchDefaults = 1;

    static void openItems(const ZKFileDescList &descs, const ZKRevealParametersPtr &params, QWidget *sheetWindow,
                          ZKRevealBehavior behavior);

    // The recent lists (not owned; null records nothing). Set by the application.
    static void setRecentItemsRecorder(ZKRecentItemsRecorder *recorder);
    static ZKRecentItemsRecorder *recentItemsRecorder();

private:
    ZKOpener(const ZKFileDescList &descs, const ZKRevealParametersPtr &params, QWidget *sheetWindow,
             ZKRevealBehavior behavior);
    static void startOpenItems(const std::shared_ptr<ZKOpener> &opener);
    void doOpenItems(bool newWindowEvent);

    QPointer<QWidget> m_sheetWindow;
    ZKRevealParametersPtr m_params;
    ZKFileDescList m_descs;
    ZKRevealBehavior m_behavior;
};

// The answer to double clicks reported by modules and views: plays the opening animation from
// the clicked icon, then opens through the revealer (and so the opener).
class ZKDoubleClickDelegate : public ZKDoubleClickDelegateProtocol {
public:
    void handleDoubleClick(const QVariant &items, const QRect &startRect, QWidget *window,
                           const ZKRevealParametersPtr &params) override;
    // The frame of the first screen that the rectangle meets; the rectangle when none does.
    static QRect endZoomRect(const QRect &rect);
};
