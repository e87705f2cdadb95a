/*
 * Asks for one line of text in a self-deleting dialog and reports through a callback. OK and
 * Cancel meet in done: confirm reaches it through accept, Cancel through reject, and done calls
 * finish before the base class closes the dialog. m_confirming covers the time a replace warning
 * is open, m_finished the single callback.
 */
#include "ZKPromptForStringPanelController.h"

#include "ZKLocalizedString.h"
#include "ZKSimpleAlert.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QPointer<ZKPromptForStringPanelController> &openOne()
{
    static QPointer<ZKPromptForStringPanelController> panel;
    return panel;
}
} // namespace

ZKPromptForStringPanelController *ZKPromptForStringPanelController::panel(const Request &request)
{
    auto *panel = new ZKPromptForStringPanelController(request);
    openOne() = panel;
    panel->open();
    return panel;
}

ZKPromptForStringPanelController *ZKPromptForStringPanelController::openPanel()
{
    return openOne().data();
}

ZKPromptForStringPanelController::ZKPromptForStringPanelController(const Request &request)
    : QDialog(request.parentWindow), m_request(request)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(request.parentWindow ? Qt::WindowModal : Qt::ApplicationModal);
    setWindowTitle(request.title);
    auto *layout = new QVBoxLayout(this);
    m_label = new QLabel(request.title, this);
    m_edit = new QLineEdit(request.defaultText, this);
    m_edit->setEchoMode(request.passwordMode ? QLineEdit::Password : QLineEdit::Normal);
    m_edit->setMinimumWidth(280);
    const qsizetype dot = request.defaultText.lastIndexOf(QLatin1Char('.'));
    // A dot at 0 does not start an extension: "report.txt" (dot at 6) selects "report", while
    // ".profile" and a name without a dot are selected whole.
    if (request.selectNameOnly && dot > 0)
        m_edit->setSelection(0, int(dot));
    else
        m_edit->selectAll();
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(m_label);
    layout->addWidget(m_edit);
    layout->addWidget(m_buttons);
    const auto updateOk = [this] { okButton()->setEnabled(!m_edit->text().trimmed().isEmpty()); };
    connect(m_edit, &QLineEdit::textChanged, this, updateOk);
    // The text given at construction came before the connection, so the button's first state is
    // set by hand.
    updateOk();
    connect(m_buttons, &QDialogButtonBox::accepted, this, &ZKPromptForStringPanelController::confirm);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    m_edit->setFocus();
}

QPushButton *ZKPromptForStringPanelController::okButton() const
{
    return m_buttons->button(QDialogButtonBox::Ok);
}

QPushButton *ZKPromptForStringPanelController::cancelButton() const
{
    return m_buttons->button(QDialogButtonBox::Cancel);
}

void ZKPromptForStringPanelController::confirm()
{
    const QString name = m_edit->text().trimmed();
    if (name.isEmpty() || m_confirming)
        return;
    // The comparison is exact and case-sensitive, on the trimmed text.
    if (!m_request.existingNames.contains(name)) {
        accept();
        return;
    }
    m_confirming = true;
    ZKSimpleAlert::Alert alert;
    alert.window = this;
    alert.message = ZKStringWithFormat(ZKLocalizedString(QStringLiteral("\"%@\" already exists. Do you want to replace it?")), name);
    alert.buttons = {ZKLocalizedString(QStringLiteral("Replace")), ZKLocalizedString(QStringLiteral("Cancel"))};
    // The answer may come after the dialog is gone, hence the guarded pointer. An answer other
    // than button 0, Replace, leaves the dialog open with its text.
    alert.result = [self = QPointer<ZKPromptForStringPanelController>(this)](int button, bool) {
        if (!self)
            return;
        self->m_confirming = false;
        if (button == 0)
            self->accept();
    };
    ZKSimpleAlert::runAlert(alert);
}

void ZKPromptForStringPanelController::done(int result)
{
    // The callback runs first, while the dialog and its edit field still exist.
    finish(result == QDialog::Accepted);
    QDialog::done(result);
}

void ZKPromptForStringPanelController::finish(bool ok)
{
    if (m_finished)
        return;
    // Set before the callback, so that a callback which ends the dialog again is not run twice.
    m_finished = true;
    if (m_request.callback)
        m_request.callback(ok, ok ? m_edit->text().trimmed() : QString(), m_request.contextInfo);
}
