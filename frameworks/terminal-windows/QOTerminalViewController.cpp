/*
 * Joins a terminal view to a session controller and keeps the view dressed by the settings record.
 * The constructor applies the settings, then starts the shell, then sends the start-up command.
 * Later changes arrive through observeValueForKeyPath() and go to the view as properties, while
 * session changes arrive in textChanged(), which derives the title and the edited mark.
 */
#include "QOTerminalViewController.h"

#include "QOTerminalSettings.h"
#include "TerminalController.h"
#include "TerminalFindBar.h"
#include "TerminalMacView.h"

#include <QVBoxLayout>

QOTerminalViewController::QOTerminalViewController(const QString &directory,
                                                   std::shared_ptr<QOTerminalSettings> settings, QWidget *parent)
    : QWidget(parent)
    , m_directory(directory)
    , m_settings(std::move(settings))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new TerminalMacView(this);
    layout->addWidget(m_view);
    layout->addWidget(new TerminalFindBar(m_view, this));
    setFocusProxy(m_view);
    m_controller = new TerminalController(this);
    m_controller->setTerminalView(m_view);

    // Applied before start(), so the session begins with the view already set up.
    if (m_settings) {
        for (const QString &key : QOTerminalSettings::observedKeys()) {
            m_settings->addObserver(this, key);
            apply(key);
        }
    }
    // The shell starts in the folder: nothing is typed for it.
    if (!directory.isEmpty())
        m_controller->resetInDirectory(directory);
    m_controller->start();
    // The carriage return stands for the Return key, so the shell runs the line.
    if (m_settings && m_settings->runsStartupCommand() && !m_settings->startupCommand().isEmpty())
        m_controller->writeString(m_settings->startupCommand() + QLatin1Char('\r'));

    connect(m_controller, &TerminalController::textDidChange, this, &QOTerminalViewController::textChanged);
    connect(m_controller, &TerminalController::processesChanged, this, &QOTerminalViewController::textChanged);
    // Sets the first title by hand; nobody is connected yet, so owners must read title() and
    // isEdited() once themselves.
    textChanged();
}

QOTerminalViewController::~QOTerminalViewController()
{
    if (m_settings && !m_settings->isDeleted()) {
        for (const QString &key : QOTerminalSettings::observedKeys())
            m_settings->removeObserver(this, key);
    }
}

QStringList QOTerminalViewController::allProcessNames()
{
    return m_controller->allProcessNames();
}

void QOTerminalViewController::observeValueForKeyPath(const QString &keyPath, QOManagedObject *, const QVariantMap &,
                                                      void *)
{
    apply(keyPath);
}

void QOTerminalViewController::apply(const QString &key)
{
    // Keys that the view doesn't list are ignored here.
    if (!m_settings || !TerminalMacView::observedKeys().contains(key))
        return;
    QVariant value = m_settings->valueForKey(key);
    if (key == QLatin1String("cursorShape"))
        value = int(value.toLongLong());
    m_view->setProperty(key.toUtf8().constData(), value);
}

void QOTerminalViewController::textChanged()
{
    // The facts as last refreshed: they are kept fresh at the controller's own pace.
    const QStringList names = m_controller->knownProcessNames();
    // For "bash", "vim" the title is "vim" and the edited mark is on; for "bash" alone it is
    // "bash" and off. Each member is updated before its signal, so a slot reading it back gets the
    // new value.
    const QString title = names.isEmpty() ? QStringLiteral("Terminal") : names.back();
    if (title != m_title) {
        m_title = title;
        Q_EMIT titleChanged(title);
    }
    const bool edited = names.size() >= 2;
    if (edited != m_edited) {
        m_edited = edited;
        Q_EMIT editedChanged(edited);
    }
}
