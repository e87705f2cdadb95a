#pragma once
// The sidebar's own part of its pane's settings popover: which groups it shows (a check box per
// group, in the record's order), the icon size and colour icons, the look of the rows (alternate
// rows, grid, a background of its own, their colours, enabled while they apply), and the buttons
// that list the devices or the searches to show. Every change goes to the settings record at
// once; the sidebar follows the record.

#include "QOManagedObject.h"

#include <QFont>
#include <QPointer>
#include <QWidget>

#include <memory>

class QCheckBox;
class QOSidebarSelectionViewController;
class QOSidebarSettings;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

class QOSidebarSettingsViewController : public QWidget, public QOKeyValueObserver {
    Q_OBJECT
public:
    explicit QOSidebarSettingsViewController(std::shared_ptr<QOSidebarSettings> settings, QWidget *parent = nullptr);
    ~QOSidebarSettingsViewController() override;

    // The colour buttons apply: not with the system's colours, and only while what they colour shows.
    bool enablesBackgroundColor() const;
    bool enablesAlternateRowsColor() const;
    bool enablesGridColor() const;

    // The group check boxes, in order (tests).
    QList<QCheckBox *> groupBoxes() const;
    // Opens the application's font panel on the pane's font; a font picked there becomes the
    // sidebar's text font, in its plain variant (not bold, not italic).
    void showFontPanel();
    // The font the panel starts from: the record's at the pane's creation, then each one picked.
    QFont font() const { return m_font; }
    void changeFont(const QFont &font);

    // Opens the list of devices (1) or searches (2) beside the button that asks for it.
    void showSelection(int type, QWidget *button);
    QOSidebarSelectionViewController *selectionViewController() const;

    void observeValueForKeyPath(const QString &keyPath, QOManagedObject *object, const QVariantMap &change, void *context) override;

private:
    void updateGroups();
    void updateControls();
    void chooseColor(const QString &key);

    std::shared_ptr<QOSidebarSettings> m_settings;
    QFont m_font;
    QPushButton *m_fontButton = nullptr;
    QVBoxLayout *m_groups = nullptr;
    QSpinBox *m_iconSize = nullptr;
    QCheckBox *m_colorIcons = nullptr;
    QCheckBox *m_alternateRows = nullptr;
    QCheckBox *m_grid = nullptr;
    QCheckBox *m_translucent = nullptr;
    QPushButton *m_textColor = nullptr;
    QPushButton *m_backgroundColor = nullptr;
    QPushButton *m_alternateColor = nullptr;
    QPushButton *m_gridColor = nullptr;
    QPointer<QOSidebarSelectionViewController> m_selection;
};
