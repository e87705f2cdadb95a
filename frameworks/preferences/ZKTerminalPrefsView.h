#pragma once
// The Terminal sub-pane: the font, colours, keys, mouse and cursor of Ombrix's terminal, the command
// a new terminal runs, and where Open in Terminal opens. New terminals take these settings.
// Restore Default removes every terminal key (each reads its factory value again) and sets the
// cursor shape to 0 (a block).

#include <QWidget>

class QPushButton;
class ZKFontButton;

class ZKTerminalPrefsView : public QWidget {
    Q_OBJECT
public:
    explicit ZKTerminalPrefsView(QWidget *parent = nullptr);

    // The keys Restore Default removes.
    static QStringList restoredKeys();
    void restoreDefault();

    ZKFontButton *fontButton() const { return m_font; }
    QPushButton *restoreButton() const { return m_restore; }

private:
    ZKFontButton *m_font = nullptr;
    QPushButton *m_restore = nullptr;
};
