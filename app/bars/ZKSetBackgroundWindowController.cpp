/*
 * Runs one colour sheet for a view-options model, from opening to release. setBackground() builds
 * the controller, has it retained, gives it the model and opens the dialog; endPanel() is the
 * single way out, reached from the Close button or from the dialog's own finished signal. The
 * model holds the colours, and the controls keep no copy: a control writes to the model, and the
 * model's observer callback runs refresh(), which reads the values back. rebuild() makes one
 * button per entry of colorKeys(), and the key stored as object name is how refresh() finds the
 * button again.
 */
#include "ZKSetBackgroundWindowController.h"

#include "ZKCommonViewOptionsModel.h"
#include "ZKNotificationCenter.h"
#include "ZKRetainUntilDoneMgr.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Each key that colorKeys() can return has a title here ending in a colon, which the colour
// dialog's caption relies on when it cuts off the last character. An unknown key comes back
// unchanged.
QString colorTitle(const QString &key)
{
    if (key == QLatin1String("backgroundColor"))
        return QObject::tr("Background:");
    if (key == QLatin1String("textColor"))
        return QObject::tr("Text:");
    if (key == QLatin1String("alternatingRowColor"))
        return QObject::tr("Alternate rows:");
    if (key == QLatin1String("gridColor"))
        return QObject::tr("Grid:");
    if (key == QLatin1String("groupTextColor"))
        return QObject::tr("Group headings:");
    if (key == QLatin1String("infoTextColor"))
        return QObject::tr("Item info:");
    return key;
}

QIcon swatch(const QColor &color)
{
    QPixmap pixmap(28, 14);
    // An invalid colour, such as a value the model does not hold as a colour, gives an empty
    // swatch.
    pixmap.fill(color.isValid() ? color : QColor(Qt::transparent));
    return QIcon(pixmap);
}
} // namespace

ZKSetBackgroundWindowController *ZKSetBackgroundWindowController::setBackground(QWidget *window, const ModelPtr &model)
{
    auto *controller = new ZKSetBackgroundWindowController;
    // Retained before the sheet opens, since the controller has no parent; endPanel() gives this
    // hold back. The returned pointer is good only until then.
    ZKRetainUntilDoneMgr::sharedInstance().retain(controller);
    controller->setViewOptions(model);
    controller->run(window);
    return controller;
}

ZKSetBackgroundWindowController::ZKSetBackgroundWindowController()
{
    m_sheet = new QDialog;
    m_sheet->setObjectName(QStringLiteral("ZKSetBackgroundPanel"));
    m_sheet->setWindowTitle(tr("Background"));
    auto *layout = new QVBoxLayout(m_sheet);
    m_useDefault = new QCheckBox(tr("Use default colours"), m_sheet);
    m_useDefault->setObjectName(QStringLiteral("useDefaultColors"));
    // Writes only a real difference, so a toggle that already agrees with the model does not set
    // it again.
    connect(m_useDefault, &QCheckBox::toggled, this, [this](bool on) {
        if (m_viewOptions && m_viewOptions->useDefaultColors() != on)
            m_viewOptions->setUseDefaultColors(on);
    });
    layout->addWidget(m_useDefault);
    m_form = new QFormLayout;
    layout->addLayout(m_form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, m_sheet);
    connect(buttons, &QDialogButtonBox::rejected, this, &ZKSetBackgroundWindowController::closeButtonAction);
    layout->addWidget(buttons);
}

ZKSetBackgroundWindowController::~ZKSetBackgroundWindowController()
{
    // The observer's callback captures this controller, so it has to be gone before the object is.
    if (m_viewOptions)
        m_viewOptions->removeObserver(this);
    // run() may have given the sheet to a window that deleted it already; the QPointer is then
    // null and this deletes nothing.
    delete m_sheet.data();
}

void ZKSetBackgroundWindowController::run(QWidget *window)
{
    if (window) {
        // The flags are passed again because setParent() without them would turn the dialog into a
        // plain child widget inside the window.
        m_sheet->setParent(window, Qt::Sheet | Qt::Dialog);
        m_sheet->setWindowModality(Qt::WindowModal);
    }
    // The sheet's window closes when the sheet ends, which lets the controller go.
    connect(m_sheet, &QDialog::finished, this, [this] {
        if (!m_ended)
            endPanel(0);
    });
    // open() returns at once, so the result arrives later through endPanel(). Escape, for example,
    // finishes the dialog and ends the panel with code 0, while the Close button gives 1.
    m_sheet->open();
}

