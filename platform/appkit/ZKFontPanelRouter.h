#pragma once
// The one font panel of the application: a non-modal font dialog that settings panes open on
// their own font. The panel serves one client at a time, the one that opened it last: only that
// client hears the fonts picked in it, so a panel opened from one pane never changes another. A
// client that goes away (or detaches) stops hearing it; the panel stays open with nobody to tell.
// Main thread only.

#include <QFont>
#include <QObject>
#include <QPointer>

#include <functional>

#include <QFontDialog>

class ZKFontPanelRouter : public QObject {
    Q_OBJECT
public:
    using ChangeFont = std::function<void(const QFont &)>;

    static ZKFontPanelRouter &sharedRouter();

    // Opens (or brings forward) the panel showing `font`, its picks going to `changeFont` for as
    // long as `client` lives and no other client opens the panel. `parent`, when given, is the
    // window the panel stays above.
    void showFontPanel(QObject *client, const QFont &font, ChangeFont changeFont, QWidget *parent = nullptr);
    // `client` no longer hears the panel (nothing when it is not the panel's client).
    void detach(QObject *client);
    // The client the panel serves now (null when none).
    QObject *client() const { return m_client; }
    // The panel, once made.
    QFontDialog *panel() const { return m_panel; }

private:
    ZKFontPanelRouter() = default;
    void fontPicked(const QFont &font);

    QPointer<QFontDialog> m_panel;
    QPointer<QObject> m_client;
    ChangeFont m_changeFont;
    QMetaObject::Connection m_clientGone;
    // Set while the panel is given the client's font, so that it is not taken for a pick.
    bool m_settingFont = false;
};
