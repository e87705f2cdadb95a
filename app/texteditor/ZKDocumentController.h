#pragma once
// The application's one document controller: it opens files in the built-in text editor, makes
// new and untitled documents (every text output of the application ends in one), keeps the list
// of open document windows and answers the quit guard's question about unsaved ones.
//
// A file already open comes to the front instead of opening twice. Only regular files (and links
// to them) open; anything else is refused with a beep by the callers' check, canOpen().
// Main thread.

#include "QOStringEncoding.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;
class ZKTextDocumentWindow;

class ZKDocumentController : public QObject {
    Q_OBJECT
public:
    static ZKDocumentController &sharedDocumentController();

    // Opens the file in a window of its own (or brings its window to the front).
    ZKTextDocumentWindow *openDocument(const QString &path, QOStringEncoding encoding = 0);
    // A new, empty, untitled document.
    ZKTextDocumentWindow *newDocument();
    // An untitled document holding the text, shown at once, clean (closing it asks nothing).
    ZKTextDocumentWindow *documentWithString(const QString &text);
    // The Open panel with its encoding pop-up; the files chosen open.
    void runOpenPanel(QWidget *parent);
    // Whether the path names something the editor opens: a regular file, or a link to one.
    static bool canOpen(const QString &path);

    // The open (shown) document windows.
    QList<ZKTextDocumentWindow *> documentWindows() const;
    bool hasEditedDocuments() const;
    // Closes every document window, the edited ones without asking.
    void closeAllDiscarding();
    // The folder a save panel starts in for an untitled document.
    QString defaultFolder() const;

    // Shows a document's file selected in a browser (File > Show in Folder); set by the
    // application, unset the command is disabled.
    using Revealer = std::function<void(const QString &path)>;
    void setRevealer(Revealer revealer) { m_revealer = std::move(revealer); }
    bool canReveal() const { return bool(m_revealer); }
    void reveal(const QString &path) const
    {
        if (m_revealer && !path.isEmpty())
            m_revealer(path);
    }

    // The find string the editor windows share (Use Selection for Find in one, Find Next in another).
    const QString &findString() const { return m_findString; }
    void setFindString(const QString &s) { m_findString = s; }

private:
    ZKDocumentController() = default;
    ZKTextDocumentWindow *show(ZKTextDocumentWindow *window);
    int nextUntitledNumber() const;

    QList<QPointer<ZKTextDocumentWindow>> m_windows;
    Revealer m_revealer;
    QString m_findString;
};
