/*
 * Runs the dialog in which a folder is chosen by typing, with the arrow keys or by moving up and
 * down the folder tree, and then reveals it in a browser. The model holds the directory, filter,
 * list and selection: keys, clicks and menu choices change the model, and its signals bring the
 * field, table and path button into line. Key presses in the field pass the panel's event filter
 * first, so navigation takes precedence over editing. A panel is attached to a window or stands
 * free; the free one is remembered in a shared guarded pointer. Closing ends the panel's life.
 */
#include "ZKGotoFolderPanelController.h"

#include "ZKDefaultDirectory.h"
#include "ZKImageStore.h"
#include "ZKLocalizedString.h"
#include "ZKRevealParameters.h"
#include "ZKRevealer.h"
#include "ZKResponder.h"
#include "Browser.h"
#include "ZKWindowSaveHelper.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

// ---------------------------------------------------------------------------------------------
// The rows of the list: the model's filtered list, each with its icon and name.

class ZKGotoFolderRowsModel : public QAbstractListModel {
public:
    // Keeps its own copy of the filtered list, replaced only between beginResetModel and
    // endResetModel, so that the view never sees the row count change unannounced. It is empty
    // until the model first signals a list.
    explicit ZKGotoFolderRowsModel(ZKGotoFolderUIModel *model, QObject *parent) : QAbstractListModel(parent), m_model(model)
    {
        connect(model, &ZKGotoFolderUIModel::filteredListChanged, this, [this] {
            beginResetModel();
            m_rows = m_model->filteredList();
            endResetModel();
        });
    }
    // A flat list: only the invisible root has rows.
    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows.size())
            return {};
        const ZKGotoFolderPtr &row = m_rows.at(index.row());
        if (role == Qt::DisplayRole)
            return row->name;
        if (role == Qt::ToolTipRole)
            return row->path;
        if (role == Qt::DecorationRole)
            return icon(*row);
        return {};
    }

private:
    // Called from data() each time a row is painted, hence the cache, which is mutable because
    // data() is const. Rows with the same icon key share the pixmap made for the first of them,
    // kept as long as this model lives.
    QPixmap icon(const ZKGotoFolder &row) const
    {
        // Made on the main thread, once per kind of icon; network folders share one.
        auto it = m_icons.constFind(row.iconKey);
        if (it != m_icons.constEnd())
            return *it;
        QPixmap pm = row.iconKey == kZKGotoFolderSharedIconKey ? ZKImageStore::sharedInstance().namedImage(ZKImageStore::MiniFolder, 16)
                                                               : ZKImageStore::sharedInstance().iconImage(row.directory, 16);
        m_icons.insert(row.iconKey, pm);
        return pm;
    }
    ZKGotoFolderUIModel *m_model;
    ZKGotoFolderList m_rows;
    mutable QHash<QString, QPixmap> m_icons;
};

// ---------------------------------------------------------------------------------------------
// The search field

ZKGotoFolderSearchField::ZKGotoFolderSearchField(QWidget *parent) : QLineEdit(parent)
{
    setClearButtonEnabled(false);
}

// Only stores the full completed text; what part of it is drawn is decided at paint time by
// drawnCompletion, against the text and cursor of that moment.
void ZKGotoFolderSearchField::setCompletedString(const QString &completion)
{
    if (completion == m_completedString)
        return;
    m_completedString = completion;
    update();
}

// The part of the completion still to be typed: with "doc" typed and "documents" stored it is
// "uments". Letter case is ignored in the comparison. Nothing is drawn unless the cursor stands at
// the end with no selection, since the grey text is placed at the cursor and would otherwise cover
// typed letters.
QString ZKGotoFolderSearchField::drawnCompletion() const
{
    const QString typed = text();
    if (m_completedString.isEmpty() || typed.isEmpty() || m_completedString.size() <= typed.size())
        return {};
    if (!m_completedString.startsWith(typed, Qt::CaseInsensitive) || cursorPosition() != typed.size() || hasSelectedText())
        return {};
    return m_completedString.mid(typed.size());
}

QPoint ZKGotoFolderSearchField::completionOrigin() const
{
    // Right after the typed text: where the cursor stands at its end.
    const QRect cursor = cursorRect();
    // paintEvent works out the same x for itself, so change both together.
    return QPoint(cursor.center().x() + 1, cursor.top());
}

