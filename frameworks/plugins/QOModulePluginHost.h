#pragma once
// What a module is given to reach the browser and the file system: the host of the window (a
// browser window, a Get Info window, the inspector) its pane sits in. Modules keep it without
// owning it and link nothing of the application: the application's host (app/modules) answers.
//
// Every `window` may be null and every `browserID` 0 (the current browser); the host then takes
// the window and browser the user works in. The members come in the order modules meet them:
// what the host is, what the browser shows, changing and opening items, handing items on, and
// the commands of a module's rows. Each answers nothing (or does nothing) until a host says more.
// Main thread only.

#include "QOModuleItem.h"
#include "ZKFileDesc.h"
#include "ZKFileServerRequest.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class QAction;
class QMimeData;
class QObject;
class QWidget;

class QOModulePluginHost {
public:
    virtual ~QOModulePluginHost() = 0;

    // An info host shows a fixed list of items (a Get Info window, the tags popover); an inspector
    // host follows the key window.
    virtual bool hostsInfoModules() const { return false; }
    virtual bool hostsInspectorModules() const { return false; }
    // The layout of the window's two browsers (of the active browser window when the host's
    // window is none).
    virtual bool isDualBrowserMode() const { return false; }
    virtual bool isDualBrowserVertical() const { return false; }
    virtual bool isDualBrowserSwapped() const { return false; }

    // What a browser shows (an info host: its items, whatever is asked).
    virtual ZKFileDescList selectedItemsInWindow(QWidget *window, quint16 browserID) { return {}; }
    virtual ZKFileDescList displayedItemsInWindow(QWidget *window, quint16 browserID) { return {}; }
    virtual ZKFileDescPtr directoryInWindow(QWidget *window, quint16 browserID) { return nullptr; }
    virtual ZKFileDescPtr rootDirectoryInWindow(QWidget *window, quint16 browserID) { return nullptr; }
    virtual void selectItems(const ZKFileDescList &items, bool extendSelection, QWidget *window, quint16 browserID) {}
    // Opens the items: in that browser of the window, or as the user chose with 0.
    virtual void openItems(const ZKFileDescList &items, QWidget *window, quint16 browserID) {}
    // Hands the items and the parameter to the menu plug-in of that bundle identifier.
    virtual void processItems(const ZKFileDescList &items, const QString &pluginID, const QVariant &parameter) {}
    // Shows the results of a search in that browser of the window.
    virtual void searchWithPrecidate(const ZKSpotlightPredicatePtr &predicate, QWidget *window, quint16 browserID) {}
    virtual void compressItems(const ZKFileDescList &items, QWidget *window) {}
    // Changes one attribute (its ZKFileAttributeID) of the items, renames an item, applies a
    // folder's attributes to what it holds.
    virtual void setValue(const QVariant &value, int attributeID, const ZKFileDescList &items) {}
    virtual void renameItem(const ZKFileDescPtr &item, const QString &name) {}
    virtual void applyAttributesToItem(const ZKFileDescPtr &item) {}
    // Files dropped on an item a module shows (a folder or a volume), taken as the browser's own
    // views take them: the action a drop of `data` on `target` would perform (Qt::IgnoreAction:
    // none), and carrying the drop out (the action started; Qt::IgnoreAction when refused). The
    // actions and keys are the drag event's; the work runs on after the call.
    virtual Qt::DropAction validateFileDrop(const QMimeData *data, Qt::DropActions allowed, Qt::KeyboardModifiers modifiers,
                                            const ZKFileDescPtr &target)
    {
        return Qt::IgnoreAction;
    }
    virtual Qt::DropAction acceptFileDrop(const QMimeData *data, Qt::DropActions allowed, Qt::KeyboardModifiers modifiers,
                                          const ZKFileDescPtr &target, QWidget *window)
    {
        return Qt::IgnoreAction;
    }
    // Runs a command-line tool; its result goes to the target's runTool_result. The run's
    // identifier, 0 when none started.
    virtual qint64 runTool(const QString &toolPath, const QString &directory, const QStringList &arguments, QObject *target,
                           bool setUID)
    {
        return 0;
    }
    // The context-menu items of a module's row, for the module to add to its own menu (owned by
    // the caller, who gives them a parent or deletes them); none for a row with nothing in it.
    virtual QList<QAction *> contextualMenuItemsForItem(const QOModuleItem &row) { return {}; }
    // A command of a module by its tag (0 opens the application launcher).
    virtual void action(int tag) {}
};
