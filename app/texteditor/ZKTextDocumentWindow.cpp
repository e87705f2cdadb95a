/*
 * Shows one text document in a window, either as a plain view that wraps to the window or as pages
 * inside a zooming scroll view. The plain view lives as long as the window, while the page view
 * and its paginator exist just while wrapping to pages, so a null m_pages tells the methods which
 * mode is on. Menus, toolbar and key presses lead to the same methods, and updateState copies the
 * document's state to the views and the title. Saving and closing run through callbacks: a close
 * with unsaved edits is refused, then repeated once the answer or the save arrives.
 */
#include "ZKTextDocumentWindow.h"

#include "ZKDocumentController.h"
#include "ZKEncodingAccessory.h"
#include "ZKPropertyListValues.h"
#include "ZKSimpleAlert.h"
#include "ZKTextDocument.h"
#include "ZKTextDocumentToolbar.h"
#include "ZKTextEditorView.h"
#include "ZKTextPaginator.h"
#include "ZKTextView.h"
#include "ZKUserDefaults.h"
#include "ZKZoomScrollView.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QDir>
#include <QFileDialog>
#include <limits>
#include <algorithm>
#include <QFileInfo>
#include <QApplication>
#include <QFontDatabase>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QLineEdit>
#include <QTextDocument>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStandardPaths>

ZKTextDocumentWindow::ZKTextDocumentWindow(ZKTextDocument *document, QWidget *parent)
    : QMainWindow(parent), m_document(document), m_view(new ZKTextView(this))
{
    // Closing destroys the window, and the document with it once it is a child. Callbacks that may
    // arrive later therefore hold the window through a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    m_document->setParent(this);
    m_view->setDocument(m_document->textDocument());
    m_view->setFont(ZKTextDocument::editorFont());
    m_view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_view->setLayoutManager(&m_layoutManager);
    // Anything but "\r\n" and "\r" counts as a line feed. This covers a document whose line break
    // is already known when the window is made.
    m_layoutManager.setLineBreak(m_document->lineBreak() == QLatin1String("\r\n") ? ZKLayoutManager::LineBreak::CarriageReturnLineFeed
                                 : m_document->lineBreak() == QLatin1String("\r")  ? ZKLayoutManager::LineBreak::CarriageReturn
                                                                                  : ZKLayoutManager::LineBreak::LineFeed);
    m_scroll = new ZKZoomScrollView(QStringLiteral("ZKTextDocumentScrollView"), this);
    m_scroll->setObjectName(QStringLiteral("ZKTextDocumentScrollView"));
    m_scroll->viewport()->setBackgroundRole(QPalette::Mid);
    m_stack = new QStackedWidget(this);
    m_stack->addWidget(m_view);
    m_stack->addWidget(m_scroll);
    m_pageNumberText = new QLabel(this);
    m_pageNumberText->setObjectName(QStringLiteral("pageNumberText"));
    m_pageNumberText->setContentsMargins(8, 2, 8, 2);
    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_stack, 1);
    buildFindBar();
    column->addWidget(m_findBar);
    column->addWidget(m_pageNumberText);
    setCentralWidget(central);
    m_pageNumberTimer.setSingleShot(true);
    m_pageNumberTimer.setInterval(kPageNumberDelayMsec);
    connect(&m_pageNumberTimer, &QTimer::timeout, this, &ZKTextDocumentWindow::updatePageNumber);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &ZKTextDocumentWindow::scheduleUpdatePageNumber);
    // A new scale changes the size the pages take up on screen, and with it possibly the page that
    // counts as current.
    connect(m_scroll, &ZKZoomScrollView::scaleChanged, this, [this] {
        if (m_pages)
            m_pages->updateForNewPageSize();
        scheduleUpdatePageNumber();
    });
    connect(m_document->textDocument(), &QTextDocument::contentsChange, this, [this] {
        if (m_pages)
            m_pages->update();
    });
    // The plain view holds the font for both modes. A font set on it is passed on from here to the
    // paginator, and the text area is then handed over again.
    connect(m_view, &ZKTextView::fontChanged, this, [this](const QFont &font) {
        if (m_paginator)
            m_paginator->setFont(font);
        pageTextArea();
    });
    // New paper or margins change how much text a page holds, so the paginator gets its new area
    // before the page view adjusts to the new page size.
    connect(m_document, &ZKTextDocument::printInfoChanged, this, [this] {
        pageTextArea();
        if (m_pages)
            m_pages->updateForNewPageSize();
    });
    // The file's line break is known only once it has been read, so the choice made at
    // construction is repeated here.
    connect(m_document, &ZKTextDocument::readFinished, this, [this] {
        m_layoutManager.setLineBreak(m_document->lineBreak() == QLatin1String("\r\n") ? ZKLayoutManager::LineBreak::CarriageReturnLineFeed
                                     : m_document->lineBreak() == QLatin1String("\r")  ? ZKLayoutManager::LineBreak::CarriageReturn
                                                                                      : ZKLayoutManager::LineBreak::LineFeed);
    });
    // Commands come before the toolbar and the wrap setting, because both can lead to
    // validateItems, which checks items against these commands.
    registerCommands();
    m_toolbarController = new ZKTextDocumentToolbar(this);
    setWrapToPage(ZKUserDefaults::standardUserDefaults().boolForKey(QStringLiteral("kWrapToPage")));
    resize(720, 640);
    buildMenus();
    // The filter sits on the application in order to see keys sent to any widget; eventFilter then
    // narrows them to this window.
    qApp->installEventFilter(this);
    connect(m_document, &ZKTextDocument::stateChanged, this, &ZKTextDocumentWindow::updateState);
    // A window whose file could not be read has nothing to offer, so it closes without the
    // question about unsaved changes. The alert is not tied to this window, which is about to go.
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