void ZKGotoFolderSearchField::paintEvent(QPaintEvent *event)
{
    // The field paints itself first; the grey rest goes on top and is never part of text(), so it
    // cannot be selected or reach the filter.
    QLineEdit::paintEvent(event);
    const QString rest = drawnCompletion();
    if (rest.isEmpty())
        return;
    QPainter p(this);
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    const QRect cursor = cursorRect();
    const int x = cursor.center().x() + 1;
    // Clipped to the field's contents, so that a long name does not run over the frame.
    p.setClipRect(QRect(x, contents.top(), contents.right() - x, contents.height()));
    p.setPen(QColor(Qt::lightGray));
    p.setFont(font());
    p.drawText(QRect(x, contents.top(), contents.right() - x, contents.height()), Qt::AlignVCenter | Qt::AlignLeft, rest);
}

// ---------------------------------------------------------------------------------------------
// Hover buttons

ZKGotoHoverButton::ZKGotoHoverButton(const QIcon &normal, const QIcon &mouseOver, QWidget *parent)
    : QToolButton(parent), m_normalImage(normal), m_mouseOverImage(mouseOver)
{
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setIcon(m_normalImage);
    setMouseOver(rect().contains(mapFromGlobal(QCursor::pos())) && isVisible());
}

void ZKGotoHoverButton::setMouseOver(bool over)
{
    m_mouseOver = over;
    setIcon(over ? m_mouseOverImage : m_normalImage);
}

void ZKGotoHoverButton::enterEvent(QEnterEvent *event)
{
    QToolButton::enterEvent(event);
    setMouseOver(true);
}

void ZKGotoHoverButton::leaveEvent(QEvent *event)
{
    QToolButton::leaveEvent(event);
    setMouseOver(false);
}

namespace {
// Recolours a pixmap by its shape: SourceIn keeps the alpha already there and replaces the colour.
// Alpha multiplies, so an opaque pixel filled with kHoverBlue (204 of 255) ends up 80% opaque.
// Painting detaches the copy, so the source keeps its pixels.
QIcon tinted(const QPixmap &source, const QColor &color)
{
    QPixmap pm = source;
    QPainter p(&pm);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(pm.rect(), color);
    return QIcon(pm);
}

// A triangle pointing right on a clear ground; 7 by 10 has its corners at (0,0), (7,5) and (0,10).
// The black is only a carrier for the shape, since tinted() replaces it.
QPixmap rightTriangle(int w, int h)
{
    QPixmap pm(w, h);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(w, h / 2.0);
    path.lineTo(0, h);
    path.closeSubpath();
    p.fillPath(path, Qt::black);
    return pm;
}

// Held in a function so that it is created on first use. Being a QPointer, it also turns null when
// the panel is deleted.
QPointer<ZKGotoFolderPanelController> &freeStanding()
{
    static QPointer<ZKGotoFolderPanelController> panel;
    return panel;
}

const QColor kHoverBlue(0, 122, 255, 204);
}

// ---------------------------------------------------------------------------------------------
// The panel

ZKGotoFolderPanelController *ZKGotoFolderPanelController::freeStandingPanel()
{
    return freeStanding();
}

// Returns null, after a beep, when the active browser window already shows a panel of its own, so
// callers must allow for that. Without a parent window, an open free-standing panel is reused and
// pointed at the new folder rather than joined by a second one. The returned panel owns itself;
// the pointer is good only until it closes.
ZKGotoFolderPanelController *ZKGotoFolderPanelController::gotoFolder(const ZKFileDescPtr &folder, QWidget *parentWindow)
{
    if (!parentWindow) {
        // The active browser window already asks where to go: one panel is enough.
        if (Browser *browser = ZKRevealer::activeBrowser(true)) {
            if (QWidget *window = browser->window()) {
                // A panel opened for a window is made that window's direct child, so there is no
                // need to search deeper.
                for (auto *sheet : window->findChildren<ZKGotoFolderPanelController *>(Qt::FindDirectChildrenOnly))
                    if (sheet->isVisible()) {
                        QApplication::beep();
                        return nullptr;
                    }
            }
        }
        if (ZKGotoFolderPanelController *panel = freeStanding()) {
            panel->contentModel()->setDirectory(folder);
            panel->raise();
            panel->activateWindow();
            return panel;
        }
    }
    auto *panel = new ZKGotoFolderPanelController(parentWindow);
    // The constructor has already connected the model's signals, so setting the directory before
    // run() lets the widgets follow it before the panel shows.
    panel->m_model->setDirectory(folder ? folder : ZKDefaultDirectory::home());
    panel->run();
    return panel;
}

