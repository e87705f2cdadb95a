/*
 * Builds the settings pane and keeps it in step with the preview record in both directions. A
 * control writes to the record, the record's key observers call back into observeValueForKeyPath,
 * and refreshControls then sets the controls from the stored values. The flag m_refreshing breaks
 * the loop, since setting a checkbox in code also emits its toggled signal. Which groups are
 * visible depends on the preview tag, which arrives by notification, while the use of system
 * colours comes from the user defaults. The encoding menu is rebuilt rather than edited when the
 * encoding changes.
 */
#include "QOPreviewSettingsViewController.h"

#include "QOFoundation.h"
#include "QOModuleMainView.h"
#include "QOPreviewEncodings.h"
#include "QOSyntaxHighlighter.h"
#include "ZKFontPanelRouter.h"
#include "ZKNotificationCenter.h"
#include "ZKUserDefaults.h"

#include <QActionGroup>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Adding a widget to the layout makes it a child of the row, so hiding or disabling the row takes
// its controls along.
QWidget *row(QWidget *parent, QList<QWidget *> widgets)
{
    auto *w = new QWidget(parent);
    auto *layout = new QHBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget *child : widgets)
        layout->addWidget(child);
    layout->addStretch(1);
    return w;
}

QString fontTitle(const QFont &f)
{
    return QStringLiteral("%1 %2").arg(f.family()).arg(f.pointSizeF());
}
} // namespace

unsigned QOPreviewSettingsViewController::groupsForPreviewTag(quint64 tag)
{
    // The result is a sum of Group bits: PDF gives 16 | 128 = 144. Zero leaves the pane empty, and
    // a tag without a case of its own is treated like Other.
    switch (tag) {
    case QOPreviewSettings::HTML:
        return HtmlOptions | Encoding | TextOptions;
    case QOPreviewSettings::RTF:
        return RtfOptions | Encoding | TextOptions;
    case QOPreviewSettings::RTFD:
        return Encoding;
    case QOPreviewSettings::TextClipping:
        return 0;
    case QOPreviewSettings::PlainText:
        return Encoding | TextOptions;
    case QOPreviewSettings::PDF:
        return PDFOptions | BackgroundColor;
    case QOPreviewSettings::Image:
        return Oversizing | BackgroundColor;
    case QOPreviewSettings::Movie:
        return Oversizing | Autoplay | BackgroundColor;
    case QOPreviewSettings::Audio:
        return Autoplay | BackgroundColor;
    case QOPreviewSettings::WebArchive:
        return 0;
    case QOPreviewSettings::Flash:
        return Autoplay;
    default:
        return BackgroundColor;
    }
}

