#include "ZKTextDocumentWindow.h"

#include "ZKDocumentController.h"
#include "ZKEncodingAccessory.h"
#include "ZKPropertyListValues.h"
#include "ZKSimpleAlert.h"
#include "ZKTextDocument.h"
#include "ZKUserDefaults.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStandardPaths>

namespace {
QFont editorFont()
{
    const QVariant archived = ZKUserDefaults::standardUserDefaults().objectForKey(QStringLiteral("textEditor_font"));
    if (std::optional<QFont> font = ZKFontFromPropertyList(archived))
        return *font;
    return QFontDatabase::systemFont(QFontDatabase::FixedFont);
}
} // namespace

ZKTextDocumentWindow::ZKTextDocumentWindow(ZKTextDocument *document, QWidget *parent)
    : QMainWindow(parent), m_document(document), m_view(new QPlainTextEdit(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    m_document->setParent(this);
    m_view->setDocument(m_document->textDocument());
    m_view->setFont(editorFont());
    m_view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setCentralWidget(m_view);
    resize(720, 640);
    buildMenus();
    connect(m_document, &ZKTextDocument::stateChanged, this, &ZKTextDocumentWindow::updateState);
    connect(m_document, &ZKTextDocument::readFinished, this, [this](bool ok, const QString &error) {
        if (ok)
            return;
        ZKSimpleAlert::Alert alert;
        alert.message = tr("The document “%1” could not be opened.").arg(m_document->displayName());
        alert.subMessage = error;
        alert.style = ZKSimpleAlert::Style::Critical;
        ZKSimpleAlert::runAlert(alert);
        closeDiscarding();
    });
    updateState();
}

ZKTextDocumentWindow::~ZKTextDocumentWindow() = default;

void ZKTextDocumentWindow::buildMenus()
{
    ZKDocumentController &controller = ZKDocumentController::sharedDocumentController();
    QMenu *file = menuBar()->addMenu(tr("File"));
    file->addAction(tr("New Text File"), QKeySequence::New, this, [&controller] { controller.newDocument(); });
    file->addAction(tr("Open…"), QKeySequence::Open, this, [this, &controller] { controller.runOpenPanel(this); });
    file->addSeparator();
    file->addAction(tr("Close"), QKeySequence::Close, this, [this] { close(); });
    QAction *save = file->addAction(tr("Save"), QKeySequence::Save, this, [this] { saveDocument(); });
    save->setObjectName(QStringLiteral("saveDocument:"));
    file->addAction(tr("Save As…"), QKeySequence::SaveAs, this, [this] { saveDocumentAs(); })->setObjectName(QStringLiteral("saveDocumentAs:"));
    QAction *revert = file->addAction(tr("Revert to Saved"), this, [this] { m_document->revertToSaved(); });
    revert->setObjectName(QStringLiteral("revertDocumentToSaved:"));
    file->addSeparator();
    QAction *reveal = file->addAction(tr("Show in Folder"), this, [this, &controller] { controller.reveal(m_document->filePath()); });
    reveal->setObjectName(QStringLiteral("showInFolder:"));
    connect(file, &QMenu::aboutToShow, this, [this, save, revert, reveal, &controller] {
        const bool busy = m_document->isReading() || m_document->isSaving();
        save->setEnabled(!busy);
        revert->setEnabled(!busy && !m_document->filePath().isEmpty() && m_document->isDocumentEdited());
        reveal->setEnabled(controller.canReveal() && !m_document->filePath().isEmpty());
    });
    // Closed menus leave the shortcuts on: the commands check the state themselves.
    connect(file, &QMenu::aboutToHide, this, [save, revert] {
        save->setEnabled(true);
        revert->setEnabled(true);
    });

    QMenu *edit = menuBar()->addMenu(tr("Edit"));
    QAction *undo = edit->addAction(tr("Undo"), QKeySequence::Undo, m_view, &QPlainTextEdit::undo);
    QAction *redo = edit->addAction(tr("Redo"), QKeySequence::Redo, m_view, &QPlainTextEdit::redo);
    edit->addSeparator();
    QAction *cut = edit->addAction(tr("Cut"), QKeySequence::Cut, m_view, &QPlainTextEdit::cut);
    QAction *copy = edit->addAction(tr("Copy"), QKeySequence::Copy, m_view, &QPlainTextEdit::copy);
    QAction *paste = edit->addAction(tr("Paste"), QKeySequence::Paste, m_view, &QPlainTextEdit::paste);
    edit->addAction(tr("Select All"), QKeySequence::SelectAll, m_view, &QPlainTextEdit::selectAll);
    connect(edit, &QMenu::aboutToShow, this, [this, undo, redo, cut, copy, paste] {
        const bool writable = !m_view->isReadOnly();
        undo->setEnabled(writable && m_document->textDocument()->isUndoAvailable());
        redo->setEnabled(writable && m_document->textDocument()->isRedoAvailable());
        const bool selected = m_view->textCursor().hasSelection();
        cut->setEnabled(writable && selected);
        copy->setEnabled(selected);
        paste->setEnabled(writable && m_view->canPaste());
    });
    connect(edit, &QMenu::aboutToHide, this, [undo, redo, cut, copy, paste] {
        for (QAction *a : {undo, redo, cut, copy, paste})
            a->setEnabled(true);
    });
}

void ZKTextDocumentWindow::updateState()
{
    // Read-only while the file is being read: what shows is not yet the file.
    m_view->setReadOnly(m_document->isReading());
    setWindowFilePath(m_document->filePath());
    setWindowTitle(m_document->displayName() + QStringLiteral("[*]"));
    setWindowModified(m_document->isDocumentEdited());
}

void ZKTextDocumentWindow::saveDocument(std::function<void(bool)> then)
{
    if (m_document->isReading() || m_document->isSaving()) {
        if (then)
            then(false);
        return;
    }
    if (m_document->filePath().isEmpty() || m_document->saveToNewFile()) {
        runSavePanel(std::move(then));
        return;
    }
    save(m_document->filePath(), 0, std::move(then));
}

void ZKTextDocumentWindow::saveDocumentAs(std::function<void(bool)> then)
{
    if (m_document->isReading() || m_document->isSaving()) {
        if (then)
            then(false);
        return;
    }
    runSavePanel(std::move(then));
}

void ZKTextDocumentWindow::save(const QString &path, unsigned encoding, std::function<void(bool)> then)
{
    QPointer<ZKTextDocumentWindow> self(this);
    m_document->saveToFile(path, encoding, [self, path, then](bool ok, const QString &error) {
        if (!ok && self) {
            ZKSimpleAlert::Alert alert;
            alert.message = tr("The document “%1” could not be saved.").arg(QFileInfo(path).fileName());
            alert.subMessage = error;
            alert.style = ZKSimpleAlert::Style::Critical;
            alert.window = self.data();
            ZKSimpleAlert::runAlert(alert);
        }
        if (then)
            then(ok);
    });
}

void ZKTextDocumentWindow::runSavePanel(std::function<void(bool)> then)
{
    auto *panel = new QFileDialog(this, tr("Save"));
    panel->setObjectName(QStringLiteral("ZKTextDocumentSavePanel"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    QString folder = QFileInfo(m_document->filePath()).absolutePath();
    if (m_document->filePath().isEmpty() || !QFileInfo(folder).isDir())
        folder = ZKDocumentController::sharedDocumentController().defaultFolder();
    panel->setDirectory(folder);
    QString name = m_document->filePath().isEmpty() ? m_document->displayName() + QStringLiteral(".txt") : QFileInfo(m_document->filePath()).fileName();
    panel->selectFile(name);
    const unsigned offered = m_document->encoding() ? m_document->encoding() : ZKTextCodec::automaticEncodingForSave();
    ZKEncodingAccessory *accessory = ZKEncodingAccessory::addToPanel(panel, offered);
    QPointer<ZKTextDocumentWindow> self(this);
    connect(panel, &QFileDialog::finished, this, [self, panel, accessory, then](int result) {
        if (!self)
            return;
        const QStringList files = panel->selectedFiles();
        if (result != QDialog::Accepted || files.isEmpty()) {
            if (then)
                then(false);
            return;
        }
        self->save(files.first(), accessory->encoding(), then);
    });
    panel->open();
}

void ZKTextDocumentWindow::closeDiscarding()
{
    m_discard = true;
    close();
}

void ZKTextDocumentWindow::closeEvent(QCloseEvent *event)
{
    if (m_discard || !m_document->isDocumentEdited()) {
        event->accept();
        return;
    }
    event->ignore();
    if (m_asking)
        return;
    m_asking = true;
    ZKSimpleAlert::Alert alert;
    alert.message = tr("Do you want to save the changes you made in the document “%1”?").arg(m_document->displayName());
    alert.subMessage = tr("Your changes will be lost if you don’t save them.");
    alert.buttons = {tr("Save"), tr("Cancel"), tr("Don’t Save")};
    alert.escapeButton = 1;
    alert.window = this;
    QPointer<ZKTextDocumentWindow> self(this);
    alert.result = [self](int button, bool) {
        if (!self)
            return;
        self->m_asking = false;
        if (button == 0)
            self->saveDocument([self](bool saved) {
                if (saved && self)
                    self->closeDiscarding();
            });
        else if (button == 2)
            self->closeDiscarding();
    };
    ZKSimpleAlert::runAlert(alert);
}