QPlainTextEdit *ZKTextDocumentWindow::textView() const { return m_view; }

void ZKTextDocumentWindow::registerCommands()
{
    // Used as the enabling test of both zoom commands, so their toolbar items turn off while the
    // text wraps to the window.
    const auto paged = [this](QObject *) { return isWrapToPage(); };
    m_commands.registerAction(QStringLiteral("performFindPanelAction:"), [this](QObject *) { showFindBar(); });
    m_commands.registerAction(QStringLiteral("zoomIn:"), [this](QObject *) { zoomIn(); }, paged);
    m_commands.registerAction(QStringLiteral("zoomOut:"), [this](QObject *) { zoomOut(); }, paged);
    m_commands.registerAction(QStringLiteral("orderFrontFontPanel:"), [this](QObject *) { showFontPanel(); });
    m_commands.registerAction(QStringLiteral("printDocument:"), [this](QObject *) { runPrintPanel(); });
    ZKResponderChain::setWindowDocument(this, &m_commands);
}

void ZKTextDocumentWindow::showFontPanel()
{
    auto *panel = new QFontDialog(m_view->font(), this);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setOption(QFontDialog::DontUseNativeDialog);
    // fontSelected comes only when the dialog is accepted. The plain view takes the font even
    // while pages show, and its fontChanged signal brings it to the paginator.
    connect(panel, &QFontDialog::fontSelected, m_view, &QPlainTextEdit::setFont);
    panel->open();
}

void ZKTextDocumentWindow::runPrintPanel()
{
    // The dialog opens without blocking, so the printer has to outlive this method. It is deleted
    // in the finished handler, after any printing, whether the dialog was accepted or cancelled.
    auto *printer = new QPrinter(QPrinter::HighResolution);
    auto *panel = new QPrintDialog(printer, this);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    connect(panel, &QDialog::finished, this, [this, printer](int result) {
        if (result == QDialog::Accepted && !printDocument(printer))
            QApplication::beep();
        delete printer;
    });
    panel->open();
}

void ZKTextDocumentWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // The toolbar's fields work only in the active window.
    if (event->type() == QEvent::ActivationChange && m_toolbarController)
        m_toolbarController->validateItems();
}

void ZKTextDocumentWindow::pageTextArea()
{
    // Both parts are needed: the page view knows the area inside the page, and the paginator
    // breaks the lines to it.
    if (!m_pages || !m_paginator)
        return;
    const QSizeF area = m_pages->documentSizeInPage();
    // The padding is taken off on both sides: an area 540 wide with a padding of 5 would wrap at
    // 530. The lower limit of 1 keeps the width positive when margins use up the page.
    m_paginator->setTextAreaSize(QSizeF(std::max(area.width() - 2.0 * ZKTextEditorView::defaultTextPadding(), 1.0), area.height()));
}