// Creates the controls first, then registers the observers, and last fills in the values.
// refreshControls touches nearly all of the controls, so it must not run before they exist.
QOPreviewSettingsViewController::QOPreviewSettingsViewController(QOModulePluginHost *host,
                                                                 std::shared_ptr<QOPreviewSettings> settings)
    : m_host(host)
    , m_settings(std::move(settings))
{
    setObjectName(QStringLiteral("QOPreviewSettingsView"));
    m_font = m_settings->textFont();
    m_usesSystemColors = QOModuleColors::usesSystemColors();
    auto *layout = new QVBoxLayout(this);

    m_html = new QCheckBox(tr("Show HTML as text"), this);
    // Without the check, refreshControls would write values back to the record while it is still
    // copying them out. The other checkboxes follow the same pattern.
    connect(m_html, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_refreshing)
            m_settings->setShowsHtmlAsText(on);
    });
    m_groups[HtmlOptions] = row(this, {m_html});
    m_rtf = new QCheckBox(tr("Show RTF as text"), this);
    connect(m_rtf, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_refreshing)
            m_settings->setShowsRtfAsText(on);
    });
    m_groups[RtfOptions] = row(this, {m_rtf});

    m_encodingButton = new QPushButton(this);
    m_encodingButton->setObjectName(QStringLiteral("encodingPopUpButton"));
    m_groups[Encoding] = row(this, {new QLabel(tr("Encoding:"), this), m_encodingButton});

    m_colorize = new QCheckBox(tr("Colorize syntax"), this);
    connect(m_colorize, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_refreshing)
            m_settings->setColorizesSyntax(on);
    });
    m_theme = new QComboBox(this);
    // The visible title may be translated, so the real theme name travels as item data; the empty
    // name is shown as "Default".
    for (const QString &theme : QOSyntaxHighlighter::availableStyles())
        m_theme->addItem(theme.isEmpty() ? tr("Default") : theme, theme);
    // The activated signal comes only from a choice by the user, not from setCurrentIndex, so no
    // m_refreshing check is needed.
    connect(m_theme, &QComboBox::activated, this, [this](int index) { m_settings->setColorSyntaxTheme(m_theme->itemData(index).toString()); });
    m_fontButton = new QPushButton(this);
    m_fontButton->setObjectName(QStringLiteral("fontButton"));
    connect(m_fontButton, &QPushButton::clicked, this, &QOPreviewSettingsViewController::showFontPanel);
    auto *text = new QWidget(this);
    auto *textLayout = new QVBoxLayout(text);
    textLayout->setContentsMargins(0, 0, 0, 0);
    textLayout->addWidget(row(text, {m_colorize, m_theme}));
    textLayout->addWidget(row(text, {new QLabel(tr("Font:"), text), m_fontButton}));
    m_groups[TextOptions] = text;

    m_modes = new QButtonGroup(this);
    const QString modeTitles[] = {tr("Single Page"), tr("Single Page Continuous"), tr("Two Pages"), tr("Two Pages Continuous")};
    QList<QWidget *> modeButtons;
    // The button id is the stored pdfDisplayMode value, so the order of the titles must not
    // change: mode 1, the default, is "Single Page Continuous".
    for (int mode = 0; mode < 4; ++mode) {
        auto *b = new QToolButton(this);
        b->setText(modeTitles[mode]);
        b->setToolTip(modeTitles[mode]);
        b->setCheckable(true);
        m_modes->addButton(b, mode);
        modeButtons << b;
    }
    connect(m_modes, &QButtonGroup::idClicked, this, &QOPreviewSettingsViewController::changeDisplayMode);
    m_pageBreaks = new QCheckBox(tr("Show page breaks"), this);
    connect(m_pageBreaks, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_refreshing)
            m_settings->setDisplaysPDFPageBreaks(on);
    });
    m_autoresize = new QCheckBox(tr("Scale pages to fit"), this);
    connect(m_autoresize, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_refreshing)
            m_settings->setAutoresizesPDF(on);
    });
    auto *pdf = new QWidget(this);
    auto *pdfLayout = new QVBoxLayout(pdf);
    pdfLayout->setContentsMargins(0, 0, 0, 0);
    pdfLayout->addWidget(row(pdf, modeButtons));
    pdfLayout->addWidget(row(pdf, {m_pageBreaks, m_autoresize}));
    m_groups[PDFOptions] = pdf;

    m_oversize = new QCheckBox(tr("Enlarge small pictures and films"), this);
    connect(m_oversize, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_refreshing)
            m_settings->setAllowsOversizing(on);
    });
    m_groups[Oversizing] = row(this, {m_oversize});
    m_autoplay = new QCheckBox(tr("Play films and sounds automatically"), this);
    connect(m_autoplay, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_refreshing)
            m_settings->setAutoplaysMedia(on);
    });
    m_groups[Autoplay] = row(this, {m_autoplay});
    m_background = new QPushButton(tr("Background Color…"), this);
    m_background->setObjectName(QStringLiteral("backgroundColorButton"));
    connect(m_background, &QPushButton::clicked, this, [this] {
        // A cancelled dialog returns an invalid colour, which leaves the record as it was.
        const QColor c = QColorDialog::getColor(m_settings->backgroundColor(), this, tr("Background Color"));
        if (c.isValid())
            m_settings->setBackgroundColor(c);
    });
    m_groups[BackgroundColor] = row(this, {m_background});
    // The layout order is spelled out here because m_groups is a hash and has no dependable order.
    for (unsigned g : {HtmlOptions, RtfOptions, Encoding, TextOptions, PDFOptions, Oversizing, Autoplay, BackgroundColor})
        layout->addWidget(m_groups[g]);

    // The destructor must remove the same keys, as the record is shared and can outlive this view.
    for (const QString &key : QOPreviewSettings::storedKeys())
        m_settings->addObserver(this, key);
    // The tag is not a stored key, so the key observers above do not cover it.
    ZKNotificationCenter::defaultCenter().addObserver(this, kQOPreviewTagChangedNotification, m_settings.get(),
                                                      [this](const ZKNotification &) { updateGroups(); });
    ZKUserDefaults::standardUserDefaults().observeKey(this, kQOUseSystemColorsKey, [this](const QVariant &) {
        m_usesSystemColors = QOModuleColors::usesSystemColors();
        refreshControls();
    });
    updateEncodingMenu();
    refreshControls();
    // The pane starts empty although the record already has a tag; the first tag notification
    // makes groups visible through updateGroups.
    m_shown = 0;
    for (QWidget *g : m_groups)
        g->hide();
}