// Builds the widgets and wires them to the model, without showing anything; run() does that. The
// connections form a loop, from widget to model and back to widget, and rely on setText and on
// selecting by code not counting as user input.
ZKGotoFolderPanelController::ZKGotoFolderPanelController(QWidget *parentWindow)
    : QDialog(parentWindow), m_model(new ZKGotoFolderUIModel(this)), m_parentWindow(parentWindow)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(ZKLocalizedString(QStringLiteral("Go to Folder")));
    setObjectName(QStringLiteral("ZKGotoFolderPanel"));

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    const QPixmap back = ZKImageStore::sharedInstance().namedImage(ZKImageStore::Backwards, 24);
    m_backButton = new ZKGotoHoverButton(QIcon(back), tinted(back, kHoverBlue), this);
    m_backButton->setToolTip(ZKLocalizedString(QStringLiteral("Enclosing Folder")));
    connect(m_backButton, &QToolButton::clicked, this, &ZKGotoFolderPanelController::backButtonAction);
    const QPixmap triangle = rightTriangle(7, 10);
    m_pathButton = new ZKGotoHoverButton(tinted(triangle, QColor::fromRgbF(0.2, 0.2, 0.2)), tinted(triangle, kHoverBlue), this);
    m_pathButton->setPopupMode(QToolButton::InstantPopup);
    m_pathButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    auto *pathMenu = new QMenu(m_pathButton);
    m_pathButton->setMenu(pathMenu);
    connect(pathMenu, &QMenu::aboutToShow, this, &ZKGotoFolderPanelController::fillPathMenu);
    m_textField = new ZKGotoFolderSearchField(this);
    m_textField->setPlaceholderText(ZKLocalizedString(QStringLiteral("Type a folder name or a path")));
    // Lets eventFilter see the field's keys before the field acts on them.
    m_textField->installEventFilter(this);
    top->addWidget(m_backButton);
    top->addWidget(m_pathButton);
    top->addWidget(m_textField, 1);
    layout->addLayout(top);

    m_rows = new ZKGotoFolderRowsModel(m_model, this);
    m_table = new QListView(this);
    m_table->setModel(m_rows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // All rows have an icon and one line of text, so the view may measure one and skip the rest.
    m_table->setUniformItemSizes(true);
    // The table and the small buttons take no focus, so typing keeps going to the field after a
    // click on them.
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setMinimumHeight(180);
    connect(m_table, &QListView::clicked, this, [this](const QModelIndex &index) { m_model->setSelectedIndex(index.row()); });
    connect(m_table, &QListView::doubleClicked, this, [this](const QModelIndex &index) { clickInTableAction(index.row()); });
    layout->addWidget(m_table, 1);

    // The keyboard-shortcut area and the control that shows it.
    auto *toggle = new QToolButton(this);
    toggle->setText(ZKLocalizedString(QStringLiteral("Keyboard Shortcuts")));
    toggle->setCheckable(true);
    toggle->setAutoRaise(true);
    toggle->setFocusPolicy(Qt::NoFocus);
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setArrowType(Qt::RightArrow);
    connect(toggle, &QToolButton::toggled, this, [this, toggle](bool on) {
        toggle->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
        m_model->setShortCutsVisible(on);
    });
    layout->addWidget(toggle, 0, Qt::AlignLeft);
    m_shortCuts = new QWidget(this);
    auto *grid = new QGridLayout(m_shortCuts);
    grid->setContentsMargins(12, 0, 0, 0);
    grid->setVerticalSpacing(1);
    int line = 0;
    QFont small = font();
    // One point smaller than the dialog's font but at least 7: 10 gives 9, 7.5 gives 7. A font
    // sized in pixels reports -1 and also gets 7.
    small.setPointSizeF(qMax(7.0, small.pointSizeF() - 1));
    for (const auto &[key, what] : ZKGotoFolderUIModel::shortCuts()) {
        auto *k = new QLabel(key + ZKLocalizedString(QStringLiteral(":")), m_shortCuts);
        QFont bold = small;
        bold.setBold(true);
        k->setFont(bold);
        k->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto *w = new QLabel(what, m_shortCuts);
        w->setFont(small);
        w->setStyleSheet(QStringLiteral("color: #444"));
        grid->addWidget(k, line, 0);
        grid->addWidget(w, line, 1);
        ++line;
    }
    grid->setColumnStretch(1, 1);
    layout->addWidget(m_shortCuts);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *go = buttons->addButton(ZKLocalizedString(QStringLiteral("Go")), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    // Return pressed in the field reaches the dialog, which then clicks this button.
    go->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &ZKGotoFolderPanelController::goButtonAction);
    connect(buttons, &QDialogButtonBox::rejected, this, &ZKGotoFolderPanelController::cancelButtonAction);
    layout->addWidget(buttons);

    // textEdited comes from the user's edits only, not from setText. While m_typing is set, the
    // filterChanged handler leaves the field alone; without it, the model's echo would rewrite the
    // text and throw the cursor to the end in the middle of typing. The completion is worked out
    // last, from the selection that the new filter produced.
    connect(m_textField, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_typing = true;
        m_model->setTypedText(text);
        m_typing = false;
        updateCompletion();
    });
    // For filter changes that do not come from typing: the field takes over the model's text, and
    // the old completion no longer applies.
    connect(m_model, &ZKGotoFolderUIModel::filterChanged, this, [this] {
        if (!m_typing) {
            m_textField->setText(m_model->filter());
            m_textField->setCompletedString({});
        }
    });
    connect(m_model, &ZKGotoFolderUIModel::directoryChanged, this, [this] {
        const ZKFileDescPtr dir = m_model->directory();
        m_pathButton->setToolTip(dir ? (dir->isComputer() ? ZKLocalizedString(QStringLiteral("Computer")) : dir->path()) : QString());
    });
    connect(m_model, &ZKGotoFolderUIModel::selectedDirectoryChanged, this, [this] {
        updateSelectionInTable();
        updateCompletion();
    });
    // Connected after the rows model made its own connection to this signal, and Qt calls slots in
    // the order of connection. The table's rows are therefore already replaced when the selection
    // is put on them.
    connect(m_model, &ZKGotoFolderUIModel::filteredListChanged, this, [this] { updateSelectionInTable(); });
    // Goes by the window's present state and not by the model's value, so each change of the
    // model's flag flips the area.
    connect(m_model, &ZKGotoFolderUIModel::shortCutsVisibleChanged, this, [this] {
        if (m_collapsed)
            expandWindow();
        else
            collapseWindow();
    });
    resize(420, 420);
}