void ZKTextDocumentWindow::setWrapToPage(bool wrap)
{
    // Repeating the current mode must do nothing: a second switch to pages would build another
    // page view, and a second switch back would use a null one.
    if (wrap == isWrapToPage())
        return;
    // Focus is noted before anything is swapped, because hiding or deleting the focused view loses
    // it.
    const bool focused = m_stack->currentWidget()->hasFocus() || (m_pages && m_pages->hasFocus()) || m_view->hasFocus();
    if (wrap) {
        // Order matters here. pageTextArea does nothing until both the paginator and the page view
        // exist, and the paginator should have its font, tab stops and area before the view starts
        // using it.
        m_paginator = new ZKTextPaginator(m_document->textDocument(), this);
        m_paginator->setFont(m_view->font());
        m_paginator->setTabStopDistance(m_view->tabStopDistance());
        m_pages = new ZKTextEditorView(m_document);
        m_pages->setObjectName(QStringLiteral("ZKTextEditorView"));
        m_pages->setLayoutManager(&m_layoutManager);
        m_scroll->setWidget(m_pages);
        pageTextArea();
        m_pages->setPaginator(m_paginator);
        // The page view starts out fresh, so it takes over the read-only state and the selection
        // of the plain view.
        m_pages->setReadOnly(m_view->isReadOnly());
        m_pages->setTextCursor(m_view->textCursor());
        connect(m_paginator, &ZKTextPaginator::pageCountChanged, this, &ZKTextDocumentWindow::scheduleUpdatePageNumber);
        m_stack->setCurrentWidget(m_scroll);
        // Opens at the page that holds the cursor, so the reader keeps their place when the mode
        // changes.
        m_pages->gotoPage(m_paginator->pageOfPosition(m_view->textCursor().position()));
        // Focus given to the window itself is passed on to whichever view is showing.
        setFocusProxy(m_pages);
        if (focused)
            m_pages->setFocus();
    } else {
        // The selection has to be copied back while the page view still exists.
        m_view->setTextCursor(m_pages->textCursor());
        m_stack->setCurrentWidget(m_view);
        setFocusProxy(m_view);
        // takeWidget hands ownership back to the caller, hence the delete. The page view goes
        // before the paginator it was given, and both pointers are cleared because other methods
        // test them.
        delete m_scroll->takeWidget();
        m_pages = nullptr;
        delete m_paginator;
        m_paginator = nullptr;
        m_view->ensureCursorVisible();
        if (focused)
            m_view->setFocus();
    }
    updatePageNumber();
    if (m_toolbarController)
        m_toolbarController->validateItems();
}

QString ZKTextDocumentWindow::pageNumberText() const { return m_pageNumberText->text(); }

void ZKTextDocumentWindow::scheduleUpdatePageNumber()
{
    // A running timer is left alone rather than restarted, so a long scroll still refreshes the
    // number once per interval instead of waiting for the scrolling to stop.
    if (!m_pageNumberTimer.isActive())
        m_pageNumberTimer.start();
}

void ZKTextDocumentWindow::updatePageNumber()
{
    // A direct call makes a pending update pointless, so the timer is stopped.
    m_pageNumberTimer.stop();
    if (!m_pages) {
        m_pageNumberText->clear();
        m_pageNumberText->hide();
        return;
    }
    const qint64 current = m_pages->currentPage();
    // Pages count from 0 inside and from 1 on screen: a current page of 2 among 10 shows "Page 3
    // of 10". A negative page, meaning none is current, is shown as page 1.
    m_pageNumberText->setText(tr("Page %1 of %2").arg(std::max<qint64>(current, 0) + 1).arg(m_pages->numberOfPages()));
    m_pageNumberText->show();
}

