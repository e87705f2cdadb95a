#pragma once
// The window of a text document: the text, a find bar under it, and a menu bar of its own with
// the editor's File, Edit (with Find) and Format commands. Closing a window whose document has unsaved edits asks first (Save, Cancel,
// Don't Save); a save that fails says why in an alert and leaves the document edited.
//
// Save As offers a file panel with the encoding to write (ZKEncodingAccessory's choices); a
// document whose read replaced invalid bytes always saves through it.
// The window deletes itself when closed. Main thread.

#include <QMainWindow>
#include <functional>

class QAction;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class ZKTextDocument;

class ZKTextDocumentWindow : public QMainWindow {
    Q_OBJECT
public:
    // Takes the document.
    explicit ZKTextDocumentWindow(ZKTextDocument *document, QWidget *parent = nullptr);
    ~ZKTextDocumentWindow() override;

    ZKTextDocument *document() const { return m_document; }
    QPlainTextEdit *textView() const { return m_view; }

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
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenus();
    void updateState();
    void runSavePanel(std::function<void(bool)> then);
    void save(const QString &path, unsigned encoding, std::function<void(bool)> then);

    void buildFindBar();
    void showFindBar();

    ZKTextDocument *m_document;
    QPlainTextEdit *m_view;
    QWidget *m_findBar = nullptr;
    QLineEdit *m_findField = nullptr;
    bool m_preventEditing = false;
    QList<QAction *> m_ownKeys;   // the commands whose keys win over the application's here
    bool m_discard = false;
    bool m_asking = false;
};