// Cleared here, before the base classes are torn down, so that freeStandingPanel() cannot hand out
// a panel that is partly destroyed.
ZKGotoFolderPanelController::~ZKGotoFolderPanelController()
{
    if (freeStanding() == this)
        freeStanding() = nullptr;
}

void ZKGotoFolderPanelController::run()
{
    m_runningAsSheet = m_parentWindow != nullptr;
    // Sheets and free-standing panels keep their frames under separate names.
    m_windowHelper = ZKWindowSaveHelper::helper(this, QLatin1String(m_runningAsSheet ? kSheetFrameName : kWindowFrameName));
    const bool restored = m_windowHelper->setFrameUsingAutosaveName(false);
    // Done while the panel is still hidden, so only the shortcut area is hidden and the size is
    // left alone.
    collapseWindow();
    if (m_runningAsSheet) {
        setWindowModality(Qt::WindowModal);
        // open() makes the sheet modal to its window and returns at once, so the caller does not
        // wait for a choice.
        open();
    } else {
        freeStanding() = this;
        setWindowModality(Qt::NonModal);
        // Without a restored frame the panel is centred: on a free area of 1920 by 1080 at the
        // origin, a 420 by 420 panel goes to (959 - 209, 539 - 209), which is (750, 330).
        if (!restored) {
            if (QScreen *screen = QGuiApplication::primaryScreen())
                move(screen->availableGeometry().center() - rect().center());
        }
        show();
        raise();
        activateWindow();
    }
    m_textField->setFocus();
}

void ZKGotoFolderPanelController::doClose(int code)
{
    // Closing deletes the panel.
    done(code);
}

void ZKGotoFolderPanelController::goTo(const ZKFileDescPtr &folder)
{
    m_model->setDirectory(folder);
}

