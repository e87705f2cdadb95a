/*
 * Shows the comparison tools in a pop-up and the path of the tool in use below it.
 * buildToolPopUp() makes both from the stored default, and selectDiffToolAction() only writes that
 * default. The key's observer then rebuilds the pop-up, so a choice made here and a change made
 * elsewhere take the same path. The chooser that can replace the file dialog is a static shared by
 * all panes.
 */
#include "ZKFileComparisonPrefsView.h"

#include "ZKFileComparisonPrefsModel.h"
#include "ZKUserDefaults.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {
ZKFileComparisonPrefsView::Chooser &toolChooser()
{
    static ZKFileComparisonPrefsView::Chooser c;
    return c;
}
} // namespace

void ZKFileComparisonPrefsView::setChooser(Chooser chooser)
{
    toolChooser() = std::move(chooser);
}

ZKFileComparisonPrefsView::ZKFileComparisonPrefsView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("fileComparisonView"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_tool = new QComboBox(this);
    m_tool->setObjectName(kZKPrefsDiffToolPath);
    form->addRow(tr("Compare with:"), m_tool);
    m_path = new QLabel(this);
    m_path->setObjectName(QStringLiteral("toolPathField"));
    m_path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(QString(), m_path);
    layout->addLayout(form);
    layout->addStretch(1);
    buildToolPopUp();
    connect(m_tool, &QComboBox::activated, this, &ZKFileComparisonPrefsView::selectDiffToolAction);
    ZKUserDefaults::standardUserDefaults().observeKey(this, kZKPrefsDiffToolPath, [this](const QVariant &) { buildToolPopUp(); });
    setFixedSize(sizeHint().expandedTo(QSize(440, 0)));
}

void ZKFileComparisonPrefsView::buildToolPopUp()
{
    // Clearing and filling move the current index, which would send signals for choices nobody
    // made.
    const QSignalBlocker quiet(m_tool);
    m_tool->clear();
    const QList<ZKFileComparisonPrefsModel::Tool> tools = ZKFileComparisonPrefsModel::tools();
    const QString inUse = ZKFileComparisonPrefsModel::toolInUse(tools);
    for (const ZKFileComparisonPrefsModel::Tool &tool : tools) {
        m_tool->addItem(QFileInfo(tool.path).fileName(), tool.path);
        // A disabled row cannot be picked by the person, but setCurrentIndex() below can still
        // select it.
        if (!tool.available)
            if (auto *model = qobject_cast<QStandardItemModel *>(m_tool->model()))
                model->item(m_tool->count() - 1)->setEnabled(false);
    }
    m_tool->insertSeparator(m_tool->count());
    m_tool->addItem(tr("Choose…"));
    // The tag has a role of its own, apart from the paths. Tool rows leave that role unset, so it
    // reads as 0 there and never equals the tag.
    m_tool->setItemData(m_tool->count() - 1, kChooseTag, Qt::UserRole + 1);
    // The stored tool stays chosen while it is missing (greyed); Compare then uses the one below.
    const QString chosen = ZKFileComparisonPrefsModel::storedTool().isEmpty() ? inUse : ZKFileComparisonPrefsModel::storedTool();
    // Without a stored or found tool, -1 leaves the pop-up with no selection.
    m_tool->setCurrentIndex(chosen.isEmpty() ? -1 : m_tool->findData(chosen));
    // This is the tool in use, not always the selected row: with a missing "/mnt/a/meld" stored
    // and "/usr/bin/kompare" found first, the pop-up shows meld and this field shows kompare.
    m_path->setText(ZKFileComparisonPrefsModel::transformedValue(inUse));
}

void ZKFileComparisonPrefsView::selectDiffToolAction(int row)
{
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    if (m_tool->itemData(row, Qt::UserRole + 1).toInt() == kChooseTag) {
        // The click has moved the pop-up to "Choose…"; rebuilding puts the old selection back, so
        // the early returns below need no clean-up.
        buildToolPopUp();
        const QString stored = ZKFileComparisonPrefsModel::storedTool();
        const QString start = stored.isEmpty() ? QDir::homePath() : stored;
        const QString chosen = toolChooser() ? toolChooser()(window(), start)
                                             : QFileDialog::getOpenFileName(window(), tr("Choose tool"), start, QString(), nullptr,
                                                                            QFileDialog::DontResolveSymlinks);
        if (chosen.isEmpty())
            return;
        if (!ZKFileComparisonPrefsModel::isTool(chosen)) {
            QApplication::beep();
            return;
        }
        defaults.setObject(kZKPrefsDiffToolPath, chosen);
        return;
    }
    // A row without a path, such as the separator, gives an empty string and stores nothing.
    const QString path = m_tool->itemData(row).toString();
    if (!path.isEmpty())
        defaults.setObject(kZKPrefsDiffToolPath, path);
}
