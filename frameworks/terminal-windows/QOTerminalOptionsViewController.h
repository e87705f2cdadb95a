#pragma once
// The settings sidebar of a terminal: edits every key of the terminal's settings record (font,
// the four colours, cursor shape, the input options, antialiasing, the start-up command) and
// restores the defaults. The pane applies each change at once.

#include "QOManagedObject.h"

#include <QFont>
#include <QScrollArea>

#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QOTerminalSettings;

class QOTerminalOptionsViewController : public QScrollArea, public QOKeyValueObserver {
    Q_OBJECT
public:
    static constexpr int kWidth = 220;

    // offersRestoreDefaults: whether a button brings back the defaults (a module's settings have none).
    explicit QOTerminalOptionsViewController(std::shared_ptr<QOTerminalSettings> settings, QWidget *parent = nullptr,
                                             bool offersRestoreDefaults = true);
    ~QOTerminalOptionsViewController() override;

    QOTerminalSettings *settings() const { return m_settings.get(); }
    QFont font() const { return m_font; }
    // The font chosen (its plain face) becomes the record's.
    void changeFont(const QFont &font);
    void showFontPanel();
    void restoreDefault();

    void observeValueForKeyPath(const QString &keyPath, QOManagedObject *object, const QVariantMap &change,
                                void *context) override;

private:
    void refresh();
    QPushButton *colorButton(const QString &key);

    std::shared_ptr<QOTerminalSettings> m_settings;
    QFont m_font;
    QPushButton *m_fontButton = nullptr;
    QList<QPair<QString, QPushButton *>> m_colorButtons;
    QComboBox *m_cursorShape = nullptr;
    QList<QPair<QString, QCheckBox *>> m_checks;
    QLineEdit *m_startupCommand = nullptr;
    bool m_refreshing = false;
};