bool ZKTextDocumentWindow::gotoPage(const QString &text)
{
    // Only a whole number from 1 moves (one past the last page goes to the last page).
    bool ok = false;
    const QString typed = text.trimmed();
    const qulonglong number = typed.toULongLong(&ok);
    // The digit test also refuses what the number parser may accept, such as a leading sign.
    const bool digits = !typed.isEmpty() && std::all_of(typed.cbegin(), typed.cend(), [](QChar c) { return c.isDigit(); });
    // A failed parse returns 0 as well, so zero is refused only when ok is true; otherwise a
    // number too large to hold would beep instead of going to the last page. A valid "5" becomes
    // index 4 below.
    if (!m_pages || !digits || (ok && number == 0) || m_pages->numberOfPages() == 0) {
        QApplication::beep();
        return false;
    }
    // Digits too many for a number are past the last page too.
    m_pages->gotoPage(ok ? quint64(number - 1) : std::numeric_limits<quint64>::max());
    updatePageNumber();
    return true;
}

void ZKTextDocumentWindow::zoomIn()
{
    // The shortcut stays active while its menu is closed, so the command can arrive when there are
    // no pages to zoom.
    if (!m_pages)
        return QApplication::beep();
    m_scroll->zoomIn();
}

void ZKTextDocumentWindow::zoomOut()
{
    if (!m_pages)
        return QApplication::beep();
    m_scroll->zoomOut();
}

void ZKTextDocumentWindow::zoomTo(int percent)
{
    if (!m_pages)
        return QApplication::beep();
    m_scroll->setScaleValue(percent, true);
}

bool ZKTextDocumentWindow::printDocument(QPrinter *printer)
{
    // The pages on screen are already laid out and are printed as they are.
    if (m_pages)
        return m_pages->print(printer);
    // Wrapped to the window, the document still prints as its pages.
    ZKTextPaginator paginator(m_document->textDocument());
    // Font and tab stops come from the plain view, as in setWrapToPage, and the width is worked
    // out as in pageTextArea, so the lines break as they would on screen. The paginator is
    // declared before the view that uses it and so is destroyed after it.
    paginator.setFont(m_view->font());
    paginator.setTabStopDistance(m_view->tabStopDistance());
    ZKTextEditorView pages(m_document);
    pages.setPaginator(&paginator);
    const QSizeF area = pages.documentSizeInPage();
    paginator.setTextAreaSize(QSizeF(std::max(area.width() - 2.0 * ZKTextEditorView::defaultTextPadding(), 1.0), area.height()));
    // Nothing returns to the event loop before printing, so the paging is brought to its end here;
    // print needs the complete set of pages.
    paginator.finishPaging();
    return pages.print(printer);
}

