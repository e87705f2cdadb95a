#include "ZKTextDocumentWindow.h"

#include "ZKDocumentController.h"
#include "ZKEncodingAccessory.h"
#include "ZKPropertyListValues.h"
#include "ZKSimpleAlert.h"
#include "ZKTextDocument.h"
#include "ZKUserDefaults.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QApplication>
#include <QFontDatabase>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTextDocument>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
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
    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_view, 1);
    buildFindBar();
    column->addWidget(m_findBar);
    setCentralWidget(central);
    resize(720, 640);
    buildMenus();
    qApp->installEventFilter(this);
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
    QMenu *file = menuBar()->addMenu(tr("&File"));
    m_ownKeys << file->addAction(tr("New Text File"), QKeySequence::New, this, [&controller] { controller.newDocument(); });
    m_ownKeys << file->addAction(tr("Open…"), QKeySequence::Open, this, [this, &controller] { controller.runOpenPanel(this); });
    file->addSeparator();
    m_ownKeys << file->addAction(tr("Close"), QKeySequence::Close, this, [this] { close(); });
    QAction *save = file->addAction(tr("Save"), QKeySequence::Save, this, [this] { saveDocument(); });
    save->setObjectName(QStringLiteral("saveDocument:"));
    QAction *saveAs = file->addAction(tr("Save As…"), QKeySequence::SaveAs, this, [this] { saveDocumentAs(); });
    saveAs->setObjectName(QStringLiteral("saveDocumentAs:"));
    m_ownKeys << save << saveAs;
    QAction *revert = file->addAction(tr("Revert to Saved"), this, [this] { m_document->revertToSaved(); });
    revert->setObjectName(QStringLiteral("revertDocumentToSaved:"));
    file->addSeparator();
    QAction *reveal = file->addAction(tr("S&how in Folder"), this, [this, &controller] { controller.reveal(m_document->filePath()); });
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

    QMenu *edit = menuBar()->addMenu(tr("&Edit"));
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
    edit->addSeparator();
    QMenu *find = edit->addMenu(tr("Find"));
    QAction *findPanel = find->addAction(tr("Find…"), QKeySequence::Find, this, [this] { showFindBar(); });
    findPanel->setObjectName(QStringLiteral("performFindPanelAction:"));
    QAction *useSelection = find->addAction(tr("Use Selection for Find"), QKeySequence(Qt::CTRL | Qt::Key_E), this, [this] { useSelectionForFind(); });
    useSelection->setObjectName(QStringLiteral("useSelectionForFind:"));
    m_ownKeys << findPanel << find->addAction(tr("Find Next"), QKeySequence::FindNext, this, [this] { findNext(false); })
              << find->addAction(tr("Find Previous"), QKeySequence::FindPrevious, this, [this] { findNext(true); }) << useSelection
              << find->addAction(tr("Jump to Selection"), QKeySequence(Qt::CTRL | Qt::Key_J), this, [this] { m_view->ensureCursorVisible(); });

    QMenu *format = menuBar()->addMenu(tr("F&ormat"));
    m_ownKeys << format->addAction(tr("Font…"), QKeySequence(Qt::CTRL | Qt::Key_T), this, [this] {
        auto *panel = new QFontDialog(m_view->font(), this);
        panel->setAttribute(Qt::WA_DeleteOnClose);
        panel->setOption(QFontDialog::DontUseNativeDialog);
        connect(panel, &QFontDialog::fontSelected, m_view, &QPlainTextEdit::setFont);
        panel->open();
    });
    format->addSeparator();
    QAction *readOnly = format->addAction(tr("&Prevent Editing"), this, [this] { setPreventsEditing(!m_preventEditing); });
    readOnly->setObjectName(QStringLiteral("toggleReadOnly:"));
    QAction *invisibles = format->addAction(tr("Show &Invisible Characters"), this, [this](bool on) { setShowsInvisibleCharacters(on); });
    invisibles->setObjectName(QStringLiteral("toggleShowInvisibleCharacters:"));
    invisibles->setCheckable(true);
    connect(format, &QMenu::aboutToShow, this, [this, readOnly, invisibles] {
        // The item names what it does now.
        readOnly->setText(m_preventEditing ? tr("&Allow Editing") : tr("&Prevent Editing"));
        invisibles->setChecked(showsInvisibleCharacters());
    });
}

