#pragma once
// Menus that fill themselves when they are about to open, and only when what they show changed.
//
// - ZKLazyMenu: the base. Its items send the menu's action up the active window's responder chain
//   with the item as sender (the item's data: the file, application or number it stands for).
//   buildID() is the number of the source's state it was last built for.
// - ZKHomeLazyMenu: the home folder and the XDG user folders, built once on a worker and filled
//   as soon as it finished (so that their keys work before the menu was ever opened); never rebuilt.
// - ZKComputerLazyMenu: the computer item (there from the start, for its key) and the volumes,
//   rebuilt at an opening after the volume monitor reported a change.
// - ZKRunningApplicationsLazyMenu: the running applications (ZKRunningAppManager), rebuilt when
//   their list changed; only where they can be raised (X11).
// - ZKSelectionLazyMenu: menus about the selected item (Owner, Group, Labels, Open With): rebuilt
//   when another item is selected, when the item changed on disk, or when the selection was given
//   from outside (setSelection).
// Results of work off the main thread carry the number they were started for and are dropped when
// a newer request exists. Main thread only.

#include "ZKFileDesc.h"
#include "QOTagColorViewController.h"
#include "ZKMenu.h"
#include "ZKUsersAndGroups.h"

#include <QDateTime>
#include <QHash>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QVariantMap>
#include <functional>

class QStyleOptionMenuItem;

class ZKLazyMenu : public QMenu {
public:
    ZKLazyMenu(const QString &title, const QString &action, QWidget *parent = nullptr);

    const QString &itemAction() const { return m_action; }
    void setItemAction(const QString &action) { m_action = action; }
    bool smallFont() const { return m_smallFont; }
    void setSmallFont(bool small) { m_smallFont = small; }
    quint64 buildID() const { return m_buildID; }
    // How many times the items were made (tests).
    int buildCount() const { return m_buildCount; }

    // What opening the menu does.
    virtual void menuNeedsUpdate() = 0;

    // Enables each item as the active window's chain answers for its action.
    void validateItems();
    // Sends the menu's action for the item up the active window's chain; false when nobody took it.
    bool performItem(QAction *item) const;
    // An item of the menu's action, carrying `data`.
    QAction *addCommandItem(const QString &title, const QVariant &data = {}, const QString &action = {});
    // The model's items, each carrying its file.
    void addModel(const ZKMenuPtr &model, bool smallIcon);

    // Gives the item its key equivalent; the keystroke carries the item out marked as a
    // keystroke's (ZKMenuItemIsKeyEquivalent).
    void setKeyEquivalent(QAction *item, const QKeySequence &key);

    // An item drawn in its own colour (the default application in blue).
    static void setItemTextColor(QAction *item, const QColor &color);

protected:
    void initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const override;
    void setBuildID(quint64 id) { m_buildID = id; }
    void noteBuilt() { ++m_buildCount; }

private:
    QString m_action;
    bool m_smallFont = false;
    quint64 m_buildID = 0;
    int m_buildCount = 0;
    QObject *m_keyMarker = nullptr;
};

class ZKHomeLazyMenu : public ZKLazyMenu {
public:
    explicit ZKHomeLazyMenu(const QString &action, QWidget *parent = nullptr);
    void menuNeedsUpdate() override;
    // The model (any thread): Home, Documents, Desktop, Downloads, Music, Pictures, Videos, the
    // data folder, Public, Trash; a user folder that is missing or set to the home folder is left out.
    // `keys`: the key equivalents by folder path.
    static ZKMenuPtr buildModel(QHash<QString, QKeySequence> *keys);
    bool hasModel() const { return m_model != nullptr; }
    // The worker's result (also called by tests with a model of their own).
    void setModel(const ZKMenuPtr &model, const QHash<QString, QKeySequence> &keys = {})
    {
        m_model = model;
        m_keys = keys;
    }

private:
    ZKMenuPtr m_model;
    QHash<QString, QKeySequence> m_keys;
};

class ZKComputerLazyMenu : public ZKLazyMenu {
public:
    // The Computer item and the separator below it, which stay; the volumes follow.
    static constexpr int kFixedItems = 2;
    explicit ZKComputerLazyMenu(const QString &action, QWidget *parent = nullptr);
    void menuNeedsUpdate() override;
    quint64 volumesBuildID() const { return m_volumesBuildID; }
    void volumeListChanged() { ++m_volumesBuildID; }

private:
    quint64 m_volumesBuildID = 1;
};

class ZKRunningApplicationsLazyMenu : public ZKLazyMenu {
public:
    explicit ZKRunningApplicationsLazyMenu(const QString &action, QWidget *parent = nullptr);
    void menuNeedsUpdate() override;
};

class ZKSelectionLazyMenu : public ZKLazyMenu {
public:
    using ZKLazyMenu::ZKLazyMenu;
    void menuNeedsUpdate() override;
    // The item the menu is about, used once at the next opening.
    void setSelection(const ZKFileDescPtr &selection, const QString &action = {});
    const ZKFileDescPtr &selection() const { return m_selection; }
    // The first selected item of the active browser (links resolved); null when none. Tests replace it.
    static void setSelectionSource(std::function<ZKFileDescPtr()> source);
    static ZKFileDescPtr currentSelection();

protected:
    // Makes the fixed items of an empty menu.
    virtual void initializeMenu() {}
    // Adapts the menu to the selection.
    virtual void rebuildMenu() {}

private:
    ZKFileDescPtr m_selection;
    QDateTime m_selectionChangeDate;
    bool m_selectionSetByUser = false;
};

// Owner and Group: the person accounts, each tagged with its number; the selection's is checked.
class ZKAccountLazyMenu : public ZKSelectionLazyMenu {
public:
    enum Kind { Owner, Group };
    ZKAccountLazyMenu(Kind kind, QWidget *parent = nullptr);
    bool isLoaded() const { return m_loaded; }
    // The accounts, from the worker (tests give their own).
    void setAccounts(const QList<ZKAccount> &accounts);

protected:
    void initializeMenu() override;
    void rebuildMenu() override;

private:
    Kind m_kind;
    bool m_loading = false;
    bool m_loaded = false;
};

// Labels: the label picker (the seven colour swatches) showing the selection's labels. An item has
// one label: a click on another swatch makes that its label, a click on its own label's swatch
// takes the label away; either sends the menu's action with the label number (0 for none) as the
// item's data, and the menu closes.
class ZKLabelLazyMenu : public ZKSelectionLazyMenu {
public:
    explicit ZKLabelLazyMenu(QWidget *parent = nullptr);
    // Made with the menu's first opening.
    QOTagColorViewController *picker() const { return m_picker; }

protected:
    void initializeMenu() override;
    void rebuildMenu() override;

private:
    QPointer<QOTagColorViewController> m_picker;
};

class ZKOpenWithLazyMenu : public ZKSelectionLazyMenu {
public:
    explicit ZKOpenWithLazyMenu(const QString &action, QWidget *parent = nullptr);
    quint64 threadID() const { return m_threadID; }
    // Starts the worker for the item; its result comes to openWithResult.
    void buildOpenWithAsync(const ZKFileDescPtr &desc);
    // The worker's part (any thread): {"menu": the model or none, "default": the default
    // application's file or none}.
    static QVariantMap openWithWork(const ZKFileDescPtr &desc);
    // Adds the applications of a result ("id" must be the newest request's).
    void openWithResult(const QVariantMap &result);
    static constexpr int kFixedItems = 3;

protected:
    void initializeMenu() override;
    void rebuildMenu() override;

private:
    quint64 m_threadID = 0;
};
