/*
 * Shows a table of colour entries and, below it, the editor that fits the selected one: an
 * embedded colour chooser or a pair of gradient wells. Table rows and m_items are filled in the
 * same order, so a row number serves as an index into both. An edit goes to the item first, then
 * refreshRow() redraws its swatch; updateEditor() goes the other way and fills the editors from
 * the item, with m_updating set so that filling them does not count as an edit.
 */
#include "ZKGradientEditor.h"

#include "ZKColorStore.h"
#include "ZKUserDefaults.h"

#include <QColorDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Closing deletes the window (WA_DeleteOnClose), and QPointer then turns null by itself, so show()
// makes a new window instead of raising a dead one.
QPointer<ZKGradientEditor> &currentEditor()
{
    static QPointer<ZKGradientEditor> editor;
    return editor;
}

QIcon swatchIcon(const QImage &image)
{
    return QIcon(QPixmap::fromImage(image));
}

void showWellColor(QPushButton *well, const QColor &color)
{
    well->setIcon(swatchIcon(ZKColorEditorItem::image(color, {}, ZKColorEditorItem::kSwatchSize, false)));
}
} // namespace

ZKGradientEditor *ZKGradientEditor::show()
{
    ZKGradientEditor *editor = currentEditor();
    if (!editor) {
        editor = new ZKGradientEditor;
        currentEditor() = editor;
        // Qualified because the static show() hides QWidget's; a plain show() here would call this
        // function again.
        editor->QWidget::show();
    }
    editor->raise();
    editor->activateWindow();
    return editor;
}

ZKGradientEditor *ZKGradientEditor::current()
{
    return currentEditor();
}

