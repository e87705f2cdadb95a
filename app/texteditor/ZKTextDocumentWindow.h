#pragma once
// The window of a text document: the text, and a menu bar of its own with the editor's File and
// Edit commands. Closing a window whose document has unsaved edits asks first (Save, Cancel,
// Don't Save); a save that fails says why in an alert and leaves the document edited.
//
// Save As offers a file panel with the encoding to write (ZKEncodingAccessory's choices); a
// document whose read replaced invalid bytes always saves through it.
// The window deletes itself when closed. Main thread.

#include <QMainWindow>
#include <functional>

class QComboBox;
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

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenus();
    void updateState();
    void runSavePanel(std::function<void(bool)> then);
    void save(const QString &path, unsigned encoding, std::function<void(bool)> then);

    ZKTextDocument *m_document;
    QPlainTextEdit *m_view;
    bool m_discard = false;
    bool m_asking = false;
};
