#pragma once
// The browser window's toolbar and its delegate. The toolbar ("QO6_browserToolbarController")
// shares one arrangement among all browser windows; it starts with the 14 default items and offers
// every catalogued item (ZKBrowserToolbarItemCache), never path items. The controller is the
// target of path items and of the trash item: a click shows or opens the place (the document's
// handleToolbarItemIdentifier), files dropped on an application open with it, files dropped on a
// folder are copied or moved there as the drag decides (never onto a read-only volume), and the
// trash item carries its drops out itself. Its items are enabled only in the main browser window.
// Main thread only.

#include "ZKDragInfo.h"
#include "ZKResponder.h"
#include "ZKToolbar.h"

#include <QObject>
#include <QPointer>

class ZKBarsWindowDocument;

inline const QString kZKBrowserToolbarIdentifier = QStringLiteral("QO6_browserToolbarController");

class ZKBrowserToolbarController : public QObject, public ZKResponder, public ZKToolbarDelegate {
    Q_OBJECT
public:
    // The document is the controller's owner; it takes part (path items, the main window's
    // buttons, drops) when it adopts ZKBarsWindowDocument.
    ZKBrowserToolbarController(QObject *document, QMainWindow *window);
    ~ZKBrowserToolbarController() override;

    ZKToolbar *toolbar() const { return m_toolbar; }
    bool builtFromDefaults() const { return m_builtFromDefaults; }
    void setVisible(bool visible);
    bool isVisible() const;

    // The 14 default identifiers, in order.
    static QStringList defaultItemIdentifiers();
    // Registers the items whose controls the window makes (back and forward, the shelves control)
    // in the catalogue, once.
    static void registerWindowItems();

    // ZKToolbarDelegate
    QStringList toolbarDefaultItemIdentifiers(ZKToolbar *toolbar) override;
    QStringList toolbarAllowedItemIdentifiers(ZKToolbar *toolbar) override;
    ZKToolbarItem *toolbarItemForItemIdentifier(ZKToolbar *toolbar, const QString &identifier, bool willBeInsertedIntoToolbar) override;
    bool appendAcceptsDroppedItemsItem(ZKToolbar *) override { return true; }
    // The defaults too: the search field and the progress button join the catalogue when their
    // parts are there.
    QStringList toolbarKnownItemIdentifiers(ZKToolbar *toolbar) override
    {
        return toolbarAllowedItemIdentifiers(toolbar) + defaultItemIdentifiers();
    }

    // The search field takes the focus when it is placed in the bar (not in its overflow menu).
    void makeSearchFieldFirstResponder();
    // A path item's or the trash item's click: its menu form carries the identifier as data, its
    // button the identifier itself.
    void activeToolbarItemClicked(QObject *sender);
    bool validateToolbarItem() const;
    int indexOfItemWithView(const QWidget *view) const { return m_toolbar ? m_toolbar->indexOfItemWithView(view) : -1; }

    // Drops, the sender being the item's button (its path and drag).
    void applicationDropAction(QObject *sender);
    void moveDropAction(QObject *sender);
    void trashDropAction(QObject *) {}
    // Replaces the item shown by `view` by an item for the first dropped path; an item already
    // there for that path goes first (a path shows once).
    void customDropAction(QWidget *view, const ZKDragInfoPtr &info);

    bool validateAction(const QString &action, QObject *item) const override;

private:
    // The document while it lives, else null.
    ZKBarsWindowDocument *document() const { return m_documentObject ? m_document : nullptr; }

    QPointer<QObject> m_documentObject;
    ZKBarsWindowDocument *m_document = nullptr;
    QPointer<ZKToolbar> m_toolbar;
    bool m_builtFromDefaults = false;
};
