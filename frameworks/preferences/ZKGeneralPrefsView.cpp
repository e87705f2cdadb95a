/*
 * Builds the general settings and keeps the login box and the two application pop-ups in step with
 * what is stored. Most boxes are bound to their keys by ZKPrefsBinding and need no further code
 * here. The pop-ups are first built from the stored paths alone, then again when
 * listApplications() delivers the candidates and whenever their key changes. A choice only writes
 * the key; the observer does the redrawing. The login box works the other way round: the login
 * item is changed first and the key follows.
 */
#include "ZKGeneralPrefsView.h"

#include "QODispatch.h"
#include "QOLoginItem.h"
#include "ZKDesktopEntry.h"
#include "ZKLaunchServices.h"
#include "ZKPrefsBinding.h"
#include "ZKResponder.h"
#include "ZKSimpleAlert.h"
#include "ZKUserDefaults.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Read once by the constructor, so it has to be set before a pane is made; a pane already built
// keeps its layout.
bool s_updatesAvailable = false;

// Shared by all panes and by both pop-ups; while it is empty the file dialog is used.
ZKGeneralPrefsView::Chooser &applicationChooser()
{
    static ZKGeneralPrefsView::Chooser c;
    return c;
}

// A path the readers of the key can use: an application's desktop entry or a program.
bool isUsableApplication(const QString &path)
{
    if (path.endsWith(QLatin1String(".desktop"))) {
        const ZKDesktopEntryPtr entry = ZKLaunchServices::applicationForPath(path);
        // A path ending in .desktop is not enough: an entry must be found for it, and it must
        // describe an application.
        return entry && entry->isApplication();
    }
    const QFileInfo info(path);
    // A bare name such as "xterm" is refused even when it is on PATH, because the path must be
    // absolute.
    return info.isAbsolute() && info.isFile() && info.isExecutable();
}

// An entry gives its own display name; a plain program, or an entry that cannot be found, shows
// its file name.
QString titleForPath(const QString &path)
{
    if (path.endsWith(QLatin1String(".desktop")))
        if (const ZKDesktopEntryPtr entry = ZKLaunchServices::applicationForPath(path))
            return entry->name();
    return QFileInfo(path).fileName();
}

QIcon iconForPath(const QString &path)
{
    if (path.endsWith(QLatin1String(".desktop")))
        if (const ZKDesktopEntryPtr entry = ZKLaunchServices::applicationForPath(path)) {
            const QString name = entry->iconName();
            // The icon key of a desktop entry may hold either a full file path or the name of a
            // themed icon.
            return QFileInfo(name).isAbsolute() ? QIcon(name) : QIcon::fromTheme(name);
        }
    return QIcon::fromTheme(QStringLiteral("application-x-executable"));
}
} // namespace

void ZKGeneralPrefsView::setUpdatesAvailable(bool available)
{
    s_updatesAvailable = available;
}

void ZKGeneralPrefsView::setChooser(Chooser c)
{
    applicationChooser() = std::move(c);
}

