#pragma once
// The window of a text document: its toolbar (ZKTextDocumentToolbar), the text wrapped to the
// window (ZKTextView) or to the page (ZKTextEditorView in a ZKZoomScrollView, with the page
// indicator under it), a find bar, and a menu bar of its own with the editor's File, Edit (with
// Find), Format and View commands. Closing a window whose document has unsaved edits asks first (Save, Cancel,
// Don't Save); a save that fails says why in an alert and leaves the document edited.
//
// Save As offers a file panel with the encoding to write (ZKEncodingAccessory's choices); a
// document whose read replaced invalid bytes always saves through it.
// The window deletes itself when closed. Main thread.

#include "ZKLayoutManager.h"
#include "ZKResponder.h"

#include <QMainWindow>
#include <QTimer>
#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPrinter;
class QStackedWidget;
class ZKTextDocument;
class ZKTextDocumentToolbar;
class ZKTextEditorView;
class ZKTextPaginator;
class ZKTextView;
class ZKZoomScrollView;

class ZKTextDocumentWindow : public QMainWindow {
    Q_OBJECT
public:
    // Takes the document.
    explicit ZKTextDocumentWindow(ZKTextDocument *document, QWidget *parent = nullptr);
    ~ZKTextDocumentWindow() override;

    ZKTextDocument *document() const { return m_document; }
    QPlainTextEdit *textView() const;

    // Wrap to Page: the text shown as the pages it prints on (Format > Wrap to Page), with
    // "Page n of m" under it; else wrapped to the window. New windows follow "kWrapToPage".
    bool isWrapToPage() const { return m_pages != nullptr; }
    void setWrapToPage(bool wrap);
    // The paged view while the text wraps to the page, else none.
    ZKTextEditorView *textEditorView() const { return m_pages; }
    ZKTextPaginator *paginator() const { return m_paginator; }
    ZKZoomScrollView *scrollView() const { return m_scroll; }
    // What the page indicator shows: "Page n of m" while paged, else nothing.
    QString pageNumberText() const;
    // Refreshes the page indicator now (it follows scrolling and paging a moment later).
    void updatePageNumber();

    // Go to page: `text` as typed (a whole number from 1); a number past the last page goes to
    // the last one. Anything else, and any input while not paged, beeps. Answers whether it moved.
    bool gotoPage(const QString &text);
    // Zoom of the pages (only while paged; otherwise a beep).
    void zoomIn();
    void zoomOut();
    // A value of the zoom menu, kept as the default for new windows.
    void zoomTo(int percent);

    // Prints the pages of the document (also when it wraps to the window); false when printing
    // could not start.
    bool printDocument(QPrinter *printer);

    // The window's toolbar and its controller.
    ZKTextDocumentToolbar *toolbarController() const { return m_toolbarController; }

    // Save: to the document's file, or through the panel for an untitled document or one that
    // must go to a new file. `then` learns whether the document was saved.
    void saveDocument(std::function<void(bool saved)> then = {});
    void saveDocumentAs(std::function<void(bool saved)> then = {});
    // Closes without the question (the edits are dropped).
    void closeDiscarding();

    // Find: selects the next (or previous) occurrence of the find string, from the selection on,
    // round the end of the text; false (and a beep) when there is none. The find string is one
    // for the whole application (ZKDocumentController::findString).
    bool findNext(bool backwards = false);
    // The selection becomes the find string.
    void useSelectionForFind();
    QWidget *findBar() const { return m_findBar; }

    // Format > Prevent Editing / Allow Editing, Show Invisible Characters.
    bool preventsEditing() const { return m_preventEditing; }
    void setPreventsEditing(bool prevent);
    bool showsInvisibleCharacters() const;
    void setShowsInvisibleCharacters(bool show);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenus();
    void updateState();
    void runSavePanel(std::function<void(bool)> then);
    void save(const QString &path, unsigned encoding, std::function<void(bool)> then);

    void buildFindBar();
    void showFindBar();
    void scheduleUpdatePageNumber();
    void applyFont(const QFont &font);
    void pageTextArea();
    void registerCommands();
    void showFontPanel();
    void runPrintPanel();

    ZKTextDocument *m_document;
    ZKTextView *m_view;
    ZKLayoutManager m_layoutManager;
    QStackedWidget *m_stack = nullptr;
    ZKZoomScrollView *m_scroll = nullptr;
    ZKTextEditorView *m_pages = nullptr;
    ZKTextPaginator *m_paginator = nullptr;
    QLabel *m_pageNumberText = nullptr;
    // The window's commands for its toolbar items (the window's document in the responder chain).
    ZKResponder m_commands;
    ZKTextDocumentToolbar *m_toolbarController = nullptr;
    QTimer m_pageNumberTimer;
    // A refresh of the page indicator waits this long after the scroll or paging that asked.
    static constexpr int kPageNumberDelayMsec = 250;
    QWidget *m_findBar = nullptr;
    QLineEdit *m_findField = nullptr;
    bool m_preventEditing = false;
    QList<QAction *> m_ownKeys;   // the commands whose keys win over the application's here
    bool m_discard = false;
    bool m_asking = false;
};