ZKGradientEditor::ZKGradientEditor()
    : QWidget(nullptr, Qt::Window)
{
    setObjectName(QStringLiteral("ZKGradientEditor"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Colours"));
    auto *layout = new QVBoxLayout(this);
    m_table = new QListWidget(this);
    m_table->setIconSize(QSize(ZKColorEditorItem::kSwatchSize, ZKColorEditorItem::kSwatchSize));
    for (int type : ZKColorStore::types()) {
        m_items << ZKColorEditorItem::model(type);
        new QListWidgetItem(swatchIcon(m_items.last().image24), m_items.last().name, m_table);
    }
    layout->addWidget(m_table, 1);

    // The Qt::Widget flag turns the dialog into an ordinary child that sits in the layout. A
    // native dialog could not be embedded that way, and without buttons there is nothing that
    // would accept or dismiss it.
    m_colorEditor = new QColorDialog(this);
    m_colorEditor->setWindowFlags(Qt::Widget);
    m_colorEditor->setOptions(QColorDialog::NoButtons | QColorDialog::ShowAlphaChannel | QColorDialog::DontUseNativeDialog);
    connect(m_colorEditor, &QColorDialog::currentColorChanged, this, [this](const QColor &color) {
        const int index = selectedIndex();
        if (m_updating || index < 0 || !m_items[index].gradient.isEmpty())
            return;
        // The chooser already shows this colour, so the swatch is all that needs redrawing.
        m_items[index].updateColor(color);
        refreshRow(index);
    });
    layout->addWidget(m_colorEditor);

    m_gradientEditor = new QWidget(this);
    auto *wells = new QHBoxLayout(m_gradientEditor);
    m_startWell = new QPushButton(tr("Start"), m_gradientEditor);
    m_endWell = new QPushButton(tr("End"), m_gradientEditor);
    m_preview = new QLabel(m_gradientEditor);
    wells->addWidget(m_startWell);
    wells->addWidget(m_preview);
    wells->addWidget(m_endWell);
    wells->addStretch(1);
    connect(m_startWell, &QPushButton::clicked, this, [this] { chooseWellColor(true); });
    connect(m_endWell, &QPushButton::clicked, this, [this] { chooseWellColor(false); });
    layout->addWidget(m_gradientEditor);

    m_restore = new QPushButton(this);
    connect(m_restore, &QPushButton::clicked, this,
            [this] { restoreDefault(QGuiApplication::keyboardModifiers().testFlag(Qt::AltModifier)); });
    layout->addWidget(m_restore, 0, Qt::AlignRight);
    // Connected after the widgets exist, because updateEditor() touches both editors and the
    // restore button.
    connect(m_table, &QListWidget::currentRowChanged, this, [this] { updateEditor(); });

    // Gone as soon as the system colours are used.
    ZKUserDefaults::standardUserDefaults().observeKey(this, ZKColorStore::kUseSystemColorsKey, [this](const QVariant &value) {
        if (value.toBool())
            close();
    });
    updateEditor();
}

ZKGradientEditor::~ZKGradientEditor() = default;

// In a list widget the current row and the selected row are separate things: a row can stay
// current after it was deselected. Both are checked, so such a row gives -1.
int ZKGradientEditor::selectedIndex() const
{
    const int row = m_table->currentRow();
    return row >= 0 && row < m_items.size() && m_table->currentItem() && m_table->currentItem()->isSelected() ? row : -1;
}

void ZKGradientEditor::setSelectedIndex(int index)
{
    if (index < 0 || index >= m_items.size()) {
        m_table->setCurrentRow(-1);
        m_table->clearSelection();
    } else {
        m_table->setCurrentRow(index);
    }
    // setCurrentRow() emits nothing when the row is already current, so the editors are filled
    // here directly.
    updateEditor();
}

// The preview is set even if this row is not the selected one. When all entries are restored, the
// updateEditor() call that follows puts the selected gradient's preview back.
void ZKGradientEditor::refreshRow(int row)
{
    m_table->item(row)->setIcon(swatchIcon(m_items[row].image24));
    if (!m_items[row].gradient.isEmpty())
        m_preview->setPixmap(QPixmap::fromImage(m_items[row].previewImage));
}

void ZKGradientEditor::updateEditor()
{
    const int index = selectedIndex();
    const ZKColorEditorItem *item = index >= 0 ? &m_items[index] : nullptr;
    // setCurrentColor() emits currentColorChanged, which would otherwise be taken for an edit and
    // passed to the item.
    m_updating = true;
    const bool gradient = item && !item->gradient.isEmpty();
    const bool color = item && !gradient && item->color.isValid();
    if (color)
        m_colorEditor->setCurrentColor(item->color);
    if (gradient) {
        showWellColor(m_startWell, item->gradient.first().second);
        showWellColor(m_endWell, item->gradient.last().second);
        m_preview->setPixmap(QPixmap::fromImage(item->previewImage));
    }
    m_updating = false;
    m_colorEditor->setVisible(color);
    m_gradientEditor->setVisible(gradient);
    m_restore->setText(color || gradient ? tr("Restore Default") : tr("Restore All Defaults"));
}

// Asks for one end of the gradient and passes the other on as it was. With stops from red to blue,
// choosing green for the start calls editGradient(green, blue). A cancelled dialog gives an
// invalid colour and changes nothing.
void ZKGradientEditor::chooseWellColor(bool start)
{
    const int index = selectedIndex();
    if (index < 0 || m_items[index].gradient.isEmpty())
        return;
    const QGradientStops stops = m_items[index].gradient;
    const QColor chosen = QColorDialog::getColor(start ? stops.first().second : stops.last().second, this, QString(),
                                                 QColorDialog::ShowAlphaChannel | QColorDialog::DontUseNativeDialog);
    if (!chosen.isValid())
        return;
    editGradient(start ? chosen : stops.first().second, start ? stops.last().second : chosen);
}

void ZKGradientEditor::editGradient(const QColor &start, const QColor &end)
{
    const int index = selectedIndex();
    if (index < 0 || m_items[index].gradient.isEmpty())
        return;
    m_items[index].updateGradient(start, end);
    refreshRow(index);
    // refreshRow() draws the swatch and the preview; the two wells are redrawn by this.
    updateEditor();
}

void ZKGradientEditor::restoreDefault(bool all)
{
    const int index = selectedIndex();
    if (index >= 0 && !all) {
        m_items[index].restoreDefault();
        refreshRow(index);
    } else {
        for (int row = 0; row < m_items.size(); ++row) {
            m_items[row].restoreDefault();
            refreshRow(row);
        }
    }
    updateEditor();
}
