/*
 * Shows the rows of a ZKChecksumModel in a dialog and turns user input into calls on that model.
 * Data goes round one loop: the comparison field and the checksum file reach the model, its
 * signals lead back here, and reloadRows rebuilds the table from the model's dictionaries. Each
 * table item carries its digest under a role of its own, and copying reads that role, not the
 * visible text. The buttons, the shortcut and a dropped file end in the same slots, so a rule
 * placed in a slot holds for every way in.
 */
#include "ZKChecksumWindowController.h"

#include "ZKChecksumModel.h"

#include <QAction>

#include <algorithm>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// The values are the tree's column indexes, so their order must match the header labels set in the
// constructor.
enum Column { NameColumn, ChecksumColumn, StatusColumn };
// Holds the bare digest, or an empty string for a row without one. The checksum column can show an
// error text instead, so its visible text can't tell whether there is something to copy.
constexpr int kChecksumRole = Qt::UserRole + 1;
}

ZKChecksumWindowController *ZKChecksumWindowController::showChecksumType(ZKDigester::Type type, int length,
                                                                          const ZKFileDescList &descs, QWidget *window)
{
    // The sheet has to live on the heap because it deletes itself on closing; the returned pointer
    // must not be used after that.
    auto *sheet = new ZKChecksumWindowController(ZKChecksumModel::checksumType(type, length, descs), window);
    // Window modality blocks the parent window, so it is set only when there is one.
    if (window)
        sheet->setWindowModality(Qt::WindowModal);
    sheet->show();
    sheet->raise();
    sheet->activateWindow();
    return sheet;
}

ZKChecksumWindowController::ZKChecksumWindowController(ZKChecksumModel *model, QWidget *parent)
    : QDialog(parent, Qt::Dialog), m_model(model)
{
    // Ownership of the model passes to the dialog here, which keeps m_model valid as long as the
    // sheet lives and frees it with the sheet.
    model->setParent(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("ZKChecksumWindow"));
    setWindowTitle(tr("Checksums"));
    setAcceptDrops(true);
    setSizeGripEnabled(true);

    // The widgets are created without a parent. They get the dialog as parent when their layouts
    // are added to the main layout below, so one left out of the layouts would be neither shown in
    // the sheet nor freed with it.
    m_name = new QLabel(model->checksumName());
    m_name->setObjectName(QStringLiteral("checksumName"));
    m_busy = new QProgressBar;
    m_busy->setObjectName(QStringLiteral("busy"));
    // Equal minimum and maximum put the bar in Qt's busy mode, which shows movement without
    // claiming a percentage.
    m_busy->setRange(0, 0);
    m_busy->setMaximumWidth(120);
    m_busy->setTextVisible(false);
    auto *top = new QHBoxLayout;
    top->addWidget(m_name, 1);
    top->addWidget(m_busy);

    m_table = new QTreeWidget;
    m_table->setObjectName(QStringLiteral("checksums"));
    m_table->setRootIsDecorated(false);
    m_table->setUniformRowHeights(true);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setHeaderLabels({tr("Name"), tr("Checksum"), tr("Result")});
    m_table->header()->setSectionResizeMode(NameColumn, QHeaderView::Interactive);
    m_table->header()->setStretchLastSection(true);
    m_table->setColumnWidth(NameColumn, 200);
    m_table->setColumnWidth(ChecksumColumn, 440);

    m_comparison = new QLineEdit;
    m_comparison->setObjectName(QStringLiteral("comparisonChecksum"));
    m_comparison->setPlaceholderText(tr("Paste a checksum to compare"));
    m_comparison->setClearButtonEnabled(true);
    m_message = new QLabel;
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setWordWrap(true);
    m_message->hide();

    m_compareFile = new QPushButton(tr("Compare with &File…"));
    m_compareFile->setObjectName(QStringLiteral("compareWithFile"));
    // A push button in a dialog is auto-default, so it would take Enter while it has the focus.
    // Turning that off here and for Copy leaves Enter to Close.
    m_compareFile->setAutoDefault(false);
    m_copy = new QPushButton(tr("Copy"));
    m_copy->setObjectName(QStringLiteral("copy"));
    m_copy->setAutoDefault(false);
    auto *close = new QPushButton(tr("Close"));
    close->setObjectName(QStringLiteral("close"));
    close->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_compareFile);
    buttons->addStretch(1);
    buttons->addWidget(m_copy);
    buttons->addWidget(close);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_comparison);
    layout->addWidget(m_message);
    layout->addLayout(buttons);
    resize(900, 360);

    auto *copyAction = new QAction(tr("Copy"), this);
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setShortcutContext(Qt::WindowShortcut);
    // A shortcut works only once its action belongs to a widget, and this action sits in no menu.
    addAction(copyAction);
    connect(copyAction, &QAction::triggered, this, &ZKChecksumWindowController::copy);
    connect(m_copy, &QPushButton::clicked, this, &ZKChecksumWindowController::copy);
    connect(close, &QPushButton::clicked, this, &ZKChecksumWindowController::closeSheet);
    connect(m_compareFile, &QPushButton::clicked, this, &ZKChecksumWindowController::compareWithFile);
    // Every edit goes to the model as typed, including the empty text when the field is cleared.
    connect(m_comparison, &QLineEdit::textChanged, model, &ZKChecksumModel::setComparisonChecksum);
    connect(m_table, &QTreeWidget::itemSelectionChanged, this, &ZKChecksumWindowController::updateState);
    connect(model, &ZKChecksumModel::checksumDictionariesChanged, this, &ZKChecksumWindowController::reloadRows);
    connect(model, &ZKChecksumModel::processingChanged, this, &ZKChecksumWindowController::updateState);
    // An empty message means the file was read and the count is what matters: with 3 listed items,
    // %n becomes 3. Any other message is shown as it is. Passing `this` as context ends the
    // connection with the dialog.
    connect(model, &ZKChecksumModel::checksumFileRead, this, [this](const QString &message, int listed) {
        m_message->setText(message.isEmpty() ? tr("The checksum file lists %n of these items.", nullptr, listed) : message);
        m_message->show();
    });
    // Fetches what the model already holds, since signals sent before the connections above were
    // made did not arrive here.
    reloadRows();
    updateState();
    // A published checksum is what one brings to this sheet: it goes straight into the field.
    m_comparison->setFocus();
}

