/*
 * Shows the Dropbox folder and keeps the link button and alert box in step with it. Notifications,
 * changes of the stored path and an unlink all end in updateState(), which reads the path, the
 * client and m_loading afresh. A click while signed out only posts a request; the pane changes
 * when a notification or a new path comes in. The client is one static object shared by every
 * pane.
 */
#include "ZKDropboxPrefsView.h"

#include "ZKNotificationCenter.h"
#include "ZKPrefsBinding.h"
#include "ZKUserDefaults.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kDropboxPath = QStringLiteral("ZKDropboxPath");

ZKDropboxPrefsView::Client &client()
{
    static ZKDropboxPrefsView::Client c;
    return c;
}

bool signedIn()
{
    // Calling an empty std::function throws, so its presence is tested before the call.
    return client().isSignedIn && client().isSignedIn();
}
} // namespace

void ZKDropboxPrefsView::setClient(Client c)
{
    client() = std::move(c);
}

ZKDropboxPrefsView::ZKDropboxPrefsView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("dropboxView"));
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    m_path = new QLabel(this);
    m_path->setObjectName(QStringLiteral("dropboxPathTextField"));
    row->addWidget(m_path, 1);
    m_link = new QPushButton(this);
    m_link->setObjectName(QStringLiteral("linkButton"));
    connect(m_link, &QPushButton::clicked, this, &ZKDropboxPrefsView::link);
    row->addWidget(m_link);
    layout->addLayout(row);
    m_alert = ZKPrefsBinding::checkBox(this, QStringLiteral("ZKShowDropboxV2LinkAlert"), tr("Explain links to shared items"));
    layout->addWidget(m_alert);
    layout->addStretch(1);

    ZKNotificationCenter &center = ZKNotificationCenter::defaultCenter();
    center.addObserver(this, QStringLiteral("ZKDropboxPathUpdated"), nullptr, [this](const ZKNotification &) { updateState(); });
    for (const char *name : {"ZKDropboxAuthorizationStarted", "ZKDropboxAuthorizationEnded"})
        center.addObserver(this, QString::fromLatin1(name), nullptr, [this](const ZKNotification &n) {
            // One handler serves both names: the start sets the flag and the end clears it. It
            // must be set before updateState(), which reads it.
            m_loading = n.name == QLatin1String("ZKDropboxAuthorizationStarted");
            updateState();
        });
    ZKUserDefaults::standardUserDefaults().observeKey(this, kDropboxPath, [this](const QVariant &) { updateState(); });
    updateState();
    // Measured after updateState() so the hint counts the texts now shown; the width is at least
    // 440 and the height stays as hinted.
    setFixedSize(sizeHint().expandedTo(QSize(440, 0)));
}

ZKDropboxPrefsView::~ZKDropboxPrefsView()
{
    // The handlers capture this, so they must not outlive the pane.
    ZKNotificationCenter::defaultCenter().removeObservers(this);
}

void ZKDropboxPrefsView::updateState()
{
    const QVariant stored = ZKUserDefaults::standardUserDefaults().objectForKey(kDropboxPath);
    // A value of another type counts as no folder; toString() alone would turn a stored 5 into the
    // path "5".
    const QString path = stored.typeId() == QMetaType::QString ? stored.toString() : QString();
    if (!path.isEmpty()) {
        m_path->setText(path);
        m_alert->setEnabled(true);
        m_link->setEnabled(!m_loading);
    } else {
        m_path->setText(QCoreApplication::translate("preferencesUI", "Dropbox is not set."));
        m_alert->setEnabled(false);
        m_link->setEnabled(false);
    }
    m_link->setText(signedIn() ? QCoreApplication::translate("preferencesUI", "Unlink")
                               : QCoreApplication::translate("preferencesUI", "Link"));
}

void ZKDropboxPrefsView::link()
{
    if (!signedIn()) {
        ZKNotificationCenter::defaultCenter().post(QStringLiteral("ZKDropboxPrefsAuthorize"), this);
        return;
    }
    if (client().unlinkAndResetAll)
        client().unlinkAndResetAll();
    // The client is asked again, so the button's text follows the unlink at once.
    updateState();
}