ZKGeneralPrefsView::ZKGeneralPrefsView(QWidget *parent)
    : QWidget(parent), m_lookup(std::make_unique<QODispatch>(QStringLiteral("ZKGeneralPrefsView")))
{
    setObjectName(QStringLiteral("generalView"));
    auto *layout = new QVBoxLayout(this);

    // Launching and quitting.
    auto *starting = new QGroupBox(tr("Starting"), this);
    auto *startingLayout = new QVBoxLayout(starting);
    m_launchAtLogin = new QCheckBox(tr("Start Ombrix when I log in"), starting);
    m_launchAtLogin->setObjectName(QStringLiteral("launchAtLoginButton"));
    // The entry may have been removed or added by hand: the box shows what is there, the key follows.
    const bool enabled = QOLoginItem::isEnabled();
    m_launchAtLogin->setChecked(enabled);
    // Written only when the two differ, so opening the pane normally leaves the defaults alone.
    if (ZKUserDefaults::standardUserDefaults().boolForKey(kQOLaunchAtLogin) != enabled)
        ZKUserDefaults::standardUserDefaults().setBool(kQOLaunchAtLogin, enabled);
    // clicked comes from the person and not from setChecked(), so showing the state in code never
    // changes the login item.
    connect(m_launchAtLogin, &QCheckBox::clicked, this, &ZKGeneralPrefsView::toggleLaunchAtLogin);
    startingLayout->addWidget(m_launchAtLogin);
    startingLayout->addWidget(ZKPrefsBinding::checkBox(starting, QStringLiteral("kOpenNewBrowserOnLaunch"),
                                                       tr("Open a browser window when Ombrix starts")));
    startingLayout->addWidget(ZKPrefsBinding::checkBox(starting, QStringLiteral("openVolumesInNewWindow"),
                                                       tr("Open a new window for each disk that is mounted")));
    startingLayout->addWidget(ZKPrefsBinding::checkBox(starting, QStringLiteral("globalAppsMenuEnabled"),
                                                       tr("Show the Applications menu")));
    startingLayout->addWidget(ZKPrefsBinding::checkBox(starting, QStringLiteral("warnBeforeEmptyTrash"),
                                                       tr("Warn before emptying the Trash")));
    layout->addWidget(starting);

    auto *form = new QFormLayout;
    m_textEditor = new QComboBox(this);
    m_textEditor->setObjectName(kZKTextEditorApplicationPath);
    m_terminal = new QComboBox(this);
    m_terminal->setObjectName(kZKTerminalApplicationPath);
    form->addRow(tr("Text editor:"), m_textEditor);
    form->addRow(tr("Terminal:"), m_terminal);
    form->addRow(tr("Reveal in Ombrix opens:"),
                 ZKPrefsBinding::popUp(this, QStringLiteral("kRevealInOmbrixBehaviorPrefKey"),
                                       {{tr("Any window showing the folder"), qint64(0)},
                                        {tr("A new window"), qint64(1)},
                                        {tr("A new tab"), qint64(2)}}));
    auto *recent = ZKPrefsBinding::integerField(this, QStringLiteral("NSRecentDocumentsLimit"), 0, 100);
    form->addRow(tr("Recent items:"), recent);
    layout->addLayout(form);
    layout->addWidget(ZKPrefsBinding::checkBox(this, QStringLiteral("kRevealInOmbrixEnabledPreferenceKey"),
                                               tr("Offer Reveal in Ombrix to other applications")));

    if (s_updatesAvailable) {
        auto *updates = new QGroupBox(tr("Updates"), this);
        auto *updatesLayout = new QVBoxLayout(updates);
        updatesLayout->addWidget(ZKPrefsBinding::checkBox(updates, QStringLiteral("ZKUpdateAutomaticallyChecks"),
                                                          tr("Check for updates automatically")));
        // The values are seconds: a day is 24 × 3600 = 86400, a week is seven of those, and a
        // month counts as 30 days, 2592000.
        auto *interval = ZKPrefsBinding::popUp(updates, QStringLiteral("ZKUpdateCheckInterval"),
                                               {{tr("Daily"), qint64(86400)}, {tr("Weekly"), qint64(604800)},
                                                {tr("Monthly"), qint64(2592000)}});
        updatesLayout->addWidget(interval);
        updatesLayout->addWidget(ZKPrefsBinding::checkBox(updates, QStringLiteral("checkForUpdates"),
                                                          tr("Check for updates at launch")));
        updatesLayout->addWidget(ZKPrefsBinding::checkBox(updates, QStringLiteral("ZKUpdateSendsSystemProfile"),
                                                          tr("Send an anonymous system profile")));
        auto *now = new QPushButton(tr("Check Now"), updates);
        now->setObjectName(QStringLiteral("updateButton"));
        // The application delegate answers the command.
        connect(now, &QPushButton::clicked, this, [] { ZKResponderChain::tryToPerform(QStringLiteral("checkForUpdates:")); });
        updatesLayout->addWidget(now);
        layout->addWidget(updates);
    }

    auto *alerts = new QPushButton(tr("Show Silenced Alerts Again"), this);
    alerts->setObjectName(QStringLiteral("incrementAlertDefaultsKeyButton"));
    connect(alerts, &QPushButton::clicked, this, [] { ZKSimpleAlert::incrementAlertDefaultsKey(); });
    layout->addWidget(alerts, 0, Qt::AlignLeft);
    layout->addStretch(1);

    // The first build has no candidates yet, so each pop-up offers the built-in choice, a usable
    // stored application and "Choose…".
    buildTextEditorPopUp();
    buildTerminalPopUp();
    connect(m_textEditor, &QComboBox::activated, this,
            [this](int row) { setValueForSender(m_textEditor, kZKTextEditorApplicationPath, row); });
    connect(m_terminal, &QComboBox::activated, this,
            [this](int row) { setValueForSender(m_terminal, kZKTerminalApplicationPath, row); });
    // These observers also finish a choice made in the pop-ups: setValueForSender() stores the
    // path and the rebuild selects its row.
    ZKUserDefaults::standardUserDefaults().observeKey(this, kZKTextEditorApplicationPath, [this](const QVariant &) { buildTextEditorPopUp(); });
    ZKUserDefaults::standardUserDefaults().observeKey(this, kZKTerminalApplicationPath, [this](const QVariant &) { buildTerminalPopUp(); });
    // Started after both pop-ups exist, because the lookup's second handler rebuilds them.
    listApplications();
    // The size is worked out once, here; rows that are added later do not widen the pane.
    setFixedSize(sizeHint().expandedTo(QSize(480, 0)));
}