// Throws all rows away and builds them again, so nothing may hold on to a QTreeWidgetItem across a
// call. Selection is remembered as row numbers, which point at the same files only while the model
// keeps its order.
void ZKChecksumWindowController::reloadRows()
{
    // Keep the selection by row across a recolouring.
    QList<int> selected;
    for (QTreeWidgetItem *item : m_table->selectedItems())
        selected << m_table->indexOfTopLevelItem(item);
    // Deletes the items, which is why the row numbers had to be taken first.
    m_table->clear();
    QList<QTreeWidgetItem *> items;
    for (const QVariant &v : m_model->checksumDictionaries()) {
        const QVariantMap row = v.toMap();
        auto *item = new QTreeWidgetItem;
        item->setText(NameColumn, row.value(QStringLiteral("ZKName")).toString());
        const QString digest = row.value(QStringLiteral("ZKChecksum")).toString();
        item->setData(NameColumn, kChecksumRole, digest);
        // A row without a digest shows its error in the disabled text colour, so that it doesn't
        // read as a checksum.
        if (!digest.isEmpty()) {
            item->setText(ChecksumColumn, digest);
        } else {
            item->setText(ChecksumColumn, row.value(QStringLiteral("ZKError")).toString());
            item->setForeground(ChecksumColumn, palette().brush(QPalette::Disabled, QPalette::Text));
        }
        item->setText(StatusColumn, row.value(QStringLiteral("ZKStatus")).toString());
        // An absent ZKMatched gives an invalid variant, and the row then keeps its ordinary
        // colours.
        const QVariant color = row.value(QStringLiteral("ZKMatched"));
        if (color.isValid()) {
            for (int c : {NameColumn, StatusColumn})
                item->setForeground(c, color.value<QColor>());
            // An error text stays grey even in a coloured row.
            if (!digest.isEmpty())
                item->setForeground(ChecksumColumn, color.value<QColor>());
        }
        item->setToolTip(ChecksumColumn, item->text(ChecksumColumn));
        items << item;
    }
    // Items are added in one call after they are filled, which spares the view an update for each
    // row.
    m_table->addTopLevelItems(items);
    // A digest is read whole: its column is as wide as the longest one.
    if (!items.isEmpty()) {
        m_table->resizeColumnToContents(ChecksumColumn);
        m_table->resizeColumnToContents(NameColumn);
        // Keeps the name column between 120 and 320 pixels: contents needing 500 get 320, contents
        // needing 80 get 120.
        m_table->setColumnWidth(NameColumn, qBound(120, m_table->columnWidth(NameColumn), 320));
    }
    // Must follow the insertion, since an item outside a tree can't be selected. A remembered row
    // past the new end gives null and is skipped: with rows 0 and 2 remembered and two rows left,
    // only row 0 is selected again.
    for (int i : std::as_const(selected))
        if (QTreeWidgetItem *item = m_table->topLevelItem(i))
            item->setSelected(true);
    updateState();
}

