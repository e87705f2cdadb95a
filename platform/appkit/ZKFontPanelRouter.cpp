/*
 * Lends one font dialog to whichever client asked for it last. showFontPanel() swaps client and
 * callback together, makes the dialog on first use, loads the client's font with picks muted, then
 * brings it forward. Later picks pass through fontPicked() to the stored callback.
 */
#include "ZKFontPanelRouter.h"

#include <QFontDialog>

ZKFontPanelRouter &ZKFontPanelRouter::sharedRouter()
{
    static ZKFontPanelRouter *router = new ZKFontPanelRouter;
    return *router;
}

void ZKFontPanelRouter::showFontPanel(QObject *client, const QFont &font, ChangeFont changeFont, QWidget *parent)
{
    if (!client)
        return;
    // Cut first, or the death of the previous client would clear the new client's callback.
    disconnect(m_clientGone);
    m_client = client;
    m_changeFont = std::move(changeFont);
    m_clientGone = connect(client, &QObject::destroyed, this, [this] {
        m_client = nullptr;
        m_changeFont = nullptr;
    });
    if (!m_panel) {
        m_panel = new QFontDialog(parent);
        m_panel->setObjectName(QStringLiteral("ZKFontPanel"));
        m_panel->setOption(QFontDialog::DontUseNativeDialog);
        m_panel->setOption(QFontDialog::NoButtons);
        m_panel->setModal(false);
        m_panel->setAttribute(Qt::WA_DeleteOnClose, false);
        connect(m_panel, &QFontDialog::currentFontChanged, this, &ZKFontPanelRouter::fontPicked);
    } else if (parent && m_panel->parentWidget() != parent) {
        // Passing the flags keeps the dialog a window; setParent() also hides it, which the show()
        // below undoes.
        m_panel->setParent(parent, m_panel->windowFlags());
    }
    m_settingFont = true;
    m_panel->setCurrentFont(font);
    m_settingFont = false;
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
}

void ZKFontPanelRouter::detach(QObject *client)
{
    if (!client || client != m_client.data())
        return;
    disconnect(m_clientGone);
    m_client = nullptr;
    m_changeFont = nullptr;
}

void ZKFontPanelRouter::fontPicked(const QFont &font)
{
    if (m_settingFont || !m_client || !m_changeFont)
        return;
    // The handler may open the panel for someone else: called on a copy.
    const ChangeFont changeFont = m_changeFont;
    changeFont(font);
}