ZKGeneralPrefsView::~ZKGeneralPrefsView()
{
    // The lookup's second handler uses this pane, so the queue is stopped as the pane goes away.
    m_lookup->setStopped(true);
}

void ZKGeneralPrefsView::listApplications()
{
    // The desktop's index may take a while to read: the pop-ups show what they have meanwhile.
    auto editors = std::make_shared<QList<Candidate>>();
    auto terminals = std::make_shared<QList<Candidate>>();
    // The first handler does the slow reading and captures only the two lists, not the pane. The
    // second one copies the results into the members and rebuilds the pop-ups. Shared pointers
    // keep the lists alive after this method has returned, for as long as either handler needs
    // them.
    m_lookup->dispatchHandler(
        [editors, terminals] {
            // Editors are the applications registered for plain text. An entry without a path is
            // left out, since the path is what gets stored.
            for (const ZKDesktopEntryPtr &entry : ZKLaunchServices::applicationsForMimeType(QStringLiteral("text/plain")))
                if (entry && !entry->path().isEmpty())
                    editors->append({entry->name(), entry->path()});
            // Terminals are picked by their desktop category, which means going through all
            // applications.
            for (const ZKDesktopEntryPtr &entry : ZKLaunchServices::allApplications())
                if (entry && !entry->path().isEmpty() && entry->categories().contains(QStringLiteral("TerminalEmulator")))
                    terminals->append({entry->name(), entry->path()});
        },
        [this, editors, terminals] {
            m_editors = *editors;
            m_terminals = *terminals;
            m_listed = true;
            buildTextEditorPopUp();
            buildTerminalPopUp();
        },
        this);
}

void ZKGeneralPrefsView::buildTextEditorPopUp()
{
    buildPopUp(m_textEditor, kZKTextEditorApplicationPath, tr("Ombrix's Text Editor"), m_editors);
}

void ZKGeneralPrefsView::buildTerminalPopUp()
{
    buildPopUp(m_terminal, kZKTerminalApplicationPath, tr("Ombrix's Terminal"), m_terminals);
}

