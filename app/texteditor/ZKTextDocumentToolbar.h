#pragma once
// The toolbar of one text editor window: a customisable ZKToolbar ("TextEditorToolbar", icon
// only) whose items come from TextToolbarItemCache. All editor windows share one arrangement,
// autosaved. The controller is the target of the two fields: the search field finds its text in
// the document (case-insensitively; backwards with Shift; a beep when it is nowhere) and makes it
// the editor's find string; the go-to field asks its window to go to the page typed and is
// cleared at once. The fields are enabled only while their window is the active one.
// Main thread.

#include "ZKResponder.h"
#include "ZKToolbar.h"

#include <QObject>
#include <QPointer>

class ZKTextDocumentWindow;

class ZKTextDocumentToolbar : public QObject, public ZKToolbarDelegate, public ZKResponder {
    Q_OBJECT
public:
    static inline const QString kIdentifier = QStringLiteral("TextEditorToolbar");

    // Makes the toolbar and adds it to the window.
    explicit ZKTextDocumentToolbar(ZKTextDocumentWindow *window);
    ~ZKTextDocumentToolbar() override;

    ZKToolbar *toolbar() const { return m_toolbar; }
    // Validates every item against the window's commands.
    void validateItems();

    QStringList toolbarDefaultItemIdentifiers(ZKToolbar *toolbar) override;
    QStringList toolbarAllowedItemIdentifiers(ZKToolbar *toolbar) override;
    ZKToolbarItem *toolbarItemForItemIdentifier(ZKToolbar *toolbar, const QString &identifier, bool willBeInsertedIntoToolbar) override;

    // The two fields' actions (the sender is the field).
    void searchText(QObject *sender);
    void gotoTextFieldAction(QObject *sender);

private:
    QPointer<ZKTextDocumentWindow> m_window;
    ZKToolbar *m_toolbar;
};
