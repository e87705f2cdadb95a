#pragma once
// The Appearance pane: whether views draw with the system's colours ("QOUseSystemColors") or with
// one's own colour set (ZKViewColorSetMgr's custom set: text, group text, info text, background,
// alternating rows and grid, a well each, enabled while the system's colours are off), Restore
// Default for that set, "Gradient Editor…" for the window colours, and the icon grid, shelf and
// contextual-menu settings.

#include <QWidget>

class QCheckBox;
class QPushButton;

class ZKAppearancePrefsView : public QWidget {
    Q_OBJECT
public:
    explicit ZKAppearancePrefsView(QWidget *parent = nullptr);

    bool usesSystemColors() const;
    QPushButton *restoreButton() const { return m_restore; }
    QPushButton *gradientEditorButton() const { return m_gradient; }
    void gradientEditorAction();
    void restoreDefaultAction();

private:
    void systemColorsChanged();
    QWidget *m_wells = nullptr;
    QPushButton *m_restore = nullptr;
    QPushButton *m_gradient = nullptr;
};
