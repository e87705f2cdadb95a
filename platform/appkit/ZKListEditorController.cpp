/*
 * Edits a list of entries as rows of a list widget, each row carrying the index of the entry it
 * came from. Renames, drags and deletions touch only the widget; m_entries stays as it was given,
 * so an index keeps pointing at its entry in whatever order the rows end up. editedList() joins
 * each row's text with its original entry, and OK passes that result to the delegate.
 */
#include "ZKListEditorController.h"

#include "ZKLocalizedString.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kEntryRole = Qt::UserRole + 1;
}

ZKListEditorController *ZKListEditorController::listEditor(QWidget *window, const QString &windowTitle, const QList<QVariantMap> &list,
                                                           Delegate editorResults)
{
    // open() returns at once, so the caller holds a dialog that is still being edited and that
    // deletes itself once closed.
    auto *editor = new ZKListEditorController(window, windowTitle, list, std::move(editorResults));
    editor->open();
    return editor;
}

ZKListEditorController::ZKListEditorController(QWidget *window, const QString &windowTitle, const QList<QVariantMap> &list,
                                               Delegate editorResults)
    : QDialog(window), m_entries(list), m_delegate(std::move(editorResults))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    setWindowTitle(windowTitle);
    auto *layout = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    m_list->setDragDropMode(QAbstractItemView::InternalMove);
    m_list->setDefaultDropAction(Qt::MoveAction);
    m_list->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    for (qsizetype i = 0; i < list.size(); ++i) {
        auto *item = new QListWidgetItem(list.at(i).value(kZKListEditorNameKey).toString(), m_list);
        item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled);
        // For entries A, B and C, dragging C to the top leaves rows with the indices 2, 0, 1, and
        // editedList() looks the entries up in that order.
        item->setData(kEntryRole, int(i));
    }
    m_delete = new QPushButton(ZKLocalizedString(QStringLiteral("Delete")), this);
    connect(m_delete, &QPushButton::clicked, this, &ZKListEditorController::deleteSelected);
    const auto updateDelete = [this] { m_delete->setEnabled(m_list->currentItem() != nullptr); };
    connect(m_list, &QListWidget::currentItemChanged, this, updateDelete);
    updateDelete();
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(m_buttons, &QDialogButtonBox::accepted, this, [this] {
        // The rows are read first, then the sheet closes, so the delegate runs last and can open a
        // window of its own without the sheet in front.
        const QList<QVariantMap> results = editedList();
        accept();
        if (m_delegate)
            m_delegate(results);
    });
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *row = new QHBoxLayout;
    row->addWidget(m_delete);
    row->addStretch();
    row->addWidget(m_buttons);
    layout->addWidget(m_list);
    layout->addLayout(row);
    // Delete (or Backspace) in the list deletes the selected entry (while a name is edited the keys
    // go to its editor).
    m_list->installEventFilter(this);
}

QPushButton *ZKListEditorController::okButton() const
{
    return m_buttons->button(QDialogButtonBox::Ok);
}

void ZKListEditorController::deleteSelected()
{
    // takeItem() only detaches the row and hands over its ownership, so the item is deleted here.
    if (QListWidgetItem *item = m_list->currentItem())
        delete m_list->takeItem(m_list->row(item));
}

QList<QVariantMap> ZKListEditorController::editedList() const
{
    QList<QVariantMap> out;
    for (int row = 0; row < m_list->count(); ++row) {
        const QListWidgetItem *item = m_list->item(row);
        // A copy of the original entry, which brings its other keys along; only the name is
        // replaced below.
        QVariantMap entry = m_entries.value(item->data(kEntryRole).toInt());
        const QString name = item->text().trimmed();
        if (!name.isEmpty())
            entry.insert(kZKListEditorNameKey, name);
        out << entry;
    }
    return out;
}

bool ZKListEditorController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Delete || key == Qt::Key_Backspace)) {
            deleteSelected();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