// Fills one pop-up in a fixed order: the built-in choice, the candidates, the stored application
// if it is not among them, then "Choose…". Every row up to the separator has its path at the same
// index in paths, and this is what lets the last line turn a path into a row. A new row above the
// separator therefore needs its entry in paths as well.
void ZKGeneralPrefsView::buildPopUp(QComboBox *popUp, const QString &key, const QString &ownTitle,
                                    const QList<Candidate> &candidates)
{
    const QSignalBlocker quiet(popUp);
    popUp->clear();
    const QVariant storedValue = ZKUserDefaults::standardUserDefaults().objectForKey(key);
    // A missing value or one that is not text gives an empty string, which is the built-in choice
    // in row 0.
    const QString stored = storedValue.typeId() == QMetaType::QString ? storedValue.toString() : QString();
    popUp->addItem(QApplication::windowIcon(), ownTitle, QString());
    QStringList paths = {QString()};
    for (const Candidate &candidate : candidates) {
        // Of two candidates with the same path only the first is shown, under its own title.
        if (paths.contains(candidate.path))
            continue;
        popUp->addItem(iconForPath(candidate.path), candidate.title, candidate.path);
        paths << candidate.path;
    }
    // The stored application when it is none of the above and still there.
    if (!paths.contains(stored) && isUsableApplication(stored)) {
        popUp->addItem(iconForPath(stored), titleForPath(stored), stored);
        paths << stored;
    }
    // The rows from here on are not in paths. With paths {"", A, B} and B stored, indexOf() gives
    // 2, which is B's row.
    popUp->insertSeparator(popUp->count());
    popUp->addItem(tr("Choose…"), kChooseTag);
    // The other rows leave this role unset and it reads as 0 for them, so the tag must not be 0.
    popUp->setItemData(popUp->count() - 1, kChooseTag, Qt::UserRole + 1);
    // A stored application that is gone selects nothing.
    popUp->setCurrentIndex(int(paths.indexOf(stored)));
}

// Handles a choice in either pop-up; the key tells which one it was. It writes the default and
// leaves selecting the row to the observer. A cancelled dialog or an unusable file changes
// nothing.
void ZKGeneralPrefsView::setValueForSender(QComboBox *popUp, const QString &key, int row)
{
    if (popUp->itemData(row, Qt::UserRole + 1).toInt() == kChooseTag) {
        // Back to the stored application while the person chooses.
        key == kZKTerminalApplicationPath ? buildTerminalPopUp() : buildTextEditorPopUp();
        const QString start = QStringLiteral("/usr/share/applications");
        const QString chosen = applicationChooser() ? applicationChooser()(window(), start)
                                         : QFileDialog::getOpenFileName(window(), tr("Choose an Application"), start);
        if (chosen.isEmpty())
            return;
        // Only terminal paths are tidied: "/usr/bin/../bin/xterm" becomes "/usr/bin/xterm". The
        // tidied path is both the one tested and the one stored.
        const QString path = key == kZKTerminalApplicationPath ? QDir::cleanPath(chosen) : chosen;
        if (!isUsableApplication(path)) {
            QApplication::beep();
            return;
        }
        ZKUserDefaults::standardUserDefaults().setObject(key, path);
        return;
    }
    const QVariant value = popUp->itemData(row);
    // Rows that carry no text, such as the separator, are ignored. The built-in choice does carry
    // text, an empty string, so it passes.
    if (value.typeId() != QMetaType::QString)
        return;
    const QString path = value.toString();
    // An empty path is stored as it is and stands for the built-in application.
    ZKUserDefaults::standardUserDefaults().setObject(key, key == kZKTerminalApplicationPath && !path.isEmpty() ? QDir::cleanPath(path) : path);
}

// Changes the login item first and records the key only when that worked, so the key does not
// claim a state that was not reached.
void ZKGeneralPrefsView::toggleLaunchAtLogin(bool on)
{
    if (QOLoginItem::setEnabled(on)) {
        ZKUserDefaults::standardUserDefaults().setBool(kQOLaunchAtLogin, on);
        return;
    }
    {
        const QSignalBlocker quiet(m_launchAtLogin);
        // The click has already flipped the box; !on is its state before the click. It is put back
        // before the alert appears.
        m_launchAtLogin->setChecked(!on);
    }
    ZKSimpleAlert::Alert alert;
    alert.message = QStringLiteral("An error ocurred");
    alert.subMessage = on ? QCoreApplication::translate("Localizable", "Couldn't add Ombrix to launch at login item list.")
                          : QCoreApplication::translate("Localizable", "Couldn't remove Ombrix from launch at login item list.");
    alert.window = window();
    alert.buttons = {QCoreApplication::translate("Localizable", "OK")};
    ZKSimpleAlert::runAlert(alert);
}