// Offers the selected folder's name as completion when it begins with the filter, whatever the
// letter case. The typed letters are kept as they are and only the remainder is taken from the
// name: "doc" and "Documents" give "documents".
void ZKGotoFolderPanelController::updateCompletion()
{
    const ZKFileDescPtr selected = m_model->selectedDirectory();
    const QString name = selected ? selected->name() : QString();
    const QString filter = m_model->filter();
    if (!name.isEmpty() && !filter.isEmpty() && name.toLower().startsWith(filter.toLower())) {
        if (name.size() > filter.size())
            m_textField->setCompletedString(filter + name.mid(filter.size()));
        return;
    }
    m_textField->setCompletedString({});
}

// Carries the model's selection over to the table. Selecting through the selection model does not
// emit the view's clicked signal, so nothing is sent back to the model. The row is checked against
// the table's own rows, as the selection may change while they are still those of the former list;
// with no usable row the list scrolls to its top.
void ZKGotoFolderPanelController::updateSelectionInTable()
{
    const int row = m_model->selectedIndex();
    if (row >= 0 && row < m_rows->rowCount({})) {
        const QModelIndex index = m_rows->index(row);
        m_table->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        m_table->scrollTo(index);
    } else {
        m_table->selectionModel()->clearSelection();
        if (m_rows->rowCount({}) > 0)
            m_table->scrollTo(m_rows->index(0));
    }
}

void ZKGotoFolderPanelController::fillPathMenu()
{
    // Filled afresh on each opening, so it follows the current directory. Every action holds its
    // own reference to its folder and does not depend on the model's list staying the same.
    QMenu *menu = m_pathButton->menu();
    menu->clear();
    for (const ZKFileDescPtr &desc : m_model->pathComponents()) {
        const QString title = desc->isComputer() ? ZKLocalizedString(QStringLiteral("Computer")) : desc->displayName();
        QAction *a = menu->addAction(QIcon(ZKImageStore::sharedInstance().iconImage(desc, 16)), title.isEmpty() ? QStringLiteral("/") : title);
        connect(a, &QAction::triggered, this, [this, desc] { goTo(desc); });
    }
}

// Moves the selection up and wraps round: of 5 rows, 3 goes to 2, while 0 or no selection (-1)
// goes to 4. True is returned even for an empty list, so the key never gets to the field.
bool ZKGotoFolderPanelController::handleUpArrowKey()
{
    const int count = int(m_model->filteredList().size());
    const int selected = m_model->selectedIndex();
    if (count == 0)
        m_model->setSelectedIndex(-1);
    else if (selected <= 0)
        m_model->setSelectedIndex(count - 1);
    else
        m_model->setSelectedIndex(selected - 1);
    return true;
}

// The mirror of handleUpArrowKey: of 5 rows, 4 or no selection goes to 0.
bool ZKGotoFolderPanelController::handleDownArrowKey()
{
    const int count = int(m_model->filteredList().size());
    const int selected = m_model->selectedIndex();
    if (count == 0)
        m_model->setSelectedIndex(-1);
    else if (selected < 0 || selected >= count - 1)
        m_model->setSelectedIndex(0);
    else
        m_model->setSelectedIndex(selected + 1);
    return true;
}

// With Shift it goes straight to the computer, whatever is typed. Otherwise it acts only on an
// empty field, moving to the enclosing folder, or to the computer where there is no parent.
// Returning false for a field with text leaves Backspace and Left to ordinary editing.
bool ZKGotoFolderPanelController::handleDeleteKey(bool shift)
{
    if (shift) {
        goTo(ZKDefaultDirectory::computer());
        return true;
    }
    if (!m_textField->text().isEmpty())
        return false;
    const ZKFileDescPtr dir = m_model->directory();
    const ZKFileDescPtr parent = dir && !dir->isComputer() ? dir->parentDesc() : nullptr;
    goTo(parent ? parent : ZKDefaultDirectory::computer());
    return true;
}

// Goes into the selected folder if it is still valid. The key counts as handled even when there is
// nothing to enter, so Tab and Right never fall through to the field.
bool ZKGotoFolderPanelController::handleTabKey()
{
    const ZKFileDescPtr selected = m_model->selectedDirectory();
    if (selected && selected->isValid())
        goTo(selected);
    return true;
}