QOPreviewSettingsViewController::~QOPreviewSettingsViewController()
{
    // Callbacks that capture this view are taken off before its members go. A record already
    // marked deleted is left alone.
    ZKNotificationCenter::defaultCenter().removeObservers(this);
    ZKFontPanelRouter::sharedRouter().detach(this);
    if (m_settings && !m_settings->isDeleted())
        for (const QString &key : QOPreviewSettings::storedKeys())
            m_settings->removeObserver(this, key);
}

QWidget *QOPreviewSettingsViewController::group(Group g) const
{
    return m_groups.value(g);
}

QAbstractButton *QOPreviewSettingsViewController::displayModeButton(int mode) const
{
    return m_modes->button(mode);
}

void QOPreviewSettingsViewController::updateGroups()
{
    // Each hash key is one bit of the mask. A film gives 32 | 64 | 128 = 224, so the PDF group
    // (16) is hidden because 224 & 16 is 0.
    m_shown = groupsForPreviewTag(m_settings->previewTag());
    for (auto it = m_groups.cbegin(); it != m_groups.cend(); ++it)
        it.value()->setVisible(m_shown & it.key());
    refreshControls();
}

void QOPreviewSettingsViewController::refreshControls()
{
    // Held until the last control is set, so that none of the toggled signals sent in between
    // reaches the record.
    m_refreshing = true;
    const quint64 tag = m_settings->previewTag();
    // Encoding and text options are enabled unless the kind says otherwise. HTML shown as a page
    // disables both, while RTF shown with its styles disables the text options but keeps the
    // encoding.
    m_enablesEncoding = true;
    m_enablesTextOptions = true;
    if (tag == QOPreviewSettings::HTML)
        m_enablesEncoding = m_enablesTextOptions = m_settings->showsHtmlAsText();
    else if (tag == QOPreviewSettings::RTF)
        m_enablesTextOptions = m_settings->showsRtfAsText();
    m_html->setChecked(m_settings->showsHtmlAsText());
    m_rtf->setChecked(m_settings->showsRtfAsText());
    m_encodingButton->setEnabled(m_enablesEncoding);
    m_groups[TextOptions]->setEnabled(m_enablesTextOptions);
    m_colorize->setChecked(m_settings->colorizesSyntax());
    m_theme->setEnabled(m_settings->colorizesSyntax());
    // A stored theme that is not in the list gives index -1, which leaves the box without a
    // selection.
    const int theme = m_theme->findData(m_settings->colorSyntaxTheme());
    m_theme->setCurrentIndex(theme);
    m_fontButton->setText(fontTitle(m_settings->textFont()));
    // A button group is exclusive by default: unchecking its current button has no effect, and
    // checking another releases it. Going from mode 0 to 3, button 0 stays checked until the loop
    // reaches button 3.
    for (int mode = 0; mode < 4; ++mode)
        m_modes->button(mode)->setChecked(m_settings->pdfDisplayMode() == mode);
    m_pageBreaks->setChecked(m_settings->displaysPDFPageBreaks());
    m_autoresize->setChecked(m_settings->autoresizesPDF());
    m_oversize->setChecked(m_settings->allowsOversizing());
    m_autoplay->setChecked(m_settings->autoplaysMedia());
    // The colour cannot be chosen while system colours are in use.
    m_background->setEnabled(enablesBackgroundColor());
    m_refreshing = false;
}