void ZKTextDocumentWindow::buildMenus()
{
    ZKDocumentController &controller = ZKDocumentController::sharedDocumentController();
    QMenu *file = menuBar()->addMenu(tr("&File"));
    // Actions added to m_ownKeys are the ones whose keys eventFilter claims for this window. An
    // action left out keeps ordinary shortcut handling.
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
    file->addSeparator();
    QAction *print = file->addAction(tr("&Print…"), QKeySequence::Print, this, [this] { runPrintPanel(); });
    print->setObjectName(QStringLiteral("printDocument:"));
    m_ownKeys << print;
    // The states are worked out as the menu opens, so no other code has to keep these items
    // current. Reverting needs a file to go back to, edits to drop and no read or save under way.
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
    // Copy depends on the selection alone and so stays available in a read-only document; the
    // others also need writable text.
    connect(edit, &QMenu::aboutToShow, this, [this, undo, redo, cut, copy, paste] {
        const bool writable = !m_view->isReadOnly();
        undo->setEnabled(writable && m_document->textDocument()->isUndoAvailable());
        redo->setEnabled(writable && m_document->textDocument()->isRedoAvailable());
        const bool selected = m_view->textCursor().hasSelection();
        cut->setEnabled(writable && selected);
        copy->setEnabled(selected);
        paste->setEnabled(writable && m_view->canPaste());
    });
    // Qt does not fire the shortcut of a disabled action. Without this, Paste greyed out once for
    // an empty clipboard would stay dead to its key until the menu was opened again.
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
    m_ownKeys << format->addAction(tr("Font…"), QKeySequence(Qt::CTRL | Qt::Key_T), this, [this] { showFontPanel(); });
    format->addSeparator();
    // The toggle follows the person's own choice, not the view's read-only flag, which is also set
    // while a file is being read.
    QAction *readOnly = format->addAction(tr("&Prevent Editing"), this, [this] { setPreventsEditing(!m_preventEditing); });
    readOnly->setObjectName(QStringLiteral("toggleReadOnly:"));
    QAction *invisibles = format->addAction(tr("Show &Invisible Characters"), this, [this](bool on) { setShowsInvisibleCharacters(on); });
    invisibles->setObjectName(QStringLiteral("toggleShowInvisibleCharacters:"));
    invisibles->setCheckable(true);
    QAction *wrap = format->addAction(tr("&Wrap to Page"), this, [this] { setWrapToPage(!isWrapToPage()); });
    wrap->setObjectName(QStringLiteral("toggleWrapToPage:"));
    connect(format, &QMenu::aboutToShow, this, [this, readOnly, invisibles, wrap] {
        // The items name what they do now.
        readOnly->setText(m_preventEditing ? tr("&Allow Editing") : tr("&Prevent Editing"));
        // setChecked does not emit triggered, so showing the state here does not run the command.
        invisibles->setChecked(showsInvisibleCharacters());
        wrap->setText(isWrapToPage() ? tr("&Wrap to Window") : tr("&Wrap to Page"));
    });

    // The zoom and the pages: only while the text wraps to the page.
    QMenu *view = menuBar()->addMenu(tr("&View"));
    QAction *zoomInItem = view->addAction(tr("Zoom &In"), QKeySequence::ZoomIn, this, [this] { zoomIn(); });
    zoomInItem->setObjectName(QStringLiteral("zoomIn:"));
    QAction *zoomOutItem = view->addAction(tr("Zoom &Out"), QKeySequence::ZoomOut, this, [this] { zoomOut(); });
    zoomOutItem->setObjectName(QStringLiteral("zoomOut:"));
    m_ownKeys << zoomInItem << zoomOutItem;
    QMenu *zoom = view->addMenu(tr("&Zoom"));
    QList<QAction *> zoomValues;
    for (int percent : ZKZoomScrollView::zoomValues()) {
        QAction *item = zoom->addAction(tr("%1%").arg(percent), this, [this, percent] { zoomTo(percent); });
        item->setObjectName(QStringLiteral("zoomValueAction:"));
        // The percentage is kept with the item so that the menu can tick the current one on
        // opening: at a scale of 100 the item holding 100 is ticked, and a scale between the
        // listed values ticks none.
        item->setData(percent);
        item->setCheckable(true);
        zoomValues << item;
    }
    view->addSeparator();
    QAction *gotoItem = view->addAction(tr("&Go to Page…"), this, [this] {
        auto *panel = new QInputDialog(this);
        panel->setAttribute(Qt::WA_DeleteOnClose);
        panel->setObjectName(QStringLiteral("ZKGotoPagePanel"));
        panel->setLabelText(tr("Go to page:"));
        // The signal comes only when the panel is accepted. The text is passed on unchecked, since
        // gotoPage does the checking and beeps at a bad entry.
        connect(panel, &QInputDialog::textValueSelected, this, [this](const QString &text) { gotoPage(text); });
        panel->open();
    });
    gotoItem->setObjectName(QStringLiteral("gotoPageAction:"));
    connect(view, &QMenu::aboutToShow, this, [this, zoomInItem, zoomOutItem, zoom, zoomValues, gotoItem] {
        const bool paged = isWrapToPage();
        for (QAction *a : {zoomInItem, zoomOutItem, gotoItem})
            a->setEnabled(paged);
        zoom->setEnabled(paged);
        for (QAction *item : zoomValues) {
            item->setEnabled(paged);
            item->setChecked(item->data().toInt() == m_scroll->scaleValue());
        }
    });
    // Of the items disabled above, just these two have shortcuts, so the others can stay as they
    // are.
    connect(view, &QMenu::aboutToHide, this, [zoomInItem, zoomOutItem] {
        zoomInItem->setEnabled(true);
        zoomOutItem->setEnabled(true);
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
    // Storing the string first makes the bar, the menu and the toolbar field search for the same
    // text, because findNext takes it from the shared controller.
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
    // The shortcut's context is the bar and its children, so Escape keeps its usual meaning while
    // focus is in the text.
    connect(escape, &QShortcut::activated, this, close);
    m_findBar->hide();
}

void ZKTextDocumentWindow::showFindBar()
{
    // The field is filled from the shared string, so a search begun in the toolbar or in another
    // window carries on here. Selecting it all lets typing replace it.
    m_findField->setText(ZKDocumentController::sharedDocumentController().findString());
    m_findBar->show();
    m_findField->setFocus();
    m_findField->selectAll();
}

bool ZKTextDocumentWindow::findNext(bool backwards)
{
    const QString what = ZKDocumentController::sharedDocumentController().findString();
    // With nothing to look for yet, the bar opens to ask for it, and the call reports that nothing
    // was found.
    if (what.isEmpty()) {
        showFindBar();
        return false;
    }
    const QTextDocument::FindFlags flags = backwards ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    QTextDocument *text = m_document->textDocument();
    // The search starts at the cursor of the view in use. A forward search goes on after the
    // selected match and a backward one before it, so repeated calls step from match to match.
    const QTextCursor from = m_pages ? m_pages->textCursor() : m_view->textCursor();
    QTextCursor found = text->find(what, from, flags);
    if (found.isNull()) {
        // Round the end (or the start) of the text.
        QTextCursor from(text);
        from.movePosition(backwards ? QTextCursor::End : QTextCursor::Start);
        // In "cat dog cat" with the last word selected, a forward search for "cat" finds nothing
        // more, and this second pass selects the first word. A lone match is simply found again.
        found = text->find(what, from, flags);
    }
    if (found.isNull()) {
        QApplication::beep();
        return false;
    }
    // The plain view gets the selection even while pages show, which keeps the two cursors in step
    // for commands that read only the plain view.
    m_view->setTextCursor(found);
    if (m_pages)
        m_pages->setTextCursor(found);
    return true;
}

void ZKTextDocumentWindow::useSelectionForFind()
{
    const QString selected = m_view->textCursor().selectedText();
    // An empty selection leaves the earlier find string in place.
    if (selected.isEmpty()) {
        QApplication::beep();
        return;
    }
    ZKDocumentController::sharedDocumentController().setFindString(selected);
    m_findField->setText(selected);
}

void ZKTextDocumentWindow::setPreventsEditing(bool prevent)
{
    // Only the wish is stored; updateState combines it with the reading state.
    m_preventEditing = prevent;
    updateState();
}

bool ZKTextDocumentWindow::showsInvisibleCharacters() const { return m_layoutManager.showsInvisibleCharacters(); }

void ZKTextDocumentWindow::setShowsInvisibleCharacters(bool show)
{
    // Both views share this layout manager, so one flag serves both and each just needs
    // repainting. The plain view draws on its viewport, which is why the viewport is updated and
    // not the view.
    m_layoutManager.setShowsInvisibleCharacters(show);
    m_view->viewport()->update();
    if (m_pages)
        m_pages->update();
}

bool ZKTextDocumentWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees every event of the application, so all but the two kinds of key event are
    // let through at once.
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    // Dialogs opened from here are windows of their own, so keys typed in them pass through
    // untouched.
    if (!widget || widget->window() != this)
        return false;
    // The application's menu keys act in every window; in an editor window the editor's own
    // commands on the same keys win (Find over Find File, Font over New Tab, Use Selection for
    // Find over Eject). The editing keys (copy, paste, undo…) stay with the focused field.
    const QKeySequence pressed(static_cast<QKeyEvent *>(event)->keyCombination());
    for (QAction *action : std::as_const(m_ownKeys)) {
        if (action->shortcut() != pressed)
            continue;
        // Ctrl+F, for instance, arrives twice: accepting the override keeps Qt from running a
        // shortcut, and the key press that follows triggers Find. A disabled action still uses up
        // its key, so it does not fall through to another command.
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
    if (m_pages)
        m_pages->setReadOnly(m_view->isReadOnly());
    setWindowFilePath(m_document->filePath());
    // "[*]" is Qt's placeholder for the modified mark: setWindowModified shows an asterisk there
    // while there are unsaved edits and nothing otherwise.
    setWindowTitle(m_document->displayName() + QStringLiteral("[*]"));
    setWindowModified(m_document->isDocumentEdited());
}

void ZKTextDocumentWindow::saveDocument(std::function<void(bool)> then)
{
    // A save cannot start during a read or another save. The caller is still told, with false, so
    // that whoever waits for the outcome is not left hanging.
    if (m_document->isReading() || m_document->isSaving()) {
        if (then)
            then(false);
        return;
    }
    if (m_document->filePath().isEmpty() || m_document->saveToNewFile()) {
        runSavePanel(std::move(then));
        return;
    }
    // Encoding 0 keeps the document's own.
    save(m_document->filePath(), 0, std::move(then));
}

void ZKTextDocumentWindow::saveDocumentAs(std::function<void(bool)> then)
{
    if (m_document->isReading() || m_document->isSaving()) {
        if (then)
            then(false);
        return;
    }
    // Unlike saveDocument, this asks for a name even when the document has a file.
    runSavePanel(std::move(then));
}

void ZKTextDocumentWindow::save(const QString &path, unsigned encoding, std::function<void(bool)> then)
{
    QPointer<ZKTextDocumentWindow> self(this);
    // The outcome comes later, when the window may be gone. The alert needs the window, but the
    // continuation runs regardless, so it must guard whatever it uses.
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
    // An untitled document, or one whose folder has since disappeared, starts in the controller's
    // default folder.
    if (m_document->filePath().isEmpty() || !QFileInfo(folder).isDir())
        folder = ZKDocumentController::sharedDocumentController().defaultFolder();
    panel->setDirectory(folder);
    // An untitled document displayed as "Untitled 2" is offered as "Untitled 2.txt"; a document
    // with a file keeps its full name.
    QString name = m_document->filePath().isEmpty() ? m_document->displayName() + QStringLiteral(".txt") : QFileInfo(m_document->filePath()).fileName();
    panel->selectFile(name);
    // An encoding of 0 means that none is set yet, so the automatic choice is offered instead.
    const unsigned offered = m_document->encoding() ? m_document->encoding() : ZKTextCodec::automaticEncodingForSave();
    ZKEncodingAccessory *accessory = ZKEncodingAccessory::addToPanel(panel, offered);
    QPointer<ZKTextDocumentWindow> self(this);
    connect(panel, &QFileDialog::finished, this, [self, panel, accessory, then](int result) {
        if (!self)
            return;
        const QStringList files = panel->selectedFiles();
        // Cancelling counts as not saved, which keeps a window open that was waiting for the save
        // before closing.
        if (result != QDialog::Accepted || files.isEmpty()) {
            if (then)
                then(false);
            return;
        }
        // The chosen path and encoding are read inside the handler, while the panel and its
        // accessory still exist.
        self->save(files.first(), accessory->encoding(), then);
    });
    panel->open();
}

void ZKTextDocumentWindow::closeDiscarding()
{
    // The flag must be set before close(), whose closeEvent would otherwise ask about the edits
    // again.
    m_discard = true;
    close();
}

void ZKTextDocumentWindow::closeEvent(QCloseEvent *event)
{
    if (m_discard || !m_document->isDocumentEdited()) {
        event->accept();
        return;
    }
    // The answer arrives through a callback, so this close is refused for now; a later
    // closeDiscarding does the real closing.
    event->ignore();
    // Closing again while the question is up does not put up a second one.
    if (m_asking)
        return;
    m_asking = true;
    ZKSimpleAlert::Alert alert;
    alert.message = tr("Do you want to save the changes you made in the document “%1”?").arg(m_document->displayName());
    alert.subMessage = tr("Your changes will be lost if you don’t save them.");
    // The callback goes by position in this list: 0 saves, 1 cancels and 2 discards. Reordering
    // the buttons means changing the tests below and escapeButton too.
    alert.buttons = {tr("Save"), tr("Cancel"), tr("Don’t Save")};
    alert.escapeButton = 1;
    alert.window = this;
    QPointer<ZKTextDocumentWindow> self(this);
    alert.result = [self](int button, bool) {
        if (!self)
            return;
        // Cleared before acting on the answer, so that after Cancel or a failed save the next
        // attempt to close asks again.
        self->m_asking = false;
        if (button == 0)
            self->saveDocument([self](bool saved) {
                // The window closes only after a successful save. A failed save or a cancelled
                // save panel leaves it open with its edits.
                if (saved && self)
                    self->closeDiscarding();
            });
        else if (button == 2)
            self->closeDiscarding();
    };
    ZKSimpleAlert::runAlert(alert);
}