void ZKTextDocumentWindow::buildFindBar()
{
    m_findBar = new QWidget(this);
    m_findBar->setObjectName(QStringLiteral("ZKFindBar"));
    auto *row = new QHBoxLayout(m_findBar);
    row->setContentsMargins(6, 4, 6, 4);
    m_findField = new QLineEdit(m_findBar);
    m_findField->setObjectName(QStringLiteral("findField"));
    m_findField->setPlaceholderText(tr("Find"));
    m_findField->setClearButtonEnabled(true);
    auto *previous = new QToolButton(m_findBar);
    previous->setText(tr("Previous"));
    auto *next = new QToolButton(m_findBar);
    next->setText(tr("Next"));
    auto *done = new QToolButton(m_findBar);
    done->setText(tr("Done"));
    row->addWidget(m_findField, 1);
    row->addWidget(previous);
    row->addWidget(next);
    row->addWidget(done);
    const auto search = [this](bool backwards) {
        ZKDocumentController::sharedDocumentController().setFindString(m_findField->text());
        findNext(backwards);
    };
    connect(m_findField, &QLineEdit::returnPressed, this, [search] { search(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier); });
    connect(previous, &QToolButton::clicked, this, [search] { search(true); });
    connect(next, &QToolButton::clicked, this, [search] { search(false); });
    const auto close = [this] {
        m_findBar->hide();
        m_view->setFocus();
    };
    connect(done, &QToolButton::clicked, this, close);
    // Escape in the bar closes it too, back to the text with what was found selected.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), m_findBar, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, close);
    m_findBar->hide();
}

void ZKTextDocumentWindow::showFindBar()
{
    m_findField->setText(ZKDocumentController::sharedDocumentController().findString());
    m_findBar->show();
    m_findField->setFocus();
    m_findField->selectAll();
}

bool ZKTextDocumentWindow::findNext(bool backwards)
{
    const QString what = ZKDocumentController::sharedDocumentController().findString();
    if (what.isEmpty()) {
        showFindBar();
        return false;
    }
    const QTextDocument::FindFlags flags = backwards ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    QTextDocument *text = m_document->textDocument();
    QTextCursor found = text->find(what, m_view->textCursor(), flags);
    if (found.isNull()) {
        // Round the end (or the start) of the text.
        QTextCursor from(text);
        from.movePosition(backwards ? QTextCursor::End : QTextCursor::Start);
        found = text->find(what, from, flags);
    }
    if (found.isNull()) {
        QApplication::beep();
        return false;
    }
    m_view->setTextCursor(found);
    return true;
}

void ZKTextDocumentWindow::useSelectionForFind()
{
    const QString selected = m_view->textCursor().selectedText();
    if (selected.isEmpty()) {
        QApplication::beep();
        return;
    }
    ZKDocumentController::sharedDocumentController().setFindString(selected);
    m_findField->setText(selected);
}

void ZKTextDocumentWindow::setPreventsEditing(bool prevent)
{
    m_preventEditing = prevent;
    updateState();
}

bool ZKTextDocumentWindow::showsInvisibleCharacters() const
{
    return m_document->textDocument()->defaultTextOption().flags() & QTextOption::ShowTabsAndSpaces;
}

void ZKTextDocumentWindow::setShowsInvisibleCharacters(bool show)
{
    QTextOption option = m_document->textDocument()->defaultTextOption();
    QTextOption::Flags flags = option.flags() & ~(QTextOption::ShowTabsAndSpaces | QTextOption::ShowLineAndParagraphSeparators);
    if (show)
        flags |= QTextOption::ShowTabsAndSpaces | QTextOption::ShowLineAndParagraphSeparators;
    option.setFlags(flags);
    m_document->textDocument()->setDefaultTextOption(option);
    m_view->viewport()->update();
}

bool ZKTextDocumentWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != this)
        return false;
    // The application's menu keys act in every window; in an editor window the editor's own
    // commands on the same keys win (Find over Find File, Font over New Tab, Use Selection for
    // Find over Eject). The editing keys (copy, paste, undo…) stay with the focused field.
    const QKeySequence pressed(static_cast<QKeyEvent *>(event)->keyCombination());
    for (QAction *action : std::as_const(m_ownKeys)) {
        if (action->shortcut() != pressed)
            continue;
        if (event->type() == QEvent::ShortcutOverride)
            event->accept();   // no shortcut: the key comes as a key press, handled below
        else if (action->isEnabled())
            action->trigger();
        return true;
    }
    return false;
}

void ZKTextDocumentWindow::updateState()
{
    // Read-only while the file is being read (what shows is not yet the file), and while the
    // person prevents editing.
    m_view->setReadOnly(m_document->isReading() || m_preventEditing);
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