// Reads both facts afresh from the model and the table, so the signals that lead here may come in
// any order.
void ZKChecksumWindowController::updateState()
{
    m_busy->setVisible(m_model->processing());
    m_copy->setEnabled(canCopy());
}

bool ZKChecksumWindowController::canCopy() const
{
    // Rows of items that could not be read have no digest: with only those selected there is
    // nothing to copy.
    const QList<QTreeWidgetItem *> selected = m_table->selectedItems();
    // With nothing selected the range is empty and the result is false.
    return std::any_of(selected.begin(), selected.end(), [](const QTreeWidgetItem *item) {
        return !item->data(NameColumn, kChecksumRole).toString().isEmpty();
    });
}

QString ZKChecksumWindowController::copyText() const
{
    QStringList digests;
    // Walks the rows by index because selectedItems() promises no order. If row 2 is picked before
    // row 0, the text still has row 0's digest first.
    for (int i = 0; i < m_table->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = m_table->topLevelItem(i);
        const QString digest = item->data(NameColumn, kChecksumRole).toString();
        if (item->isSelected() && !digest.isEmpty())
            digests << digest;
    }
    return digests.join(QLatin1Char('\n'));
}

void ZKChecksumWindowController::copy()
{
    // Disabling the button does not disable the shortcut's action, so without this test the
    // shortcut could replace the clipboard's contents with empty text.
    if (!canCopy())
        return;
    auto *data = new QMimeData;
    data->setText(copyText());
    // The clipboard takes ownership of the data; it must not be deleted here.
    QApplication::clipboard()->setMimeData(data);
}

void ZKChecksumWindowController::closeSheet()
{
    close();
}

void ZKChecksumWindowController::closeEvent(QCloseEvent *event)
{
    // Tells the model to stop before the base class goes on with the close, after which the sheet
    // and the model are deleted.
    m_model->abandonProcessing();
    QDialog::closeEvent(event);
}

void ZKChecksumWindowController::compareWithFile()
{
    auto *dialog = new QFileDialog(this, tr("Compare with File"));
    dialog->setObjectName(QStringLiteral("checksumFileDialog"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Cancelling the dialog sends no fileSelected, so the message and the rows stay as they were.
    connect(dialog, &QFileDialog::fileSelected, this, &ZKChecksumWindowController::compareWithChecksumFile);
    // open() returns at once and the choice arrives later through the signal, so no nested event
    // loop runs inside this slot.
    dialog->open();
}

// Both the file dialog and a drop come here. The "Reading" text is set before the model is called
// because the checksumFileRead handler replaces it; in the other order a prompt answer could be
// overwritten.
void ZKChecksumWindowController::compareWithChecksumFile(const QString &path)
{
    m_message->setText(tr("Reading %1…").arg(QFileInfo(path).fileName()));
    m_message->show();
    m_model->compareWithChecksumFile(path);
}

void ZKChecksumWindowController::dragEnterEvent(QDragEnterEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    // Qt delivers a drop only after the drag was accepted, so this decides what can be dropped:
    // exactly one URL, and a local one.
    if (urls.size() == 1 && urls.first().isLocalFile())
        event->acceptProposedAction();
}

void ZKChecksumWindowController::dropEvent(QDropEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    // Tests the size first, so first() is never called on an empty list.
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return;
    event->acceptProposedAction();
    compareWithChecksumFile(urls.first().toLocalFile());
}
