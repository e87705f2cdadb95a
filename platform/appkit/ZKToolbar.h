#pragma once
// A window's customisable toolbar on QToolBar. Items are named by identifiers: the catalogued items
// the delegate makes (ZKToolbarItem), the separator, the space and the flexible space, and path
// items, whose identifier is an absolute path (it starts with "/").
//
// - The delegate says which items a toolbar starts with (default identifiers), which the person may
//   add (allowed identifiers), and makes the item for an identifier. An identifier the delegate
//   makes nothing for keeps its place in the arrangement but shows nothing (a path item whose file
//   is gone comes back when the file does).
// - Display modes: icon only (2) and label only (3); in label only every item shows its menu form,
//   whose represented object (QAction::data) is the item's identifier.
// - Arrangement: toolbars with the same identifier share one arrangement (item identifiers and
//   display mode), kept in the user defaults under configurationKey(identifier) when the toolbar
//   autosaves. A change in one toolbar applies at once to every other live toolbar with that
//   identifier. A stored value that is not a list of strings gives the defaults; identifiers that
//   are neither allowed, standard nor paths are dropped.
// - The context menu offers Icon Only / Text Only, "Customize Toolbar…", "Add Custom Items…" (when
//   the delegate's appendAcceptsDroppedItemsItem answers true; it sends "addCustomToolbarItems:" up
//   the responder chain) and Hide Toolbar.
// - The palette lists the allowed items and the default set; items are dragged from it into the bar,
//   moved within the bar, and removed by dragging them out.
// Main thread only.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QToolBar>

class QMenu;
class ZKToolbar;
class ZKToolbarItem;

inline const QString ZKToolbarSeparatorItemIdentifier = QStringLiteral("NSToolbarSeparatorItem");
inline const QString ZKToolbarSpaceItemIdentifier = QStringLiteral("NSToolbarSpaceItem");
inline const QString ZKToolbarFlexibleSpaceItemIdentifier = QStringLiteral("NSToolbarFlexibleSpaceItem");

// The mime type of a toolbar item identifier dragged from the palette or within a bar.
inline const QString kZKToolbarItemMimeType = QStringLiteral("application/x-ombrix-toolbar-item");

class ZKToolbarDelegate {
public:
    virtual ~ZKToolbarDelegate() = default;
    virtual QStringList toolbarDefaultItemIdentifiers(ZKToolbar *toolbar) = 0;
    virtual QStringList toolbarAllowedItemIdentifiers(ZKToolbar *toolbar) = 0;
    // A new item for the identifier (the toolbar takes ownership), or null when there is none.
    // `willBeInsertedIntoToolbar` is false for the palette's samples.
    virtual ZKToolbarItem *toolbarItemForItemIdentifier(ZKToolbar *toolbar, const QString &identifier,
                                                        bool willBeInsertedIntoToolbar) = 0;
    virtual void toolbarWillAddItem(ZKToolbar *toolbar, ZKToolbarItem *item) { Q_UNUSED(toolbar) Q_UNUSED(item) }
    virtual bool appendAcceptsDroppedItemsItem(ZKToolbar *toolbar) { Q_UNUSED(toolbar) return false; }
    // The identifiers a stored arrangement may keep (besides standard and path items): the allowed
    // ones, and items whose maker may join later.
    virtual QStringList toolbarKnownItemIdentifiers(ZKToolbar *toolbar) { return toolbarAllowedItemIdentifiers(toolbar); }
};

class ZKToolbar : public QToolBar {
    Q_OBJECT
public:
    enum DisplayMode { DisplayModeDefault = 0, DisplayModeIconAndLabel = 1, DisplayModeIconOnly = 2, DisplayModeLabelOnly = 3 };
    enum SizeMode { SizeModeDefault = 0, SizeModeRegular = 1, SizeModeSmall = 2 };

    explicit ZKToolbar(const QString &identifier, QWidget *parent = nullptr);
    ~ZKToolbar() override;

    QString identifier() const { return m_identifier; }
    // The user-defaults key holding the arrangement of toolbars with this identifier.
    static QString configurationKey(const QString &identifier);
    static bool isStandardIdentifier(const QString &identifier);   // separator, space, flexible space
    static bool isPathIdentifier(const QString &identifier);       // an absolute path

    ZKToolbarDelegate *delegate() const { return m_delegate; }
    // Setting a delegate builds the items (from the stored arrangement, else the defaults).
    void setDelegate(ZKToolbarDelegate *delegate);

    DisplayMode displayMode() const { return m_displayMode; }
    void setDisplayMode(DisplayMode mode);
    // Only the regular size is offered; kept for callers that ask.
    SizeMode sizeMode() const { return SizeModeRegular; }

    bool allowsUserCustomization() const { return m_allowsUserCustomization; }
    void setAllowsUserCustomization(bool allows) { m_allowsUserCustomization = allows; }
    bool autosavesConfiguration() const { return m_autosaves; }
    void setAutosavesConfiguration(bool autosaves);
    bool showsBaselineSeparator() const { return m_showsBaselineSeparator; }
    void setShowsBaselineSeparator(bool shows);

    // The arrangement, in order (identifiers without an item included).
    QStringList itemIdentifiers() const;
    // The items made, in order (standard items included; identifiers without an item left out).
    QList<ZKToolbarItem *> items() const;
    // The items shown in the bar itself, not in its overflow menu.
    QList<ZKToolbarItem *> visibleItems() const;
    bool isItemPlaced(const ZKToolbarItem *item) const;

    // Inserts at `index` of the arrangement (clamped); changes the shared arrangement.
    void insertItemWithItemIdentifier(const QString &identifier, int index);
    void removeItemAtIndex(int index);
    // Moves the entry at `from` to `to` (an index in the arrangement after removal).
    void moveItem(int from, int to);
    // The first item with the identifier and its index in the arrangement (-1 when none).
    ZKToolbarItem *itemWithIdentifier(const QString &identifier, int *outIndex = nullptr) const;
    // The index of the first item whose view is `view`, -1 when none.
    int indexOfItemWithView(const QWidget *view) const;
    QString labelOfItemAtIndex(int index) const;

    // Replaces the whole arrangement (empty: back to the defaults).
    void setItemIdentifiers(const QStringList &identifiers);

    // The context menu (made fresh) and the customisation palette (one per toolbar, non-modal).
    QMenu *makeContextMenu(QWidget *parent);
    void runCustomizationPalette();
    QWidget *customizationPalette() const;

    // Every live toolbar with that identifier.
    static QList<ZKToolbar *> toolbarsWithIdentifier(const QString &identifier);

Q_SIGNALS:
    void arrangementChanged();
    void displayModeChanged(int mode);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Entry;
    struct Private;
    void rebuild(const QStringList &identifiers);
    QAction *place(Entry &entry);
    void arrangementEdited(const QStringList &identifiers);
    void save();
    int dropIndexAt(const QPoint &pos) const;

    Private *d;
    QString m_identifier;
    ZKToolbarDelegate *m_delegate = nullptr;
    DisplayMode m_displayMode = DisplayModeIconOnly;
    bool m_allowsUserCustomization = true;
    bool m_autosaves = false;
    bool m_showsBaselineSeparator = true;
};
