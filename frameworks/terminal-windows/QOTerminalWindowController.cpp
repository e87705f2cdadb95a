/*
 * Puts one terminal pane and its settings sidebar side by side over a single settings record.
 * Because both hold the same record, an edit in the sidebar reaches the pane through the record's
 * observers and not through this class. The class passes the pane's title, edited mark and process
 * names on to the window. It also words the question asked before closing and supplies the
 * presenter that shows it, a message box unless another has been set.
 */
#include "QOTerminalWindowController.h"

#include "QOTerminalOptionsViewController.h"
#include "QOTerminalSettings.h"
#include "QOTerminalViewController.h"
#include "TerminalMacView.h"
#include "ZKLocalizedString.h"

#include <QPushButton>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>

namespace {

// Not owned: whoever sets a presenter must keep it alive until it is replaced or set back to null.
QOTerminalClosePresenter *s_presenter = nullptr;

class MessageBoxPresenter final : public QOTerminalClosePresenter {
public:
    // Returns at once; the answer arrives later through done, when the box finishes.
    void present(QWidget *window, const QOTerminalCloseQuestion &question, std::function<void(bool)> done) override
    {
        auto *box = new QMessageBox(window);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setIcon(QMessageBox::Warning);
        box->setWindowModality(Qt::WindowModal);
        box->setText(question.message);
        box->setInformativeText(question.informativeText);
        // Relies on the order closeQuestion() gives: the closing button first, the cancelling one
        // second.
        QPushButton *close = box->addButton(question.buttons.value(0), QMessageBox::DestructiveRole);
        QPushButton *cancel = box->addButton(question.buttons.value(1), QMessageBox::RejectRole);
        // Both Return and Escape lead to Cancel, so a stray key doesn't end running programs.
        box->setDefaultButton(cancel);
        box->setEscapeButton(cancel);
        QObject::connect(box, &QMessageBox::finished, box, [box, close, done] { done(box->clickedButton() == close); });
        box->open();
    }
};

} // namespace

QOTerminalWindowController::QOTerminalWindowController(const QString &directory, QWidget *parent)
    : QSplitter(Qt::Horizontal, parent)
{
    // Each terminal gets a record of its own, filled with the defaults before the pane is built,
    // because the pane reads it and starts the shell in its constructor.
    m_settings = QOTerminalSettings::emptySettings();
    if (m_settings)
        m_settings->restoreDefaults();
    m_pane = new QOTerminalViewController(directory, m_settings, this);
    m_options = new QOTerminalOptionsViewController(m_settings, this);
    addWidget(m_pane);
    addWidget(m_options);
    // Extra width goes to the pane, and the splitter handle can't squeeze the pane away.
    setStretchFactor(0, 1);
    setStretchFactor(1, 0);
    setCollapsible(0, false);
    m_options->hide();
    setFocusProxy(m_pane);
    // Connected after the pane has set its first title, so that one is read through title() and
    // not received as a signal.
    connect(m_pane, &QOTerminalViewController::titleChanged, this, &QOTerminalWindowController::titleChanged);
    connect(m_pane, &QOTerminalViewController::editedChanged, this, &QOTerminalWindowController::editedChanged);
    connect(m_pane->terminalView(), &TerminalMacView::contextMenuRequested, this,
            &QOTerminalWindowController::addSessionSettingsItem);
}

QOTerminalWindowController::~QOTerminalWindowController() = default;

bool QOTerminalWindowController::optionsVisible() const
{
    // isHidden() tells whether the sidebar itself was hidden. isVisible() would also be false
    // while this tab is in the background or the window isn't shown.
    return !m_options->isHidden();
}

void QOTerminalWindowController::toggleOptions()
{
    m_options->setVisible(!optionsVisible());
}

// Serves both the terminal's own context menu and the tab menu of the window. The check mark is
// taken when the menu is built, so each menu needs a fresh item.
void QOTerminalWindowController::addSessionSettingsItem(QMenu *menu)
{
    menu->addSeparator();
    QAction *item = menu->addAction(ZKLocalizedString(QStringLiteral("Session settings"), QStringLiteral("preferencesUI")));
    item->setCheckable(true);
    item->setChecked(optionsVisible());
    QPointer<QOTerminalWindowController> self(this);
    connect(item, &QAction::triggered, this, [self] {
        if (self)
            self->toggleOptions();
    });
}

QString QOTerminalWindowController::title() const
{
    return m_pane->title();
}

bool QOTerminalWindowController::isEdited() const
{
    return m_pane->isEdited();
}

QStringList QOTerminalWindowController::allProcessNames()
{
    return m_pane->allProcessNames();
}

// The list must start with the shell, which is neither counted nor named; an empty list or the
// shell alone needs no question. With "bash", "vim", "top" and tab true, two programs remain, so
// the plural tab sentence is used and ends in "vim, top.".
std::optional<QOTerminalCloseQuestion> QOTerminalWindowController::closeQuestion(const QStringList &allProcessNames,
                                                                                  bool tab)
{
    if (allProcessNames.size() < 2)
        return std::nullopt;
    const QStringList running = allProcessNames.mid(1);
    const bool several = running.size() >= 2;
    QString informative;
    if (tab)
        informative = several ? QStringLiteral("Closing this tab will terminate the running processes %@.")
                              : QStringLiteral("Closing this tab will terminate the running process %@.");
    else
        informative = several ? QStringLiteral("Closing this window will terminate the running processes %@.")
                              : QStringLiteral("Closing this window will terminate the running process %@.");
    QOTerminalCloseQuestion question;
    // The sentence is translated with its placeholder still in it and the names go in afterwards,
    // so the lookup key doesn't vary with what runs.
    question.informativeText =
        ZKStringWithFormat(ZKLocalizedString(informative), running.join(QStringLiteral(", ")));
    question.message = ZKLocalizedString(tab ? QStringLiteral("Do you want to close this tab?")
                                             : QStringLiteral("Do you want to close this window?"));
    question.buttons = {ZKLocalizedString(QStringLiteral("Close")), ZKLocalizedString(QStringLiteral("Cancel"))};
    return question;
}

void QOTerminalWindowController::setClosePresenter(QOTerminalClosePresenter *presenter)
{
    s_presenter = presenter;
}

QOTerminalClosePresenter *QOTerminalWindowController::closePresenter()
{
    // Built on first use and kept, so the pointer returned stays valid between calls.
    static MessageBoxPresenter messageBox;
    return s_presenter ? s_presenter : &messageBox;
}
