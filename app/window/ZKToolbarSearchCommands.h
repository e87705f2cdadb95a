#pragma once
// What a browser window's toolbar and search field ask of the window, made and owned by its
// document, which hands it the actions it carries: the search field's text (searchText:) and
// the keyboard into the field (findInBrowser:), the toolbar's path items, custom items
// (addCustomToolbarItems:), path menus (selectWindowDocumentPath:) and the toolbar's hiding.
// Main thread only.

#include "ZKFileDesc.h"
#include "ZKResponder.h"

#include <QObject>
#include <QStringList>

class QFileDialog;
class QLineEdit;
class Browser;
class QOBrowserWindow;
class ZKFileBrowserDocument;

class ZKToolbarSearchCommands : public QObject, public ZKResponder {
    Q_OBJECT
public:
    // Registers the commands; the document outlives it.
    explicit ZKToolbarSearchCommands(ZKFileBrowserDocument *document);
    ~ZKToolbarSearchCommands() override;

    // The search field (a QLineEdit whose mode is its "ZKSearchMode" property): the filter modes
    // filter the current browser's listing; the search modes list in it what a search of their
    // folders finds (by name for 50–53, by name and text for the others), and an empty text
    // goes back from a search to its first folder. A search with no folder to look in beeps.
    void searchText(QObject *sender);
    // The folders a search of the field's mode looks in, for the browser.
    static ZKFileDescList foldersToSearch(int mode, Browser *browser);
    // Shows the current browser's filter (or search) in the field.
    void updateBrowserSearchField(QLineEdit *field) const;
    // A click on a toolbar item: a path item's folder is shown, its file opened.
    void handleToolbarItemIdentifier(const QString &identifier);
    // "Add Custom Items…": a window-modal panel that takes files and folders together (answered
    // with the panel, which deletes itself when closed); what is chosen goes to
    // addCustomToolbarItemPaths.
    QFileDialog *addCustomToolbarItems();
    // Appends a path item to the toolbar for each path, in order, that is absolute, exists and is
    // not in the toolbar yet; answers how many were added.
    int addCustomToolbarItemPaths(const QStringList &paths);
    // An item of a path menu (its data a file URL or an absolute path): shows that place in this
    // window's current browser.
    void selectWindowDocumentPath(QObject *sender);
    // The person hid or showed the toolbar. With Alt held, hiding it hides the bookmarks bar, the
    // status bar and the path bar too, and showing it shows those of them the default options show.
    void toolbarWasHidden(bool hidden, Qt::KeyboardModifiers modifiers);

private:
    QOBrowserWindow *window() const;

    ZKFileBrowserDocument *m_document;   // not owned; owns this
};
