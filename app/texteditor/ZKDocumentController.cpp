/*
 * Opens, shows and keeps track of the editor's windows. openDocument() and newDocument() each
 * build a document with its window and end in show(), which records the window in m_windows;
 * documentWithString() fills a window made by newDocument(). The closing, numbering, edited and
 * already-open checks read that list through documentWindows(), so a window counts only once
 * show() has run.
 */
#include "ZKDocumentController.h"

#include "ZKDefaultDirectory.h"
#include "ZKEncodingAccessory.h"
#include "ZKTextDocument.h"
#include "ZKTextDocumentWindow.h"

#include <QFileDialog>
#include <QFileInfo>

ZKDocumentController &ZKDocumentController::sharedDocumentController()
{
    // Never deleted, so no static destructor tears it down at exit, when the application object
    // may be gone.
    static ZKDocumentController *controller = new ZKDocumentController;
    return *controller;
}

bool ZKDocumentController::canOpen(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile();   // QFileInfo follows links
}

// Hands out a fresh list, so closeAllDiscarding() can close windows in its loop without disturbing
// what it walks.
QList<ZKTextDocumentWindow *> ZKDocumentController::documentWindows() const
{
    QList<ZKTextDocumentWindow *> out;
    // A closed window is on its way out (deleted on the next turn): it no longer counts.
    for (const QPointer<ZKTextDocumentWindow> &w : m_windows)
        if (w && w->isVisible())
            out << w;
    return out;
}

bool ZKDocumentController::hasEditedDocuments() const
{
    for (ZKTextDocumentWindow *w : documentWindows())
        if (w->document()->isDocumentEdited())
            return true;
    return false;
}

void ZKDocumentController::closeAllDiscarding()
{
    for (ZKTextDocumentWindow *w : documentWindows())
        w->closeDiscarding();
}

QString ZKDocumentController::defaultFolder() const
{
    const QString documents = ZKDefaultDirectory::documents() ? ZKDefaultDirectory::documents()->path() : QString();
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

int ZKDocumentController::nextUntitledNumber() const
{
    // The lowest free number wins: with untitled 1 and 3 open, n stops at 2. A document that has
    // gained a path gives its number back.
    QList<int> used;
    for (ZKTextDocumentWindow *w : documentWindows())
        if (w->document()->filePath().isEmpty())
            used << w->property("untitledNumber").toInt();
    int n = 1;
    while (used.contains(n))
        ++n;
    return n;
}

ZKTextDocumentWindow *ZKDocumentController::show(ZKTextDocumentWindow *window)
{
    m_windows.removeAll(nullptr);
    m_windows << window;
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

ZKTextDocumentWindow *ZKDocumentController::openDocument(const QString &path, QOStringEncoding encoding)
{
    const QString file = QFileInfo(path).absoluteFilePath();
    // readFromFile() stores the absolute path before the read begins, so a file still loading is
    // found here too. The encoding asked for has no effect on a window already open.
    for (ZKTextDocumentWindow *w : documentWindows())
        if (w->document()->filePath() == file) {
            w->show();
            w->raise();
            w->activateWindow();
            return w;
        }
    auto *document = new ZKTextDocument;
    auto *window = new ZKTextDocumentWindow(document);
    // Only starts the read: the window shows empty and the text arrives in later turns of the
    // event loop.
    document->readFromFile(file, encoding);
    return show(window);
}

ZKTextDocumentWindow *ZKDocumentController::newDocument()
{
    // Kept in two places: the document builds its name from it, and nextUntitledNumber() reads the
    // window's property.
    const int number = nextUntitledNumber();
    auto *document = new ZKTextDocument;
    document->setUntitledNumber(number);
    auto *window = new ZKTextDocumentWindow(document);
    window->setProperty("untitledNumber", number);
    window->setWindowTitle(document->displayName() + QStringLiteral("[*]"));
    return show(window);
}

ZKTextDocumentWindow *ZKDocumentController::documentWithString(const QString &text)
{
    ZKTextDocumentWindow *window = newDocument();
    // Text shown for the person to read wraps to the window, whatever new documents do.
    window->setWrapToPage(false);
    window->document()->setString(text);
    return window;
}

void ZKDocumentController::runOpenPanel(QWidget *parent)
{
    auto *panel = new QFileDialog(parent, tr("Open"));
    panel->setObjectName(QStringLiteral("ZKTextDocumentOpenPanel"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // Must come before addToPanel(), which places the pop-up in the widget layout that Qt's own
    // dialog has.
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setFileMode(QFileDialog::ExistingFiles);
    panel->setDirectory(defaultFolder());
    ZKEncodingAccessory *accessory = ZKEncodingAccessory::addToPanel(panel, 0, false);
    connect(panel, &QFileDialog::filesSelected, this, [this, accessory](const QStringList &files) {
        for (const QString &f : files)
            if (canOpen(f))
                openDocument(f, accessory->encoding());
    });
    panel->open();
}
