/*
 * Builds the settings controls, writes each user change straight into the shared settings record,
 * and reloads the controls when the record reports a change. The constructor registers the pane as
 * observer of every stored key, and observeValueForKeyPath() answers any of them with a full
 * refresh(). While refresh() runs, m_refreshing keeps the check boxes from writing the loaded
 * values back. Without a record the controls still appear, but they load and store nothing.
 */
#include "QOTerminalOptionsViewController.h"

#include "QOTerminalSettings.h"
#include "ZKLocalizedString.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QString ui(const char *english)
{
    return ZKLocalizedString(QString::fromUtf8(english), QStringLiteral("preferencesUI"));
}
} // namespace

QOTerminalOptionsViewController::QOTerminalOptionsViewController(std::shared_ptr<QOTerminalSettings> settings,
                                                                 QWidget *parent, bool offersRestoreDefaults)
    : QScrollArea(parent)
    , m_settings(std::move(settings))
{
    // The content follows the width of the scroll area, which is fixed at kWidth, so with the
    // horizontal bar off it scrolls only vertically.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setFixedWidth(kWidth);
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    auto *form = new QFormLayout;
    // In so narrow a pane a field that doesn't fit beside its label moves below it.
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    layout->addLayout(form);

    m_fontButton = new QPushButton(content);
    connect(m_fontButton, &QPushButton::clicked, this, &QOTerminalOptionsViewController::showFontPanel);
    form->addRow(ui("Font:"), m_fontButton);
    const std::pair<const char *, const char *> colors[] = {{"foregroundColor", "Text:"},
                                                            {"backgroundColor", "Background:"},
                                                            {"cursorColor", "Cursor:"},
                                                            {"selectionColor", "Selection:"}};
    for (const auto &[key, title] : colors)
        form->addRow(ui(title), colorButton(QString::fromLatin1(key)));
    m_cursorShape = new QComboBox(content);
    m_cursorShape->addItems({ui("Block"), ui("Underline"), ui("Vertical bar")});
    // activated comes only from a choice by the user, not from setCurrentIndex() in refresh(), so
    // this needs no m_refreshing test.
    connect(m_cursorShape, &QComboBox::activated, this, [this](int index) {
        if (m_settings)
            m_settings->setCursorShape(index);
    });
    form->addRow(ui("Cursor shape:"), m_cursorShape);

    const std::pair<const char *, const char *> checks[] = {
        {"useOptionAsMeta", "Use Alt as Meta key"},    {"deleteSendsControlH", "Delete sends Ctrl-H"},
        {"doCopyOnSelect", "Copy on select"},          {"middleClickPaste", "Paste on middle click"},
        {"shouldAntiAlias", "Antialias text"},         {"runsStartupCommand", "Run command at start:"}};
    for (const auto &[key, title] : checks) {
        auto *box = new QCheckBox(ui(title), content);
        const QString k = QString::fromLatin1(key);
        // toggled also fires when refresh() calls setChecked(), hence the test of m_refreshing.
        connect(box, &QCheckBox::toggled, this, [this, k](bool on) {
            if (m_settings && !m_refreshing)
                m_settings->setValue(on, k);
        });
        m_checks.append({k, box});
        layout->addWidget(box);
    }
    m_startupCommand = new QLineEdit(content);
    // Fires on Return or on loss of focus, so the command is stored whole and not at each
    // keystroke.
    connect(m_startupCommand, &QLineEdit::editingFinished, this, [this] {
        if (m_settings)
            m_settings->setStartupCommand(m_startupCommand->text());
    });
    layout->addWidget(m_startupCommand);
    auto *restore = new QPushButton(ui("Restore Defaults"), content);
    connect(restore, &QPushButton::clicked, this, &QOTerminalOptionsViewController::restoreDefault);
    layout->addWidget(restore);
    restore->setVisible(offersRestoreDefaults);
    layout->addStretch(1);
    // The scroll area takes ownership of the content and the controls in it.
    setWidget(content);

    if (m_settings) {
        m_font = m_settings->font();
        for (const QString &key : QOTerminalSettings::storedKeys())
            m_settings->addObserver(this, key);
    }
    refresh();
}

QOTerminalOptionsViewController::~QOTerminalOptionsViewController()
{
    // The record is shared and may outlive this pane, so each registration made in the constructor
    // is withdrawn over the same list of keys. A record already marked deleted is left alone.
    if (m_settings && !m_settings->isDeleted()) {
        for (const QString &key : QOTerminalSettings::storedKeys())
            m_settings->removeObserver(this, key);
    }
}

// The button has no parent yet; the form row it is added to adopts it. It is also listed under its
// key so that refresh() can recolour it.
QPushButton *QOTerminalOptionsViewController::colorButton(const QString &key)
{
    auto *button = new QPushButton;
    button->setObjectName(key);
    connect(button, &QPushButton::clicked, this, [this, key] {
        if (!m_settings)
            return;
        const QColor chosen = QColorDialog::getColor(m_settings->valueForKey(key).value<QColor>(), this, QString(),
                                                     QColorDialog::ShowAlphaChannel);
        // A cancelled dialog returns an invalid colour, which leaves the record as it was.
        if (chosen.isValid())
            m_settings->setValue(chosen, key);
    });
    m_colorButtons.append({key, button});
    return button;
}

void QOTerminalOptionsViewController::showFontPanel()
{
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, m_font, this, QString(), QFontDialog::MonospacedFonts);
    if (ok)
        changeFont(chosen);
}

// Bold and italic are stripped before the font is stored. m_font is set first, so font() and the
// next font dialog have the choice even without a record.
void QOTerminalOptionsViewController::changeFont(const QFont &font)
{
    QFont plain = font;
    plain.setBold(false);
    plain.setItalic(false);
    m_font = plain;
    if (m_settings)
        m_settings->setFont(plain);
}

void QOTerminalOptionsViewController::restoreDefault()
{
    // The controls aren't touched here: they follow through the observer calls.
    if (m_settings)
        m_settings->restoreDefaults();
}

void QOTerminalOptionsViewController::observeValueForKeyPath(const QString &, QOManagedObject *, const QVariantMap &,
                                                             void *)
{
    refresh();
}

// Reloads every control whichever key changed, so it must not trigger writes of its own.
void QOTerminalOptionsViewController::refresh()
{
    if (!m_settings)
        return;
    m_refreshing = true;
    m_font = m_settings->font();
    // A family "Monospace" at 11.5 points reads "Monospace 11.5".
    m_fontButton->setText(QStringLiteral("%1 %2").arg(m_font.family()).arg(m_font.pointSizeF()));
    for (const auto &[key, button] : m_colorButtons) {
        const QColor color = m_settings->valueForKey(key).value<QColor>();
        // The style sheet keeps the alpha, as in "#80ff0000" for a half-transparent red, while the
        // tooltip shows only "#ff0000".
        button->setStyleSheet(QStringLiteral("background-color: %1").arg(color.name(QColor::HexArgb)));
        button->setToolTip(color.name());
    }
    // The box has three entries, 0 to 2; a stored 7 shows as 2 and a stored -1 as 0, without
    // changing the record.
    m_cursorShape->setCurrentIndex(int(std::clamp<qint64>(m_settings->cursorShape(), 0, 2)));
    for (const auto &[key, box] : m_checks)
        box->setChecked(m_settings->valueForKey(key).toBool());
    // Text being typed isn't overwritten by a change to some other key.
    if (!m_startupCommand->hasFocus())
        m_startupCommand->setText(m_settings->startupCommand());
    m_refreshing = false;
}