bool ZKGotoFolderPanelController::handleKey(int key, Qt::KeyboardModifiers modifiers)
{
    // Tested before the switch, as it is the one key here that needs two modifiers; an H without
    // both falls to the default case and is typed as usual.
    if (key == Qt::Key_H && (modifiers & Qt::ControlModifier) && (modifiers & Qt::ShiftModifier)) {
        goTo(ZKDefaultDirectory::home());
        return true;
    }
    switch (key) {
    case Qt::Key_Up: return handleUpArrowKey();
    case Qt::Key_Down: return handleDownArrowKey();
    case Qt::Key_Left:
    case Qt::Key_Backspace: return handleDeleteKey(modifiers & Qt::ShiftModifier);
    case Qt::Key_Right:
    case Qt::Key_Tab: return handleTabKey();
    default: return false;
    }
}

bool ZKGotoFolderPanelController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_textField && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Returning true keeps the key from the field; keys that handleKey declines continue to it
        // for editing.
        if (handleKey(key->key(), key->modifiers())) {
            event->accept();
            return true;
        }
    }
    // Tab would move the focus before the field sees it.
    if (watched == m_textField && event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Accepting the override tells Qt to deliver the combination as a normal key press instead
        // of trying it as a shortcut. That key press then comes through the branch above.
        if (key->key() == Qt::Key_Tab || (key->key() == Qt::Key_H && (key->modifiers() & Qt::ControlModifier))) {
            event->accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Receives keys that the focused child did not use. Those unknown to handleKey go on to QDialog,
// which gives Return to the default button and lets Escape reject the panel.
void ZKGotoFolderPanelController::keyPressEvent(QKeyEvent *event)
{
    if (handleKey(event->key(), event->modifiers()))
        return;
    QDialog::keyPressEvent(event);
}

bool ZKGotoFolderPanelController::focusNextPrevChild(bool next)
{
    // Tab goes into the selected folder; it never moves the focus.
    Q_UNUSED(next);
    return false;
}

// Enters the selected row first and only then reads the directory, so Go reveals the highlighted
// folder, or the current one when nothing is selected. A directory that is not valid is not
// revealed, yet the panel still closes as accepted.
void ZKGotoFolderPanelController::goButtonAction()
{
    handleTabKey();
    const ZKFileDescPtr dir = m_model->directory();
    if (dir && (dir->isComputer() || dir->isValid())) {
        const ZKRevealParametersPtr params = ZKRevealParameters::params(true);
        if (m_parentWindow)
            ZKRevealer::revealItem(dir, params, m_parentWindow.data());
        else
            ZKRevealer::revealItem(dir, params, ZKRevealBehaviorThisBrowser);
    }
    doClose(QDialog::Accepted);
}

void ZKGotoFolderPanelController::cancelButtonAction()
{
    doClose(QDialog::Rejected);
}

// The same step up as Backspace in an empty field, but taken whatever the field holds.
void ZKGotoFolderPanelController::backButtonAction()
{
    const ZKFileDescPtr dir = m_model->directory();
    const ZKFileDescPtr parent = dir && !dir->isComputer() ? dir->parentDesc() : nullptr;
    goTo(parent ? parent : ZKDefaultDirectory::computer());
}

void ZKGotoFolderPanelController::clickInTableAction(int row)
{
    // Selects the row first because handleTabKey enters the model's selected folder and knows
    // nothing of the row clicked.
    m_model->setSelectedIndex(row);
    handleTabKey();
}

void ZKGotoFolderPanelController::collapseWindow()
{
    if (m_collapsed)
        return;
    // Measured before hiding. Until the dialog is shown, its children are not visible but not
    // hidden either, which is why both states are asked for.
    const int h = m_shortCuts->isVisible() || !m_shortCuts->isHidden() ? m_shortCuts->sizeHint().height() : 0;
    m_shortCuts->hide();
    m_collapsed = true;
    // Takes off the area's height and the gap above it, so the list keeps its size: 526 high with
    // an area of 100 and a spacing of 6 becomes 420. The window never goes below its minimum
    // height.
    if (isVisible() && h > 0)
        resize(width(), qMax(minimumSizeHint().height(), height() - h - layout()->spacing()));
}

void ZKGotoFolderPanelController::expandWindow()
{
    if (!m_collapsed)
        return;
    const int h = m_shortCuts->sizeHint().height();
    m_collapsed = false;
    m_shortCuts->show();
    // Adds back what collapseWindow takes off, the area and one spacing. A hidden panel is not
    // resized, in keeping with collapseWindow.
    if (isVisible())
        resize(width(), height() + h + layout()->spacing());
}
