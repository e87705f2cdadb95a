#pragma once
// The preview module's settings pane: the options that fit the kind of item previewed last (HTML
// and RTF as text, the text encoding, syntax colouring with its theme and the text font, the PDF
// page layout, oversizing, autoplay, the background colour). Every change goes straight into the
// record; changes of the record (a preset restored) move the controls.
//
// The encoding menu lists "Detected Encoding", the common encodings and an "Other" submenu; an
// encoding chosen from the submenu is moved into the main list, above "Other", so that the menu
// shows it chosen. The font comes from the application's one font panel, stored without bold or
// italic.

#include "QOManagedObject.h"
#include "QOPreviewSettings.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
#include <QMenu>
class QOModulePluginHost;
class QPushButton;

class QOPreviewSettingsViewController : public QWidget, public QOKeyValueObserver {
    Q_OBJECT
public:
    // The groups of options, as bits of shownGroups().
    enum Group : unsigned {
        HtmlOptions = 1u << 0, RtfOptions = 1u << 1, Encoding = 1u << 2, TextOptions = 1u << 3, PDFOptions = 1u << 4,
        Oversizing = 1u << 5, Autoplay = 1u << 6, BackgroundColor = 1u << 7,
    };
    // The groups a preview kind shows.
    static unsigned groupsForPreviewTag(quint64 tag);

    QOPreviewSettingsViewController(QOModulePluginHost *host, std::shared_ptr<QOPreviewSettings> settings);
    ~QOPreviewSettingsViewController() override;

    unsigned shownGroups() const { return m_shown; }
    bool enablesEncoding() const { return m_enablesEncoding; }
    bool enablesTextOptions() const { return m_enablesTextOptions; }
    bool enablesBackgroundColor() const { return !m_usesSystemColors; }
    QFont font() const { return m_font; }

    // The encoding menu as shown (its last item is "Other" with the submenu) and its button.
    QMenu *encodingMenu() const { return m_encodingMenu; }
    QPushButton *encodingButton() const { return m_encodingButton; }
    QAbstractButton *displayModeButton(int mode) const;
    QCheckBox *showsHtmlAsTextBox() const { return m_html; }

    // The actions of the controls.
    void setEncoding(quint32 encoding);
    void changeDisplayMode(int mode);
    void showFontPanel();
    void changeFont(const QFont &font);
    void updateEncodingMenu();

    void observeValueForKeyPath(const QString &keyPath, QOManagedObject *object, const QVariantMap &change,
                                void *context) override;

private:
    void updateGroups();
    void refreshControls();
    QWidget *group(Group g) const;

    QOModulePluginHost *m_host;
    std::shared_ptr<QOPreviewSettings> m_settings;
    QFont m_font;
    bool m_usesSystemColors = false;
    unsigned m_shown = 0;
    bool m_enablesEncoding = true;
    bool m_enablesTextOptions = true;
    bool m_refreshing = false;
    QHash<unsigned, QWidget *> m_groups;
    QCheckBox *m_html = nullptr;
    QCheckBox *m_rtf = nullptr;
    QPushButton *m_encodingButton = nullptr;
    QPointer<QMenu> m_encodingMenu;
    QCheckBox *m_colorize = nullptr;
    QComboBox *m_theme = nullptr;
    QPushButton *m_fontButton = nullptr;
    QButtonGroup *m_modes = nullptr;
    QCheckBox *m_pageBreaks = nullptr;
    QCheckBox *m_autoresize = nullptr;
    QCheckBox *m_oversize = nullptr;
    QCheckBox *m_autoplay = nullptr;
    QPushButton *m_background = nullptr;
};