void ZKSetBackgroundWindowController::endPanel(int code)
{
    if (m_ended)
        return;
    // Set before hiding and posting, so that a second call made meanwhile returns at once and the
    // controller is released once. The first code given is the one kept.
    m_ended = true;
    m_returnCode = code;
    m_sheet->hide();
    // Posted while the controller is still held, so that observers can read returnCode() and
    // viewOptions() from it. The release comes last because it can delete this object; no member
    // may be used after it.
    ZKNotificationCenter::defaultCenter().post(kZKSetBackgroundWindowNotification, this);
    ZKRetainUntilDoneMgr::sharedInstance().release(this);
}

void ZKSetBackgroundWindowController::setViewOptions(const ModelPtr &model)
{
    // The old model is left before the pointer is replaced, otherwise it would keep calling
    // refresh() here. Giving the same model again just observes it anew; a null one leaves an
    // empty form and a disabled check box.
    if (m_viewOptions)
        m_viewOptions->removeObserver(this);
    m_viewOptions = model;
    if (m_viewOptions)
        m_viewOptions->addObserver(this, [this](const ZKNotification &) { refresh(); });
    rebuild();
}

QStringList ZKSetBackgroundWindowController::colorKeys() const
{
    if (!m_viewOptions || !m_viewOptions->supportsColorOptions())
        return {};
    // The order here is the row order. A model with separators and a grid but no showItemInfo
    // gives background, text, alternate rows, grid and group headings; one with only showItemInfo
    // gives background, text and item info.
    QStringList keys{QStringLiteral("backgroundColor"), QStringLiteral("textColor")};
    const auto &types = m_viewOptions->optionTypes();
    if (m_viewOptions->supportsShowRowSeparators() && m_viewOptions->supportsShowGrid()) {
        keys << QStringLiteral("alternatingRowColor") << QStringLiteral("gridColor") << QStringLiteral("groupTextColor");
    }
    if (types.contains(QStringLiteral("showItemInfo")))
        keys << QStringLiteral("infoTextColor");
    return keys;
}

void ZKSetBackgroundWindowController::setColor(const QString &key, const QColor &color)
{
    // An invalid colour or a key the current model does not offer is ignored.
    if (m_viewOptions && color.isValid() && colorKeys().contains(key))
        m_viewOptions->setValueForKey(color, key);
}

void ZKSetBackgroundWindowController::rebuild()
{
    // removeRow() also deletes the row's widgets, so no old button is left under the same object
    // name for refresh() to find.
    while (m_form->rowCount() > 0)
        m_form->removeRow(0);
    for (const QString &key : colorKeys()) {
        auto *button = new QPushButton(m_sheet);
        button->setObjectName(key);
        connect(button, &QPushButton::clicked, this, [this, key, button] {
            if (!m_viewOptions)
                return;
            // The title loses its colon for the caption: "Text:" becomes "Text". Cancelling
            // returns an invalid colour, which leaves the model as it was.
            const QColor chosen = QColorDialog::getColor(m_viewOptions->valueForKey(key).value<QColor>(), m_sheet,
                                                         colorTitle(key).chopped(1));
            if (chosen.isValid())
                setColor(key, chosen);
            Q_UNUSED(button);
        });
        m_form->addRow(colorTitle(key), button);
    }
    refresh();
}

void ZKSetBackgroundWindowController::refresh()
{
    const bool colors = m_viewOptions && m_viewOptions->supportsColorOptions();
    const bool useDefault = colors && m_viewOptions->useDefaultColors();
    m_useDefault->setEnabled(colors);
    {
        // Without the blocker, setChecked() would fire the toggled handler and write the displayed
        // state back into the model, for instance "off" for a model that has no colour options.
        const QSignalBlocker block(m_useDefault);
        m_useDefault->setChecked(useDefault);
    }
    for (const QString &key : colorKeys()) {
        if (auto *button = m_sheet->findChild<QPushButton *>(key)) {
            // The swatch shows the model's colour even while the defaults are in use; the button
            // is then only disabled.
            button->setIcon(swatch(m_viewOptions->valueForKey(key).value<QColor>()));
            button->setEnabled(!useDefault);
        }
    }
}