void QOPreviewSettingsViewController::observeValueForKeyPath(const QString &keyPath, QOManagedObject *, const QVariantMap &, void *)
{
    // Only a change of encoding needs a new menu. The plain refresh at the end covers the other
    // keys, and also changes made from outside, such as a restored preset.
    if (keyPath == QLatin1String("textEncoding"))
        updateEncodingMenu();
    if (keyPath == QLatin1String("textFont"))
        m_font = m_settings->textFont();
    refreshControls();
}

void QOPreviewSettingsViewController::setEncoding(quint32 encoding)
{
    // The record tells this view of the change: the menu is made again there.
    m_settings->setTextEncoding(encoding);
}

void QOPreviewSettingsViewController::changeDisplayMode(int mode)
{
    m_settings->setPdfDisplayMode(qint16(mode));
}

void QOPreviewSettingsViewController::showFontPanel()
{
    // The panel is tied to this view, and its callback captures it, which is why the destructor
    // detaches from the router.
    ZKFontPanelRouter::sharedRouter().showFontPanel(this, m_font, [this](const QFont &f) { changeFont(f); }, window());
}

void QOPreviewSettingsViewController::changeFont(const QFont &font)
{
    // The reduced font is kept both here and in the record, so the panel opens next time with what
    // was stored.
    m_font = QOFont::normalFont(font);
    m_settings->setTextFont(m_font);
}

// Rebuilds the menu from the full encoding lists. An encoding moved up by an earlier call is
// thereby back in the submenu unless it is still the chosen one.
void QOPreviewSettingsViewController::updateEncodingMenu()
{
    // Deleting the menu takes its submenu, actions and action group with it, as they are its
    // children. On the first call the pointer is null and the delete does nothing.
    delete m_encodingMenu.data();
    m_encodingMenu = new QMenu(this);
    // One group spans the main list and the submenu, so only one encoding in the two can be
    // checked.
    auto *choice = new QActionGroup(m_encodingMenu);
    auto add = [&](QMenu *menu, quint32 encoding, const QString &title) {
        QAction *a = menu->addAction(title);
        a->setData(encoding);
        a->setCheckable(true);
        choice->addAction(a);
        // The encoding is captured by value, because the list entry is gone by the time the action
        // is triggered.
        connect(a, &QAction::triggered, this, [this, encoding] { setEncoding(encoding); });
        return a;
    };
    add(m_encodingMenu, 0, tr("Detected Encoding"));
    for (const QOPreviewEncoding &e : QOPreviewEncodings::mainEncodings()) {
        // An entry with the unknown encoding marks the place of a separator.
        if (e.encoding == QOUnknownStringEncoding)
            m_encodingMenu->addSeparator();
        else
            add(m_encodingMenu, e.encoding, e.title);
    }
    m_encodingMenu->addSeparator();
    QMenu *other = m_encodingMenu->addMenu(tr("Other"));
    for (const QOPreviewEncoding &e : QOPreviewEncodings::otherEncodings())
        add(other, e.encoding, e.title);

    const quint32 wanted = m_settings->textEncoding();
    QAction *chosen = nullptr;
    // Separators and the "Other" item carry no data, which would read as 0, the value of "Detected
    // Encoding", so they are passed over.
    for (QAction *a : m_encodingMenu->actions())
        if (!a->isSeparator() && !a->menu() && a->data().toUInt() == wanted) {
            chosen = a;
            break;
        }
    if (!chosen) {
        // The submenu is searched only when the main list has no match.
        for (QAction *a : other->actions())
            if (a->data().toUInt() == wanted) {
                chosen = a;
                break;
            }
        if (chosen) {
            // Shown in the main list, above "Other", with a separator between.
            other->removeAction(chosen);
            // Both insertions go before the "Other" item, so the end of the menu becomes the
            // chosen encoding, a separator, then "Other".
            QAction *otherItem = other->menuAction();
            m_encodingMenu->insertAction(otherItem, chosen);
            m_encodingMenu->insertSeparator(otherItem);
        }
    }
    if (chosen)
        chosen->setChecked(true);
    // The button does not own its menu and must be given the new one after each rebuild. An
    // encoding found in neither list leaves the button's text empty.
    m_encodingButton->setMenu(m_encodingMenu);
    m_encodingButton->setText(chosen ? chosen->text() : QString());
}
